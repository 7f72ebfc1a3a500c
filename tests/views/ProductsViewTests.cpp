/*
 * Tests ProductsView as a whole: its seven children and their texts, the layout of header, status
 * line, viewport and cards at several sizes, how setItems fills and reuses cards, how setCardBusy
 * switches a card between button and progress, the callbacks its buttons call, and the header
 * separator it paints. The ProductsViewTest fixture reaches the children by their position in the
 * view. ShownProductsView puts the view in a window on the display to test keyboard focus; those
 * tests skip when there is no display.
 */
#include "ViewTesting.h"
#include "views/ProductsView.h"
#include "views/Theme.h"

using namespace center;
using center::testing::childAt;
using center::testing::click;
using center::testing::sameColour;

namespace
{
// Builds one card entry; the product name is "Programm " plus the id, and every action except none
// gets the button label "Installieren", whatever the action is.
CardEntry makeEntry (const juce::String& id, CardAction action, const juce::String& whatsNew = {}, bool busy = false,
                     double progress = -1.0, const juce::String& progressText = {})
{
    CardEntry entry;
    entry.product = { id, "Programm " + id, "Beschreibung", Release { "1.0", whatsNew, "ab", 1 } };
    entry.model.action = action;
    entry.model.buttonLabel = action == CardAction::none ? juce::String() : "Installieren";
    entry.model.whatsNew = whatsNew;
    entry.busy = busy;
    entry.progress = progress;
    entry.progressText = progressText;
    return entry;
}

struct ProductsViewTest : ::testing::Test
{
    theme::LookAndFeel lookAndFeel;
    ProductsView view;

    // Children in the order the view adds them.
    juce::Label& title = childAt<juce::Label> (view, 0);
    juce::Label& account = childAt<juce::Label> (view, 1);
    // Reached through the member rather than by position; the first test checks that it is child
    // 2.
    juce::Label& message = view.messageLabel;
    juce::Label& empty = childAt<juce::Label> (view, 3);
    juce::TextButton& reload = childAt<juce::TextButton> (view, 4);
    juce::TextButton& signOut = childAt<juce::TextButton> (view, 5);
    juce::Viewport& viewport = childAt<juce::Viewport> (view, 6);
    // Taken once at construction, so the tests rely on setItems keeping the same viewed component.
    juce::Component& content = *viewport.getViewedComponent();

    ProductsViewTest()
    {
        view.setLookAndFeel (&lookAndFeel);
        view.setSize (900, 640);
    }

    ~ProductsViewTest() override { view.setLookAndFeel (nullptr); }

    // Collects the content's children in order; dynamic_cast yields a null pointer for any child
    // that is not a Card.
    std::vector<ProductsView::Card*> cards()
    {
        std::vector<ProductsView::Card*> result;

        for (auto* child : content.getChildren())
            result.push_back (dynamic_cast<ProductsView::Card*> (child));

        return result;
    }

    // at throws when the index is past the end, so a missing card fails the test instead of
    // reading out of range.
    ProductsView::Card& card (size_t index) { return *cards().at (index); }
};
} // namespace

TEST_F (ProductsViewTest, StartsWithTheEmptyText)
{
    EXPECT_EQ (view.getNumChildComponents(), 7);
    EXPECT_EQ (&childAt<juce::Label> (view, 2), &view.messageLabel);
    EXPECT_EQ (title.getText(), "Meine Programme");
    EXPECT_FLOAT_EQ (title.getFont().getHeight(), 22.0f);
    EXPECT_EQ (reload.getButtonText(), "Neu laden");
    EXPECT_EQ (signOut.getButtonText(), "Abmelden");
    EXPECT_EQ (empty.getText(), "Hier erscheinen deine Programme.");
    EXPECT_TRUE (empty.isVisible());
    EXPECT_TRUE (cards().empty());
    EXPECT_TRUE (message.getText().isEmpty());
    EXPECT_TRUE (account.getText().isEmpty());

    // Neither header button carries the primary or link property, so both take the plain button
    // style.
    for (auto* button : { &reload, &signOut })
        EXPECT_FALSE (button->getProperties().contains ("primary") || button->getProperties().contains ("link"));
}

TEST_F (ProductsViewTest, LayoutAt900x640)
{
    view.setItems ({ makeEntry ("a", CardAction::install) });

    // The header row runs from y 14, 36 high. Sign-out ends at 876 = 900 - 24, and reload sits 8
    // to its left (668 + 100 = 768). The message line ends 6 above the bottom (610 + 24 = 634).
    // The card is inset 8 within the 868-wide viewport, 8 + 852 + 8 = 868.
    const std::pair<juce::Component*, juce::Rectangle<int>> cases[] = {
        { &title, { 24, 14, 234, 36 } },    { &account, { 258, 14, 260, 36 } }, { &reload, { 668, 14, 100, 36 } },
        { &signOut, { 776, 14, 100, 36 } }, { &message, { 24, 610, 852, 24 } }, { &viewport, { 16, 76, 868, 516 } },
        { &empty, { 16, 76, 868, 516 } },   { &card (0), { 8, 4, 852, 118 } },
    };

    for (const auto& [child, bounds] : cases)
        EXPECT_EQ (child->getBounds(), bounds) << child->getName();

    // The free stretch between the account and the reload button.
    EXPECT_EQ (reload.getX() - account.getRight(), 150);
}

TEST_F (ProductsViewTest, SmallViewsGetSmallPiecesNeverOverlappingOnes)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> title, signOut, message, viewport;
    };

    // Pieces shrink to zero rather than overlap: at height 64 the message and viewport keep their
    // y but get height 0. At height 30 the title is 2 high (14 + 2 = 16) and the message starts at
    // 36. At width 300 the title has width 0 and sign-out sits at 300 - 24 - 100 = 176.
    const Case cases[] = {
        { 900, 64, { 24, 14, 234, 36 }, { 776, 14, 100, 36 }, { 24, 70, 852, 0 }, { 16, 76, 868, 0 } },
        { 900, 30, { 24, 14, 234, 2 }, { 776, 14, 100, 2 }, { 24, 36, 852, 0 }, { 16, 42, 868, 0 } },
        { 900, 100, { 24, 14, 234, 36 }, { 776, 14, 100, 36 }, { 24, 70, 852, 24 }, { 16, 76, 868, 0 } },
        { 300, 640, { 24, 14, 0, 36 }, { 176, 14, 100, 36 }, { 24, 610, 252, 24 }, { 16, 76, 268, 516 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        view.setSize (c.width, c.height);

        EXPECT_EQ (title.getBounds(), c.title);
        EXPECT_EQ (signOut.getBounds(), c.signOut);
        EXPECT_EQ (message.getBounds(), c.message);
        EXPECT_EQ (viewport.getBounds(), c.viewport);
        EXPECT_EQ (empty.getBounds(), c.viewport);
    }
}

TEST_F (ProductsViewTest, CardsStackByTheirWhatsNewText)
{
    view.setItems ({ makeEntry ("a", CardAction::update, "Neue Klänge"), makeEntry ("b", CardAction::open) });

    // A card with what's-new text is 150 high, one without is 118, and cards are 12 apart: 4 + 150
    // + 12 = 166. The content ends 8 below the last card: 166 + 118 + 8 = 292.
    EXPECT_EQ (card (0).getBounds(), juce::Rectangle<int> (8, 4, 852, 150));
    EXPECT_EQ (card (1).getBounds(), juce::Rectangle<int> (8, 166, 852, 118));
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 868, 292));
}

TEST_F (ProductsViewTest, CardsOfAListThatScrollsStayClearOfTheScrollBar)
{
    // Six 118-high cards at a 130 pitch need 4 + 5 * 130 + 118 + 8 = 780 pixels, more than the
    // 516-high viewport, so a vertical scroll bar takes part of the width.
    view.setItems (std::vector<CardEntry> (6, makeEntry ("a", CardAction::install)));
    const auto visibleWidth = viewport.getMaximumVisibleWidth();

    ASSERT_LT (visibleWidth, 868);
    EXPECT_EQ (content.getWidth(), visibleWidth);
    EXPECT_EQ (card (5).getBounds(), juce::Rectangle<int> (8, 4 + 5 * 130, visibleWidth - 16, 118));

    view.setItems ({ makeEntry ("a", CardAction::install) });

    // With a single card the scroll bar goes and the card returns to the full 852.
    EXPECT_EQ (card (0).getWidth(), 852);
}

TEST_F (ProductsViewTest, ANarrowListKeepsCardsAt284)
{
    view.setItems ({ makeEntry ("a", CardAction::install) });
    view.setSize (300, 640);

    // Below 284 the card keeps its width, so the content (284 + 16 = 300) is wider than the
    // 268-wide viewport.
    EXPECT_EQ (viewport.getWidth(), 268);
    EXPECT_EQ (card (0).getBounds(), juce::Rectangle<int> (8, 4, 284, 118));
    EXPECT_EQ (content.getWidth(), 300);
}

TEST_F (ProductsViewTest, SetItemsReusesCardsByPosition)
{
    view.setItems ({ makeEntry ("a", CardAction::install), makeEntry ("b", CardAction::open),
                     makeEntry ("c", CardAction::update, "Neu") });

    const auto first = cards();
    ASSERT_EQ (first.size(), 3u);
    EXPECT_EQ (card (0).product.id, "a");
    EXPECT_EQ (card (2).product.id, "c");
    EXPECT_FALSE (empty.isVisible());

    view.setItems ({ makeEntry ("x", CardAction::open), makeEntry ("y", CardAction::install),
                     makeEntry ("z", CardAction::install) });

    // The same Card objects are reused by position, only refilled with the new entries.
    EXPECT_EQ (cards(), first);
    EXPECT_EQ (card (0).product.id, "x");
    // Entry x has action open, yet makeEntry labels every action except none "Installieren".
    EXPECT_EQ (card (0).primaryButton.getButtonText(), "Installieren");
    EXPECT_EQ (card (2).getHeight(), 118);

    view.setItems ({ makeEntry ("q", CardAction::none) });
    ASSERT_EQ (cards().size(), 1u);
    // Shrinking the list keeps the first card and removes the rest.
    EXPECT_EQ (cards()[0], first[0]);
    EXPECT_EQ (card (0).product.id, "q");
    EXPECT_FALSE (card (0).primaryButton.isVisible());

    view.setItems ({});
    EXPECT_TRUE (cards().empty());
    EXPECT_TRUE (empty.isVisible());
    // An empty list leaves the content 1 pixel high and shows the empty text in its place.
    EXPECT_EQ (content.getHeight(), 1);
}

TEST_F (ProductsViewTest, AnEntryShowsEitherItsButtonOrItsProgress)
{
    struct Case
    {
        const char* name;
        CardAction action;
        bool busy, button, bar;
    };

    // The button shows only when the card is idle and has an action; the bar shows whenever the
    // card is busy, even with no action.
    const Case cases[] = {
        { "idle", CardAction::install, false, true, false },
        { "busy", CardAction::update, true, false, true },
        { "nothing to do", CardAction::none, false, false, false },
        { "busy without action", CardAction::none, true, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        view.setItems ({ makeEntry ("a", c.action, {}, c.busy, 0.25, "Wird geladen") });
        auto& shown = card (0);

        EXPECT_EQ (shown.primaryButton.isVisible(), c.button);
        EXPECT_EQ (shown.progressBar.isVisible(), c.bar);
        EXPECT_EQ (shown.busy, c.busy);
        // barValue takes the entry's progress even when the card is idle.
        EXPECT_EQ (shown.barValue, 0.25);
        EXPECT_EQ (shown.progressText, "Wird geladen");
    }
}

TEST_F (ProductsViewTest, SetCardBusyReachesEveryCardOfTheProduct)
{
    view.setItems ({ makeEntry ("tonstudio", CardAction::install), makeEntry ("TONSTUDIO", CardAction::install),
                     makeEntry ("tonstudio", CardAction::update), makeEntry ("leer", CardAction::none) });

    // Matching is by exact id: both "tonstudio" cards change, the upper-case "TONSTUDIO" card does
    // not.
    view.setCardBusy ("tonstudio", true, 0.5, "50 %");

    for (const auto index : { 0u, 2u })
    {
        SCOPED_TRACE (index);
        EXPECT_TRUE (card (index).busy);
        EXPECT_EQ (card (index).progress, 0.5);
        EXPECT_EQ (card (index).barValue, 0.5);
        EXPECT_EQ (card (index).progressText, "50 %");
        EXPECT_FALSE (card (index).primaryButton.isVisible());
        EXPECT_TRUE (card (index).progressBar.isVisible());
    }

    EXPECT_FALSE (card (1).busy);
    EXPECT_TRUE (card (1).primaryButton.isVisible());

    view.setCardBusy ("tonstudio", false, -1.0, {});
    EXPECT_TRUE (card (0).primaryButton.isVisible());
    EXPECT_FALSE (card (2).progressBar.isVisible());
    EXPECT_EQ (card (2).barValue, -1.0);

    // A card with no action still shows its bar while busy; once idle it shows neither bar nor
    // button.
    view.setCardBusy ("leer", true, -1.0, "Wird installiert");
    EXPECT_TRUE (card (3).progressBar.isVisible());
    view.setCardBusy ("leer", false, -1.0, {});
    EXPECT_FALSE (card (3).primaryButton.isVisible());
    EXPECT_FALSE (card (3).progressBar.isVisible());

    // An id with no card changes nothing.
    view.setCardBusy ("unbekannt", true, 0.3, "x");

    for (auto* each : cards())
        EXPECT_FALSE (each->busy);
}

TEST_F (ProductsViewTest, ButtonsCallTheirCallbacksWhenSet)
{
    view.setItems ({ makeEntry ("Tonstudio", CardAction::install) });

    // With no callbacks set, these clicks do nothing and are not recorded below.
    click (reload);
    click (signOut);
    click (card (0).primaryButton);

    juce::StringArray calls;
    view.onReload = [&] { calls.add ("reload"); };
    view.onSignOut = [&] { calls.add ("signOut"); };
    view.onPrimary = [&] (const juce::String& id) { calls.add ("primary " + id); };

    click (reload);
    click (signOut);
    click (card (0).primaryButton);

    EXPECT_EQ (calls.joinIntoString (";"), "reload;signOut;primary Tonstudio");
}

TEST_F (ProductsViewTest, ThePrimaryIdStaysWhileTheCallbackRefillsTheCard)
{
    view.setItems ({ makeEntry ("a", CardAction::install) });
    juce::String received;

    view.onPrimary = [&] (const juce::String& id)
    {
        // Refills card 0 with another product inside the callback; the id passed in must still be
        // the one clicked.
        view.setItems ({ makeEntry ("b", CardAction::install) });
        received = id;
    };

    click (card (0).primaryButton);
    EXPECT_EQ (received, "a");
    EXPECT_EQ (card (0).product.id, "b");
}

TEST_F (ProductsViewTest, StatusLineAndAccount)
{
    view.showMessage ("Wird geladen", false);
    EXPECT_EQ (message.getText(), "Wird geladen");
    EXPECT_EQ (message.findColour (juce::Label::textColourId), theme::info);

    view.showMessage ("Keine Verbindung", true);
    // An error takes a brightened error colour instead of the info colour.
    EXPECT_EQ (message.findColour (juce::Label::textColourId), theme::error.brighter (0.3f));

    view.setAccount ("lena@example.org");
    EXPECT_EQ (account.getText(), "lena@example.org");
}

TEST_F (ProductsViewTest, PaintsTheHeaderSeparator)
{
    const auto image = center::testing::snapshot (view);

    // Only row 64 carries the hairline over the background; the rows above and below stay plain.
    EXPECT_TRUE (sameColour (image.getPixelAt (5, 63), theme::background));
    EXPECT_TRUE (sameColour (image.getPixelAt (5, 64), theme::background.overlaidWith (theme::hairline)));
    EXPECT_TRUE (sameColour (image.getPixelAt (5, 65), theme::background));
}

namespace
{
/** The list in a window on the display, for the keyboard focus. */
struct ShownProductsView : ProductsViewTest
{
    center::testing::ShownWindow shown;
    juce::StringArray calls;

    // Fills the list, records every callback into calls, then shows and focuses the window, so
    // each test starts from the view's own focus.
    void show (std::vector<CardEntry> entries)
    {
        view.setItems (std::move (entries));
        view.onReload = [this] { calls.add ("reload"); };
        view.onSignOut = [this] { calls.add ("signOut"); };
        view.onPrimary = [this] (const juce::String& id) { calls.add ("primary " + id); };
        shown.show (view);
        shown.focus();
    }

    void press (const juce::KeyPress& key) { shown.press (key); }
    juce::Component* focused() const { return shown.focused(); }

    // True only when the whole card lies between the viewport's scroll position and the bottom of
    // its visible height.
    bool inSight (ProductsView::Card& shownCard) const
    {
        const auto top = viewport.getViewPositionY();
        return shownCard.getY() >= top && shownCard.getBottom() <= top + viewport.getViewHeight();
    }
};
} // namespace

TEST_F (ShownProductsView, KeyboardFocusTheListHoldsItAndTabReachesEveryButton)
{
    CENTER_SKIP_WITHOUT_DISPLAY();
    show ({ makeEntry ("a", CardAction::install), makeEntry ("b", CardAction::none),
            makeEntry ("c", CardAction::install) });

    // Nothing shows the focus until the keyboard moves it.
    EXPECT_EQ (focused(), &view);

    // Card 1 has action none and so no visible button; Tab skips it.
    const std::vector<juce::Component*> order { &reload, &signOut, &card (0).primaryButton, &card (2).primaryButton };

    // Runs one press more than the order has entries, so the last Tab wraps round to reload.
    for (size_t i = 0; i <= order.size(); ++i)
    {
        press (center::testing::tabKey);
        EXPECT_EQ (focused(), order[i % order.size()]) << "after " << i + 1 << " Tab";
    }

    view.grabKeyboardFocus();
    // Shift-Tab from the list itself goes to the last button.
    press (center::testing::shiftTabKey);
    EXPECT_EQ (focused(), order.back());
}

TEST_F (ShownProductsView, KeyboardFocusReturnAndSpacePressTheFocusedButton)
{
    CENTER_SKIP_WITHOUT_DISPLAY();
    show ({ makeEntry ("a", CardAction::install), makeEntry ("b", CardAction::open) });

    for (const auto& key : { center::testing::returnKey, center::testing::spaceKey })
    {
        SCOPED_TRACE (key.getTextDescription());
        calls.clear();

        // Each button in turn is focused and pressed once by the key.
        for (auto* button : { &reload, &signOut, &card (1).primaryButton })
        {
            button->grabKeyboardFocus();
            press (key);
        }

        // With the list's own focus, no button is pressed.
        view.grabKeyboardFocus();
        press (key);

        EXPECT_EQ (calls, juce::StringArray ({ "reload", "signOut", "primary b" }));
    }
}

TEST_F (ShownProductsView, KeyboardFocusOfAButtonThatGoesStaysWithTheList)
{
    CENTER_SKIP_WITHOUT_DISPLAY();
    show ({ makeEntry ("a", CardAction::install), makeEntry ("b", CardAction::install) });

    // Busy, the card shows its progress instead of the button: a second press must not reach
    // the next card's button.
    card (0).primaryButton.grabKeyboardFocus();
    press (center::testing::spaceKey);
    // Making card a busy hides its focused button; the focus must fall back to the view.
    view.setCardBusy ("a", true, 0.0, "Wird geladen");

    EXPECT_EQ (focused(), &view);
    press (center::testing::spaceKey);
    EXPECT_EQ (calls, juce::StringArray ({ "primary a" }));

    // So too when a new list has no button on the card, or no card.
    card (1).primaryButton.grabKeyboardFocus();
    // Refilling card 1 with action none hides the focused button, so the focus returns to the
    // view.
    view.setItems ({ makeEntry ("a", CardAction::install), makeEntry ("b", CardAction::none) });
    EXPECT_EQ (focused(), &view);

    view.setItems ({ makeEntry ("a", CardAction::install), makeEntry ("b", CardAction::install) });
    card (1).primaryButton.grabKeyboardFocus();
    view.setItems ({ makeEntry ("a", CardAction::install) });
    EXPECT_EQ (focused(), &view);
}

TEST_F (ShownProductsView, KeyboardFocusACardReachedWithTabIsScrolledIntoSight)
{
    CENTER_SKIP_WITHOUT_DISPLAY();

    std::vector<CardEntry> entries;
    for (int i = 0; i < 10; ++i)
        entries.push_back (makeEntry (juce::String (i), CardAction::install, i % 3 == 0 ? "Neu" : ""));
    show (entries);

    // The first two Tabs reach reload and sign-out; the next reach the cards.
    press (center::testing::tabKey);
    press (center::testing::tabKey);

    for (size_t i = 0; i < 10; ++i)
    {
        press (center::testing::tabKey);
        ASSERT_EQ (focused(), &card (i).primaryButton);
        EXPECT_TRUE (inSight (card (i))) << "card " << i << " going down";
    }

    // After reaching the last card the list has scrolled so far that card 0 is out of sight.
    EXPECT_FALSE (inSight (card (0)));

    for (size_t i = 10; i-- > 0;)
    {
        EXPECT_TRUE (inSight (card (i))) << "card " << i << " going up";
        press (center::testing::shiftTabKey);
    }

    EXPECT_EQ (focused(), &signOut);
    // Going back up to sign-out has scrolled the list to the top.
    EXPECT_EQ (viewport.getViewPositionY(), 0);
}

TEST_F (ShownProductsView, KeyboardFocusAClickInTheListLeavesItWhereItWas)
{
    CENTER_SKIP_WITHOUT_DISPLAY();
    show ({ makeEntry ("a", CardAction::install), makeEntry ("b", CardAction::install) });

    // On a card's text, between the cards, below them, and on a button.
    const juce::Point<int> places[] = { { 300, 130 }, { 300, 205 }, { 300, 500 }, { 781, 117 }, { 718, 32 } };

    for (auto* start : std::initializer_list<juce::Component*> { &view, &card (1).primaryButton })
    {
        for (const auto& place : places)
        {
            SCOPED_TRACE (place.toString());
            start->grabKeyboardFocus();
            shown.clickAt (place);
            EXPECT_EQ (focused(), start);
        }
    }

    // The two button clicks call their callbacks on each of the two passes, while the focus still
    // stays where it was.
    EXPECT_EQ (calls, juce::StringArray ({ "primary a", "reload", "primary a", "reload" }));
}
