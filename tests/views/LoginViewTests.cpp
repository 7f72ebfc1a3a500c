/*
 * Checks LoginView, the sign-in and create-account form, through a fixture that reaches its nine
 * children by index and records each callback as one string in calls. The tests cover texts, fonts
 * and button flags, the card layout and how it shifts with mode and size, painted colours, input
 * checks before handing input on, the busy state, mode switching and messages. ShownLoginView puts
 * the view in a real window for the keyboard-focus tests, which are skipped when no display is
 * available. The tests expect the sign-in card at (230, 120) for the 900 x 640 size that the
 * fixture sets.
 */
#include "ViewTesting.h"
#include "support/Utf8.h"
#include "views/LoginView.h"
#include "views/Theme.h"

using namespace center;
using center::testing::childAt;
using center::testing::click;
using center::testing::pressReturn;
using center::testing::sameColour;
using center::testing::utf8;

namespace
{
// The colour that error messages are expected to take: the theme's error colour, brightened.
const auto errorColour = theme::error.brighter (0.3f);

// Member order matters: view is built after lookAndFeel and destroyed before it, and the child
// references are bound only after view exists.
struct LoginViewTest : ::testing::Test
{
    theme::LookAndFeel lookAndFeel;
    LoginView view;

    // Children in the order the view adds them.
    juce::Label& title = childAt<juce::Label> (view, 0);
    juce::Label& subtitle = childAt<juce::Label> (view, 1);
    // Taken from the public member; StartsInSignInMode checks that it is also child 2.
    juce::Label& message = view.messageLabel;
    juce::TextEditor& email = childAt<juce::TextEditor> (view, 3);
    juce::TextEditor& password = childAt<juce::TextEditor> (view, 4);
    juce::TextEditor& repeat = childAt<juce::TextEditor> (view, 5);
    juce::TextButton& submit = childAt<juce::TextButton> (view, 6);
    juce::TextButton& mode = childAt<juce::TextButton> (view, 7);
    juce::TextButton& forgot = childAt<juce::TextButton> (view, 8);

    // Each callback adds one entry, such as "signIn e|p", so a test can compare the whole sequence
    // as a joined string.
    juce::StringArray calls;

    LoginViewTest()
    {
        view.setLookAndFeel (&lookAndFeel);
        view.setSize (900, 640);
    }

    // Detaches the look-and-feel before the fixture's members are torn down.
    ~LoginViewTest() override { view.setLookAndFeel (nullptr); }

    // Not done in the constructor, so that UnsetCallbacksAreSkipped can run with no handlers set.
    void connect()
    {
        view.onSignIn = [this] (const juce::String& e, const juce::String& p) { calls.add ("signIn " + e + "|" + p); };
        view.onCreateAccount = [this] (const juce::String& e, const juce::String& p)
        { calls.add ("create " + e + "|" + p); };
        view.onForgotPassword = [this] (const juce::String& e) { calls.add ("forgot " + e); };
    }

    juce::Colour messageColour() const { return message.findColour (juce::Label::textColourId); }

    // The six controls that busy mode must disable and re-enable.
    std::vector<juce::Component*> inputs() { return { &submit, &mode, &forgot, &email, &password, &repeat }; }
};
} // namespace

TEST_F (LoginViewTest, StartsInSignInMode)
{
    EXPECT_EQ (view.getNumChildComponents(), 9);
    EXPECT_EQ (&childAt<juce::Label> (view, 2), &view.messageLabel);

    EXPECT_EQ (title.getText(), "Halvorn Center");
    EXPECT_FLOAT_EQ (title.getFont().getHeight(), 26.0f);
    EXPECT_TRUE (title.getFont().isBold());
    EXPECT_EQ (subtitle.getText(), "Melde dich an, um deine Programme zu installieren und zu aktualisieren.");
    EXPECT_EQ (submit.getButtonText(), "Anmelden");
    EXPECT_EQ (mode.getButtonText(), "Neues Konto anlegen");
    EXPECT_EQ (forgot.getButtonText(), "Passwort vergessen?");
    EXPECT_TRUE (message.getText().isEmpty());

    EXPECT_FALSE (repeat.isVisible());
    EXPECT_TRUE (forgot.isVisible());
    // The "primary" and "link" properties pick the button style. The mode button carries neither,
    // so it gets the plain style.
    EXPECT_EQ (submit.getProperties()["primary"], juce::var (true));
    EXPECT_EQ (forgot.getProperties()["link"], juce::var (true));
    EXPECT_FALSE (mode.getProperties().contains ("primary") || mode.getProperties().contains ("link"));

    EXPECT_EQ (password.getPasswordCharacter(), (juce::juce_wchar) 0x2022);
    EXPECT_EQ (repeat.getPasswordCharacter(), (juce::juce_wchar) 0x2022);
    EXPECT_EQ (email.getTextToShowWhenEmpty(), "E-Mail");
    EXPECT_EQ (repeat.getTextToShowWhenEmpty(), "Passwort wiederholen");
}

// The cases imply a card 440 wide, 400 high in sign-in mode and 420 high in create mode, centred
// in the view. For example, (900 - 440) / 2 = 230 and (640 - 400) / 2 = 120, while the create card
// sits at y = (640 - 420) / 2 = 110. Below the title, create mode moves the rows down to make room
// for the repeat field.
TEST_F (LoginViewTest, ChildrenLieOnTheCardAt900x640)
{
    struct Case
    {
        const char* name;
        juce::Component& child;
        // An empty rectangle marks a child that the mode does not place, and that case is skipped.
        juce::Rectangle<int> signIn, create; // relative to the card's corner; empty: not placed
    };

    const Case cases[] = {
        { "title", title, { 32, 28, 376, 38 }, { 32, 28, 376, 38 } },
        { "subtitle", subtitle, { 32, 66, 376, 44 }, { 32, 66, 376, 44 } },
        { "email", email, { 32, 122, 376, 40 }, { 32, 122, 376, 40 } },
        { "password", password, { 32, 172, 376, 40 }, { 32, 172, 376, 40 } },
        { "repeat", repeat, {}, { 32, 222, 376, 40 } },
        { "submit", submit, { 32, 228, 376, 42 }, { 32, 278, 376, 42 } },
        { "mode", mode, { 110, 278, 220, 32 }, { 110, 328, 220, 32 } },
        { "forgot", forgot, { 110, 311, 220, 28 }, {} },
        { "message", message, { 32, 340, 376, 32 }, { 32, 360, 376, 32 } },
    };

    const juce::Point<int> signInCard { 230, 120 }, createCard { 230, 110 };

    for (const auto& c : cases)
    {
        if (! c.signIn.isEmpty())
        {
            EXPECT_EQ (c.child.getBounds(), c.signIn + signInCard) << c.name;
        }
    }

    // Switches to create-account mode.
    click (mode);

    for (const auto& c : cases)
    {
        if (! c.create.isEmpty())
        {
            EXPECT_EQ (c.child.getBounds(), c.create + createCard) << c.name;
        }
    }

    // A child hidden in this mode keeps the place it had.
    EXPECT_EQ (forgot.getBounds(), juce::Rectangle<int> (110, 311, 220, 28) + signInCard);
}

// The card keeps its size and is centred with negative offsets when it does not fit. The cases
// expect halves rounded toward zero: for 439 x 300, (439 - 440) / 2 gives 0 and (300 - 400) / 2
// gives -50; for 438 x 399 the offsets are -1 and 0.
TEST_F (LoginViewTest, ASmallViewCutsTheCardAndScalesNothing)
{
    struct Case
    {
        int width, height;
        juce::Point<int> card;
    };

    const Case cases[] = { { 439, 300, { 0, -50 } }, { 438, 399, { -1, 0 } }, { 300, 200, { -70, -100 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        view.setSize (c.width, c.height);

        EXPECT_EQ (title.getBounds(), juce::Rectangle<int> (32, 28, 376, 38) + c.card);
        EXPECT_EQ (submit.getBounds(), juce::Rectangle<int> (32, 228, 376, 42) + c.card);
        EXPECT_EQ (message.getBounds(), juce::Rectangle<int> (32, 340, 376, 32) + c.card);
    }
}

TEST_F (LoginViewTest, PaintsTheCardAndOnlyTheSubmitButtonInTheAccent)
{
    auto image = center::testing::snapshot (view);

    // (100, 100) lies left of and above the card, so it shows the background.
    EXPECT_TRUE (sameColour (image.getPixelAt (100, 100), theme::background));
    // Card-relative (10, 80) lies in the left margin of the card's face.
    EXPECT_TRUE (sameColour (image.getPixelAt (240, 200), theme::surface));
    // x = 230 is the card's left edge, where the hairline border lies over the surface, which lies
    // over the background; a tolerance of 2 is allowed.
    EXPECT_TRUE (sameColour (image.getPixelAt (230, 300),
                             theme::background.overlaidWith (theme::surface).overlaidWith (theme::hairline), 2));

    // Submit at (262, 348): the accent; the link beside its text: the bare card.
    EXPECT_TRUE (sameColour (image.getPixelAt (270, 352), theme::accent));
    // Card-relative (115, 313) lies inside the forgot link's bounds.
    EXPECT_TRUE (sameColour (image.getPixelAt (345, 433), theme::surface));
    // Card-relative (325, 332) also lies inside the forgot link's bounds.
    EXPECT_TRUE (sameColour (image.getPixelAt (555, 452), theme::surface));
    // Card-relative (115, 280) lies inside the mode button, which is drawn in the raised colour.
    EXPECT_TRUE (sameColour (image.getPixelAt (345, 400), theme::raised));

    // While busy, the submit button is drawn as the accent at alpha 102 over the surface. The link
    // stays unfilled.
    view.setBusy (true);
    image = center::testing::snapshot (view);
    EXPECT_TRUE (sameColour (image.getPixelAt (270, 352),
                             theme::surface.overlaidWith (theme::accent.withAlpha ((juce::uint8) 102))));
    EXPECT_TRUE (sameColour (image.getPixelAt (345, 433), theme::surface));

    // In create mode the card starts at y = 110, so y = 115 now falls on the card's face.
    view.setCreateMode (true);
    image = center::testing::snapshot (view);
    EXPECT_TRUE (sameColour (image.getPixelAt (240, 115), theme::surface));
}

// Sign-in trims the e-mail but passes the password as typed, and a password of blanks counts as
// given. A blank e-mail or an empty password reports missing input, and the repeat field is
// ignored. Create mode also requires the repeat to equal the password exactly, including case and
// trailing blanks.
TEST_F (LoginViewTest, SubmitChecksTheInputAndHandsItOn)
{
    const auto* missing = "Bitte E-Mail und Passwort eingeben.";
    const auto* differ = "Die beiden Passwörter sind nicht gleich.";

    struct Case
    {
        bool create;
        const char *email, *password, *repeated, *call, *error;
    };

    const Case cases[] = {
        { false, "  lena@example.org  ", " pw ", "", "signIn lena@example.org| pw ", "" },
        { false, "a@b.de", "   ", "", "signIn a@b.de|   ", "" },
        { false, "   ", "geheim", "", "", missing },
        { false, "a@b.de", "", "", "", missing },
        { false, "a@b.de", "geheim", "anders", "signIn a@b.de|geheim", "" },
        { true, " a@b.de", "Geheim", "Geheim", "create a@b.de|Geheim", "" },
        { true, "a@b.de", "Geheim", "", "", differ },
        { true, "a@b.de", "Geheim", "geheim", "", differ },
        { true, "a@b.de", "Geheim", "Geheim ", "", differ },
        { true, "", "Geheim", "Geheim", "", missing },
    };

    connect();

    for (const auto& c : cases)
    {
        view.setCreateMode (c.create);
        // Return in the repeat field is tried only in create mode, where that field is visible.
        std::vector<std::pair<const char*, std::function<void()>>> triggers {
            { "button", [&] { click (submit); } },
            { "return in e-mail", [&] { pressReturn (email); } },
            { "return in password", [&] { pressReturn (password); } },
        };

        if (c.create)
            triggers.push_back ({ "return in repeat", [&] { pressReturn (repeat); } });

        for (const auto& [name, trigger] : triggers)
        {
            SCOPED_TRACE (juce::String (c.create ? "create: " : "sign in: ") + c.email + "|" + c.password + "|" +
                          c.repeated + " by " + name);
            // Clearing the message first means an expected empty error shows that the submit set
            // no message.
            calls.clear();
            view.showMessage ({}, false);
            email.setText (utf8 (c.email));
            password.setText (c.password);
            repeat.setText (c.repeated);

            trigger();

            EXPECT_EQ (calls.joinIntoString (";"), utf8 (c.call));
            EXPECT_EQ (message.getText(), utf8 (c.error));

            // Tests whether the expected error text is non-empty.
            if (*c.error != 0)
            {
                EXPECT_EQ (messageColour(), errorColour);
            }

            // Submitting changes neither the fields nor the mode.
            EXPECT_EQ (email.getText(), utf8 (c.email));
            EXPECT_EQ (password.getText(), c.password);
            EXPECT_EQ (repeat.isVisible(), c.create);
        }
    }
}

// With no handlers set, neither submit nor forgot may show a message. The clicks also switch to
// create mode and submit there.
TEST_F (LoginViewTest, UnsetCallbacksAreSkipped)
{
    email.setText ("a@b.de");
    password.setText ("geheim");
    repeat.setText ("geheim");

    click (submit);
    click (forgot);
    click (mode);
    click (submit);

    EXPECT_TRUE (message.getText().isEmpty());
}

// A blank e-mail gives an error and no call. With an address, the trimmed e-mail is handed on and
// the earlier message is left in place. Create mode hides the link.
TEST_F (LoginViewTest, ForgotPasswordNeedsAnEmail)
{
    connect();
    view.showMessage ("vorher", false);

    email.setText ("   ");
    click (forgot);
    EXPECT_TRUE (calls.isEmpty());
    EXPECT_EQ (message.getText(), utf8 ("Bitte zuerst deine E-Mail eingeben — dorthin kommt der Link."));
    EXPECT_EQ (messageColour(), errorColour);

    view.showMessage ("vorher", false);
    email.setText ("  lena@example.org ");
    click (forgot);
    EXPECT_EQ (calls.joinIntoString (";"), "forgot lena@example.org");
    EXPECT_EQ (message.getText(), "vorher");

    click (mode);
    EXPECT_FALSE (forgot.isVisible());
}

// Busy shows a progress line in the info colour for the current mode and disables every input. It
// also blocks view.submit() and Return. After busy ends, the line stays until something replaces
// it, and one submit gets through.
TEST_F (LoginViewTest, BusyDisablesTheInputsAndSaysWhatRuns)
{
    connect();
    email.setText ("a@b.de");
    password.setText ("geheim");
    repeat.setText ("geheim");

    for (const auto create : { false, true })
    {
        SCOPED_TRACE (create ? "create" : "sign in");
        view.setCreateMode (create);
        calls.clear();

        view.setBusy (true);
        EXPECT_EQ (message.getText(), utf8 (create ? "Konto wird angelegt …" : "Anmelden …"));
        EXPECT_EQ (messageColour(), theme::info);

        for (auto* input : inputs())
            EXPECT_FALSE (input->isEnabled());

        view.submit();
        pressReturn (email);
        click (submit);
        EXPECT_TRUE (calls.isEmpty());

        view.setBusy (false);

        for (auto* input : inputs())
            EXPECT_TRUE (input->isEnabled());

        EXPECT_EQ (message.getText(), utf8 (create ? "Konto wird angelegt …" : "Anmelden …"));

        view.submit();
        EXPECT_EQ (calls.size(), 1);
    }
}

// Each switch changes the texts, shows or hides the repeat field and forgot link, and empties the
// message. The typed fields are kept. The last error colour remains on the empty label.
TEST_F (LoginViewTest, SwitchingModesKeepsTheFieldsAndEmptiesTheMessage)
{
    email.setText ("a@b.de");
    password.setText ("eins");
    repeat.setText ("zwei");
    view.showMessage ("Fehler", true);

    click (mode);
    EXPECT_EQ (subtitle.getText(), utf8 ("Lege ein Konto an — damit installierst und testest du deine Programme."));
    EXPECT_EQ (submit.getButtonText(), "Konto anlegen");
    EXPECT_EQ (mode.getButtonText(), "Ich habe schon ein Konto");
    EXPECT_TRUE (repeat.isVisible());
    EXPECT_FALSE (forgot.isVisible());
    EXPECT_TRUE (message.getText().isEmpty());

    view.showMessage ("Fehler", true);
    click (mode);
    EXPECT_EQ (submit.getButtonText(), "Anmelden");
    EXPECT_FALSE (repeat.isVisible());
    EXPECT_TRUE (forgot.isVisible());
    EXPECT_TRUE (message.getText().isEmpty());
    EXPECT_EQ (messageColour(), errorColour);

    EXPECT_EQ (email.getText(), "a@b.de");
    EXPECT_EQ (password.getText(), "eins");
    EXPECT_EQ (repeat.getText(), "zwei");
}

// Sets the colour from the error flag. Empty text clears the label.
TEST_F (LoginViewTest, MessagesTakeTheirColourFirst)
{
    view.showMessage ("Bitte neu anmelden.", false);
    EXPECT_EQ (message.getText(), "Bitte neu anmelden.");
    EXPECT_EQ (messageColour(), theme::info);

    view.showMessage ("Falsches Passwort.", true);
    EXPECT_EQ (messageColour(), errorColour);

    view.showMessage ({}, true);
    EXPECT_TRUE (message.getText().isEmpty());
}

// Replaces the e-mail field's text. An empty string empties it.
TEST_F (LoginViewTest, SetEmailFillsTheField)
{
    email.setText ("alt@b.de");
    view.setEmail ("lena@example.org");
    EXPECT_EQ (email.getText(), "lena@example.org");

    view.setEmail ({});
    EXPECT_TRUE (email.getText().isEmpty());
}

namespace
{
/** The view in a window on the display, for the keyboard focus. */
struct ShownLoginView : LoginViewTest
{
    center::testing::ShownWindow shown;

    // Pumps the message loop until the mode button accepts focus, so that every test starts with
    // the window able to take focus.
    void show()
    {
        shown.show (view);
        ASSERT_TRUE (center::testing::runMessageLoopUntil (
            [this]
            {
                mode.grabKeyboardFocus();
                return mode.hasKeyboardFocus (false);
            }));
    }

    void press (const juce::KeyPress& key) { shown.press (key); }
    juce::Component* focused() const { return shown.focused(); }
};

} // namespace

// setEmail moves focus to where typing goes on next: the e-mail field when it is empty, the
// password field once an address is set.
TEST_F (ShownLoginView, KeyboardFocusSetEmailPutsTheCaretWhereTypingGoesOn)
{
    CENTER_SKIP_WITHOUT_DISPLAY();
    show();

    view.setEmail ({});
    EXPECT_TRUE (email.hasKeyboardFocus (true));

    view.setEmail ("lena@example.org");
    EXPECT_TRUE (password.hasKeyboardFocus (true));
}

// When the view takes focus it passes it to the e-mail field. After i Tabs the expected focus is
// order[i % n], so the n-th Tab wraps back to the e-mail field. After i Shift+Tabs it is order[(n
// - i) % n]: the first goes to the last control, and the n-th comes back to the first. The forgot
// link takes part only in sign-in mode, the repeat field only in create mode.
TEST_F (ShownLoginView, KeyboardFocusTheViewPassesItsFocusOnAndTabGoesRoundInReadingOrder)
{
    CENTER_SKIP_WITHOUT_DISPLAY();
    show();

    const struct
    {
        bool createMode;
        std::vector<juce::Component*> order;
    } cases[] = {
        { false, { &email, &password, &submit, &mode, &forgot } },
        { true, { &email, &password, &repeat, &submit, &mode } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.createMode ? "create-account mode" : "sign-in mode");
        view.setCreateMode (c.createMode);
        view.setEmail ({});

        shown.focus();
        EXPECT_EQ (focused(), &email);

        for (size_t i = 1; i <= c.order.size(); ++i)
        {
            press (center::testing::tabKey);
            EXPECT_EQ (focused(), c.order[i % c.order.size()]) << "after " << i << " Tab";
        }

        for (size_t i = 1; i <= c.order.size(); ++i)
        {
            press (center::testing::shiftTabKey);
            EXPECT_EQ (focused(), c.order[(c.order.size() - i) % c.order.size()]) << "after " << i << " Shift+Tab";
        }

        // With an address in the field, typing goes on in the password.
        email.setText ("lena@example.org");
        shown.focus();
        EXPECT_EQ (focused(), &password);
    }
}

// Both keys press whichever button has focus: submit, then the forgot link, give one call each.
// The mode button toggles the mode twice, back to sign-in.
TEST_F (ShownLoginView, KeyboardFocusReturnAndSpacePressTheFocusedButton)
{
    CENTER_SKIP_WITHOUT_DISPLAY();
    show();
    connect();

    email.setText ("lena@example.org");
    password.setText ("geheim");

    for (const auto& key : { center::testing::returnKey, center::testing::spaceKey })
    {
        SCOPED_TRACE (key.getTextDescription());
        calls.clear();

        submit.grabKeyboardFocus();
        press (key);
        forgot.grabKeyboardFocus();
        press (key);
        EXPECT_EQ (calls, juce::StringArray ({ "signIn lena@example.org|geheim", "forgot lena@example.org" }));

        mode.grabKeyboardFocus();
        press (key);
        EXPECT_EQ (submit.getButtonText(), "Konto anlegen");
        press (key);
        EXPECT_EQ (submit.getButtonText(), "Anmelden");
    }

    // In a field, Space is a character of the text.
    password.grabKeyboardFocus();
    password.moveCaretToEnd();
    press (center::testing::spaceKey);
    EXPECT_EQ (password.getText(), "geheim ");
}

// The mode button lies at card-relative (110, 278) and is 220 by 32, so its middle is card corner
// plus (220, 294). Clicking it switches the mode and leaves focus in the password field.
TEST_F (ShownLoginView, KeyboardFocusStaysInTheFieldWhenAButtonIsClicked)
{
    CENTER_SKIP_WITHOUT_DISPLAY();
    show();

    // The mode button's middle: the card lies at (230, 120).
    password.grabKeyboardFocus();
    shown.clickAt ({ 230 + 220, 120 + 278 + 16 });

    EXPECT_EQ (submit.getButtonText(), "Konto anlegen");
    EXPECT_TRUE (password.hasKeyboardFocus (true));
}

// While busy, the view itself holds focus and Tab does not move it out. Ending busy returns focus
// to the field that had it before.
TEST_F (ShownLoginView, KeyboardFocusComesBackToTheFieldAfterARequest)
{
    CENTER_SKIP_WITHOUT_DISPLAY();
    show();

    email.setText ("lena@example.org");
    password.grabKeyboardFocus();

    view.setBusy (true);
    EXPECT_TRUE (view.hasKeyboardFocus (false));
    press (center::testing::tabKey);
    EXPECT_TRUE (view.hasKeyboardFocus (false));

    view.setBusy (false);
    EXPECT_TRUE (password.hasKeyboardFocus (true));

    // A focus that a field holds stays where it is.
    mode.grabKeyboardFocus();
    // Here a button held focus before busy. With the e-mail now empty, ending busy puts focus in
    // the e-mail field.
    view.setBusy (true);
    email.setText ({});
    view.setBusy (false);
    EXPECT_TRUE (email.hasKeyboardFocus (true));
}

// The link is pressed through onClick directly. A missing e-mail sends focus to the e-mail field,
// and no call is made.
TEST_F (ShownLoginView, KeyboardFocusForgotPasswordWithoutEmailFocusesTheEmail)
{
    CENTER_SKIP_WITHOUT_DISPLAY();
    show();

    view.onForgotPassword = [this] (const juce::String&) { calls.add ("forgot"); };
    forgot.onClick();

    EXPECT_TRUE (email.hasKeyboardFocus (true));
    EXPECT_TRUE (calls.isEmpty());

    // Submitting leaves the focus alone.
    mode.grabKeyboardFocus();
    // view.submit() with empty fields only shows the message and does not move focus.
    view.submit();
    EXPECT_TRUE (mode.hasKeyboardFocus (false));
}
