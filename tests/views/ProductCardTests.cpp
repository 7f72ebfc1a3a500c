/*
 * Checks the product card of ProductsView: the monogram helper initialsOf, the card's idle state,
 * where its button and progress bar sit at several sizes, what it paints, and how a busy card's
 * bar moves. The CardTest fixture builds a ProductsView and a Card bound to it, gives the card the
 * theme's look-and-feel and a product, and takes the look-and-feel off again before its members
 * are destroyed. Pixel checks render with snapshot and compare against the theme's palette, mostly
 * through drawnIn.
 */
#include "ViewTesting.h"
#include "views/ProductsView.h"
#include "views/Theme.h"

using namespace center;
using center::testing::sameColour;

// Each case pins the exact result for one name; a leading or trailing space changes it, as the
// padded cases show.
TEST (InitialsOf, MakesAMonogramOfAtMostTwoLetters)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Tonstudio", "TO" },
        { "Pro Mixer", "PRO" },
        { "Go", "GO" },
        { "a", "A" },
        { "Klang Werk", "KW" },
        { "Klang  Werk", "KW" },
        { "Klang Werk Studio", "KW" },
        { "Tonstudio ", "T" },
        { "", "" },
        { " Tonstudio", "" },
        { "\xc3\x84\xc3\x96\xc3\x9c Werk", "\xc3\x84\xc3\x96\xc3\x9c" }, // three characters, six bytes
        { "\xc3\x96lkanne", "\xc3\x96L" },
    };

    for (const auto& [name, expected] : cases)
    {
        SCOPED_TRACE (name);
        // Both sides go through fromUTF8, so the multi-byte names compare as characters rather
        // than as raw bytes.
        EXPECT_EQ (initialsOf (juce::String::fromUTF8 (name)), juce::String::fromUTF8 (expected));
    }
}

namespace
{
struct CardTest : ::testing::Test
{
    // Declared first, so it is destroyed last, after the list and card that point to it.
    theme::LookAndFeel lookAndFeel;
    ProductsView list;
    // The card takes the list by reference, so list must be declared, and thus constructed, before
    // it.
    ProductsView::Card card { list };

    CardTest()
    {
        card.setLookAndFeel (&lookAndFeel);
        card.product = { "tonstudio", "Tonstudio", "Aufnehmen und abmischen", Release { "2.0", "Neu", "ab", 1 } };
    }

    ~CardTest() override { card.setLookAndFeel (nullptr); }

    /** Whether anything but the panel's surface lies in the area. */
    bool drawnIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Walks every pixel of the area and stops at the first that differs from theme::surface;
        // an empty area finds nothing and returns false.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! sameColour (image.getPixelAt (x, y), theme::surface))
                    return true;

        return false;
    }
};
} // namespace

TEST_F (CardTest, StartsIdleWithoutAnAction)
{
    EXPECT_FALSE (card.busy);
    EXPECT_EQ (card.progress, -1.0);
    EXPECT_EQ (card.barValue, -1.0);
    EXPECT_EQ (card.model.action, CardAction::none);
    EXPECT_TRUE (card.primaryButton.isVisible());
    EXPECT_FALSE (card.progressBar.isVisible());
    EXPECT_EQ (card.primaryButton.getProperties()["primary"], juce::var (true));
    EXPECT_EQ (card.progressBar.getParentComponent(), &card);
}

TEST_F (CardTest, ButtonAndBarSitInTheRightColumn)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> button, bar;
    };

    // Button and bar hug the right edge: for width 852, x = 852 - 16 - 158 = 678, and for 284, 284
    // - 16 - 158 = 110. The bar is centred vertically (64 + 11 = 75 for height 150). At 100 x 40
    // the button shrinks, while the bar keeps 158 x 22 centred on the button's centre (16 + 34 =
    // 50 = -29 + 79).
    const Case cases[] = {
        { 852, 150, { 678, 18, 158, 38 }, { 678, 64, 158, 22 } },
        { 852, 118, { 678, 18, 158, 38 }, { 678, 48, 158, 22 } },
        { 284, 118, { 110, 18, 158, 38 }, { 110, 48, 158, 22 } },
        { 100, 40, { 16, 18, 68, 4 }, { -29, 9, 158, 22 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        card.setSize (c.width, c.height);

        EXPECT_EQ (card.primaryButton.getBounds(), c.button);
        EXPECT_EQ (card.progressBar.getBounds(), c.bar);
    }
}

TEST_F (CardTest, PaintsPanelTileAndTextColumn)
{
    card.model.whatsNew = "Schneller";
    card.setSize (852, 150);
    auto image = center::testing::snapshot (card);

    EXPECT_TRUE (sameColour (image.getPixelAt (90, 10), theme::surface));
    // The tile's gradient runs from the accent at its top left to the darkened accent at its bottom right.
    const auto dark = theme::accent.darker (0.6f);
    EXPECT_EQ (dark, juce::Colour (0xff9f5d00));
    EXPECT_TRUE (sameColour (image.getPixelAt (24, 24), theme::accent, 16));
    EXPECT_TRUE (sameColour (image.getPixelAt (74, 74), dark, 16));
    // With tolerance 2 the pixel at 19 still shows the surface, so the tile starts at 20.
    EXPECT_TRUE (sameColour (image.getPixelAt (19, 19), theme::surface, 2));
    EXPECT_TRUE (drawnIn (image, { 100, 16, 552, 24 }));  // name
    EXPECT_TRUE (drawnIn (image, { 100, 102, 552, 32 })); // what's new
    EXPECT_FALSE (drawnIn (image, { 660, 60, 10, 60 }));  // the column ends 200 pixels before the edge

    card.model.whatsNew = {};
    image = center::testing::snapshot (card);
    EXPECT_FALSE (drawnIn (image, { 100, 102, 552, 32 }));

    // The narrowest card has no room for text at all.
    card.model.whatsNew = "Schneller";
    card.setSize (284, 150);
    image = center::testing::snapshot (card);
    EXPECT_FALSE (drawnIn (image, { 95, 10, 14, 130 }));
}

TEST_F (CardTest, ABusyCardShowsItsProgress)
{
    list.setSize (900, 640);
    list.setLookAndFeel (&lookAndFeel);

    CardEntry entry;
    entry.product = card.product;
    entry.model.action = CardAction::install;
    entry.busy = true;
    entry.progress = 0.42;
    entry.progressText = {};
    list.setItems ({ entry });

    // Child 6 of the list is its viewport; the card drawn is the first child of the viewed
    // content, not the fixture's card.
    auto* content = center::testing::childAt<juce::Viewport> (list, 6).getViewedComponent();
    ASSERT_NE (content, nullptr);
    auto& shown = center::testing::childAt<ProductsView::Card> (*content, 0);
    const auto bar = shown.progressBar.getBounds();
    const auto row = bar.getCentreY();
    // Takes a fresh snapshot on each call, since the bar changes over time; x counts from the
    // bar's left edge on its middle row.
    const auto pixel = [&] (int x) { return center::testing::snapshot (shown).getPixelAt (bar.getX() + x, row); };

    // The bar eases towards its value on its own timer.
    EXPECT_TRUE (center::testing::runMessageLoopUntil ([&] { return sameColour (pixel (65), theme::info); }, 5000));
    // 0.42 of 158 pixels is 66.36, so column 65 is fully filled, 66 is blended, and 67 shows the
    // track.
    EXPECT_TRUE (sameColour (pixel (67), theme::raised));

    // Progress -1 leaves no fill; after 100 ms of message loop the eased bar shows only the track
    // near its start.
    list.setCardBusy ("tonstudio", true, -1.0, "Wird installiert");
    center::testing::runMessageLoopFor (100);

    for (int x = 2; x < 20; ++x)
        EXPECT_TRUE (sameColour (pixel (x), theme::raised)) << x;

    list.setLookAndFeel (nullptr);
}
