/*
 * Tests the theme's LookAndFeel: the palette it gives stock widgets, the fill, outline and text
 * colour of plain, primary and link buttons across enabled, hover and press states, the button
 * font, progress bar fill and text, and the outlines of text fields and buttons with and without
 * keyboard focus. The ThemeTest fixture draws a button's background or text into an image filled
 * with the surface colour and reads pixels back. strongestPixel finds the pixel furthest from that
 * ground, so a test can tell whether anything was drawn and in what colour. FocusWindow puts a
 * control on the display so it can hold the keyboard focus.
 */
#include "ViewTesting.h"
#include "views/Theme.h"

using namespace center;
using center::testing::sameColour;

namespace
{
// A glyph that covers whole pixels, so the text colour can be read back unblended.
const auto solidGlyph = juce::String::charToString ((juce::juce_wchar) 0x25a0);

// Sums the absolute differences of all four channels.
int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getAlpha() - b.getAlpha()) + std::abs (a.getRed() - b.getRed()) +
           std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

/** The pixel that differs most from the ground it was drawn on: the heart of a glyph. */
juce::Colour strongestPixel (const juce::Image& image, juce::Colour ground)
{
    // Starts from the ground, so an image with nothing drawn returns the ground itself; the strict
    // comparison keeps the first of equally distant pixels.
    auto strongest = ground;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (distance (image.getPixelAt (x, y), ground) > distance (strongest, ground))
                strongest = image.getPixelAt (x, y);

    return strongest;
}

// Drawing on an opaque ground keeps translucent colours exact: no premultiplied rounding.
const auto ground = theme::surface;

struct ThemeTest : ::testing::Test
{
    theme::LookAndFeel lookAndFeel;
    juce::TextButton button;

    ThemeTest()
    {
        button.setLookAndFeel (&lookAndFeel);
        button.setSize (120, 40);
    }

    ~ThemeTest() override { button.setLookAndFeel (nullptr); }

    // Fills the whole image with base first, then draws the button's background over it. The tests
    // expect palette colours even though green is passed as the colour.
    juce::Image background (bool highlighted, bool down, juce::Colour base = ground)
    {
        juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (base);
        lookAndFeel.drawButtonBackground (g, button, juce::Colours::green, highlighted, down);
        return image;
    }

    // Draws only the button's text, over the surface colour.
    juce::Image text (bool highlighted)
    {
        juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (ground);
        lookAndFeel.drawButtonText (g, button, highlighted, false);
        return image;
    }
};
} // namespace

TEST_F (ThemeTest, StockWidgetsTakeThePalette)
{
    const std::pair<int, juce::Colour> cases[] = {
        { juce::ResizableWindow::backgroundColourId, theme::background },
        { juce::Label::textColourId, theme::text },
        { juce::TextEditor::textColourId, theme::text },
        { juce::TextEditor::highlightColourId, juce::Colour (0x59ff9500) },
        { juce::CaretComponent::caretColourId, theme::accent },
        { juce::ScrollBar::thumbColourId, juce::Colour (0x40ffffff) },
        { juce::AlertWindow::backgroundColourId, theme::surface },
        { juce::AlertWindow::textColourId, theme::text },
    };

    for (const auto& [id, colour] : cases)
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (lookAndFeel.findColour (id), colour);
    }
}

TEST_F (ThemeTest, ButtonFillFollowsStyleAndState)
{
    struct Case
    {
        const char* name;
        bool primary, enabled, highlighted, down;
        juce::Colour expected;
    };

    const Case cases[] = {
        { "primary", true, true, false, false, theme::accent },
        { "primary pressed", true, true, true, true, theme::accent.darker (0.2f) },
        { "primary hovered", true, true, true, false, theme::accent.brighter (0.12f) },
        { "primary disabled", true, false, false, false, theme::accent.withAlpha ((juce::uint8) 102) },
        { "disabled ignores hover and press", true, false, true, true, theme::accent.withAlpha ((juce::uint8) 102) },
        { "plain", false, true, false, false, theme::raised },
        { "plain hovered", false, true, true, false, theme::raised.brighter (0.12f) },
        { "plain disabled", false, false, false, false, theme::raised.withAlpha ((juce::uint8) 102) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        button.getProperties().set ("primary", c.primary);
        button.setEnabled (c.enabled);

        // (60, 20) is the middle of the 120 x 40 button, inside the fill, away from any edge.
        EXPECT_TRUE (
            sameColour (background (c.highlighted, c.down).getPixelAt (60, 20), ground.overlaidWith (c.expected)));
    }
}

TEST_F (ThemeTest, ADisabledParentDisablesTheButtonsLook)
{
    juce::Component parent;
    parent.addAndMakeVisible (button);
    theme::markPrimary (button);
    // Only the parent is disabled; JUCE's isEnabled reports false when a parent is disabled, so
    // the button draws with the disabled alpha.
    parent.setEnabled (false);

    EXPECT_EQ (button.getProperties()["primary"], juce::var (true));
    EXPECT_TRUE (sameColour (background (false, false).getPixelAt (60, 20),
                             ground.overlaidWith (theme::accent.withAlpha ((juce::uint8) 102))));
}

TEST_F (ThemeTest, OnlyThePlainButtonHasAnOutline)
{
    // The top edge pixel holds half of the fill and, for a plain button, the hairline on top.
    const auto edge = [this] { return background (false, false, juce::Colours::transparentBlack).getPixelAt (60, 0); };

    // The transparent ground leaves the edge pixel with only what the button drew.
    const auto plain = edge();
    theme::markPrimary (button);
    const auto primary = edge();

    // A primary button's edge is exactly half the accent fill, so nothing else is drawn there; the
    // plain edge differs because the hairline lies on top.
    EXPECT_TRUE (sameColour (primary, theme::accent.withAlpha (0.5f)));
    EXPECT_FALSE (sameColour (plain, theme::raised.withAlpha (0.5f), 2));
}

TEST_F (ThemeTest, ALinkDrawsNoBackgroundInAnyState)
{
    for (const auto primary : { false, true })
    {
        button.getProperties().set ("primary", primary);
        button.getProperties().set ("link", true);

        for (const auto enabled : { true, false })
        {
            button.setEnabled (enabled);

            for (const auto& [highlighted, down] : { std::pair { false, false }, { true, false }, { true, true } })
            {
                SCOPED_TRACE (juce::String (primary ? "primary " : "") + (enabled ? "enabled" : "disabled") +
                              (highlighted ? " hovered" : "") + (down ? " pressed" : ""));
                const auto image = background (highlighted, down);
                // Nothing drawn means the strongest pixel is still the ground.
                EXPECT_EQ (strongestPixel (image, ground), ground);
            }
        }
    }
}

TEST_F (ThemeTest, TextColourFollowsStyleHoverAndEnabledState)
{
    struct Case
    {
        const char* name;
        bool primary, link, enabled, highlighted;
        juce::Colour expected;
    };

    const Case cases[] = {
        { "plain", false, false, true, false, theme::text },
        { "primary", true, false, true, false, theme::onAccent },
        { "primary disabled", true, false, false, false, theme::onAccent.withAlpha ((juce::uint8) 128) },
        { "link at rest", false, true, true, false, theme::mutedText },
        { "link hovered", false, true, true, true, theme::text },
        { "link disabled", false, true, false, false, theme::mutedText.withAlpha ((juce::uint8) 128) },
        { "primary link is a link", true, true, true, false, theme::mutedText },
    };

    // The solid glyph lets the text colour be read back without glyph-edge blending.
    button.setButtonText (solidGlyph);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        button.getProperties().set ("primary", c.primary);
        button.getProperties().set ("link", c.link);
        button.setEnabled (c.enabled);

        // A disabled text colour is expected at alpha 128, and a link treated as primary still
        // draws as a link.
        EXPECT_TRUE (sameColour (strongestPixel (text (c.highlighted), ground), ground.overlaidWith (c.expected)));
    }
}

TEST_F (ThemeTest, ButtonFontGrowsWithTheButtonUpTo14)
{
    // The font height is 0.45 of the button height, capped at 14: 20 gives 9, 31 gives 13.95, and
    // 32 would give 14.4 but is held at 14.
    const std::pair<int, float> cases[] = { { 20, 9.0f }, { 28, 12.6f }, { 31, 13.95f }, { 32, 14.0f }, { 60, 14.0f } };

    for (const auto& [height, expected] : cases)
    {
        SCOPED_TRACE (height);
        const auto font = lookAndFeel.getTextButtonFont (button, height);
        EXPECT_FLOAT_EQ (font.getHeight(), expected);
        EXPECT_TRUE (font.isBold());
    }
}

TEST_F (ThemeTest, ButtonTextIsShortenedWithAnEllipsisRatherThanCut)
{
    button.setButtonText ("Ein sehr langer Text, der nicht passt");
    button.setSize (60, 30);

    // The text area keeps 8 pixels free on each side (less a pixel of anti-aliasing).
    const auto image = text (false);
    EXPECT_NE (strongestPixel (image, ground), ground);

    for (int y = 0; y < image.getHeight(); ++y)
    {
        // At width 60, the columns 0 to 5 and 54 to 59 stay empty on every row; any ink lies in 6
        // to 53.
        for (const auto x : { 0, 1, 2, 3, 4, 5, 54, 55, 56, 57, 58, 59 })
            EXPECT_EQ (image.getPixelAt (x, y), ground) << x << ", " << y;
    }
}

TEST_F (ThemeTest, ProgressFillCoversTheFractionOfTheTrack)
{
    double value = 0.0;
    juce::ProgressBar bar (value);

    struct Case
    {
        double progress;
        int lastFilledColumn; // -1: no fill at all
    };

    const Case cases[] = {
        { 0.42, 65 }, // 66.36 pixels
        { -1.0, -1 }, { std::numeric_limits<double>::quiet_NaN(), -1 }, { 0.0, -1 }, { 1.0, 157 }, { 1.5, 157 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.progress);
        juce::Image image (juce::Image::ARGB, 158, 22, true);
        {
            juce::Graphics g (image);
            lookAndFeel.drawProgressBar (g, bar, 158, 22, c.progress, {});
        }

        // Only columns 4 to 153 on the middle row are compared; the outermost columns are not
        // checked.
        for (int x = 4; x < 154; ++x)
        {
            const auto expected = x <= c.lastFilledColumn ? theme::info : theme::raised;

            // The one partly covered column, 66, is compared with the track blended 36% towards
            // the fill colour.
            if (x == c.lastFilledColumn + 1 && c.lastFilledColumn == 65)
                EXPECT_TRUE (
                    sameColour (image.getPixelAt (x, 11), theme::raised.interpolatedWith (theme::info, 0.36f), 2));
            else
                EXPECT_TRUE (sameColour (image.getPixelAt (x, 11), expected)) << "column " << x;
        }
    }
}

TEST_F (ThemeTest, ProgressTextIsDrawnInTheTextColour)
{
    double value = -1.0;
    juce::ProgressBar bar (value);
    juce::Image image (juce::Image::ARGB, 158, 22, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawProgressBar (g, bar, 158, 22, -1.0, solidGlyph);
    }

    EXPECT_TRUE (sameColour (strongestPixel (image, theme::raised), theme::text));
    // A progress of -1 leaves the track unfilled, so even (3, 11) shows the track colour.
    EXPECT_TRUE (sameColour (image.getPixelAt (3, 11), theme::raised));
}

TEST_F (ThemeTest, UnfocusedTextFieldHasTheHairlineOutlineOnTheFieldFill)
{
    juce::TextEditor editor;
    editor.setLookAndFeel (&lookAndFeel);
    editor.setSize (200, 40);

    const auto image = center::testing::snapshot (editor);

    EXPECT_TRUE (sameColour (image.getPixelAt (100, 20), theme::field));
    // The top row holds the hairline drawn over the field fill.
    EXPECT_TRUE (sameColour (image.getPixelAt (100, 0), center::testing::over (theme::field, theme::hairline)));
    editor.setLookAndFeel (nullptr);
}

namespace
{
// A window on the display in the look-and-feel: the control on top, and below it a field that
// the keyboard focus can go to instead.
template <typename Control>
struct FocusWindow
{
    // Lays the control out above a text field that can take the focus instead, then puts the
    // window on the desktop and shows it so keyboard focus can be given.
    explicit FocusWindow (int width)
    {
        window.setLookAndFeel (&lookAndFeel);
        window.addAndMakeVisible (control);
        window.addAndMakeVisible (elsewhere);
        control.setBounds (0, 0, width, 40);
        elsewhere.setBounds (0, 50, width, 40);
        window.setSize (width, 90);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~FocusWindow() { window.setLookAndFeel (nullptr); }

    // Declared first, so it is constructed before the window and destroyed after it.
    theme::LookAndFeel lookAndFeel;
    juce::Component window;
    Control control;
    juce::TextEditor elsewhere;
};
} // namespace

TEST (KeyboardFocus, AFocusedTextFieldHasTheAccentOutline)
{
    CENTER_SKIP_WITHOUT_DISPLAY();

    FocusWindow<juce::TextEditor> shown (200);
    auto& editor = shown.control;

    const auto outline = [&] { return center::testing::snapshot (editor).getPixelAt (100, 0); };

    // Keeps running the message loop and retrying until the editor or one of its children holds
    // the focus.
    ASSERT_TRUE (center::testing::runMessageLoopUntil (
        [&]
        {
            editor.grabKeyboardFocus();
            return editor.hasKeyboardFocus (true);
        }));
    EXPECT_TRUE (sameColour (outline(), theme::field.overlaidWith (theme::accent.withAlpha ((juce::uint8) 0xcc))));

    shown.elsewhere.grabKeyboardFocus();
    ASSERT_TRUE (shown.elsewhere.hasKeyboardFocus (true));
    // Once the focus moves elsewhere, the outline returns to the hairline.
    EXPECT_TRUE (sameColour (outline(), theme::field.overlaidWith (theme::hairline)));
}

TEST (KeyboardFocus, AFocusedButtonHasTheTextFieldsFocusedOutline)
{
    CENTER_SKIP_WITHOUT_DISPLAY();

    FocusWindow<juce::TextButton> shown (120);
    auto& button = shown.control;

    // The focused outline is the accent at a fixed partial alpha, the same as the focused text
    // field.
    const auto focusedOutline = theme::accent.withAlpha ((juce::uint8) 0xcc);

    // The top edge, where the fill covers half a pixel and an outline the whole; and the pixel
    // two below it, inside the fill.
    const struct
    {
        const char* style;
        juce::Colour edge, inside, focusedEdge, focusedInside;
    } cases[] = {
        { "plain", ground.overlaidWith (theme::raised.withAlpha (0.5f)).overlaidWith (theme::hairline), theme::raised,
          ground.overlaidWith (theme::raised.withAlpha (0.5f)).overlaidWith (focusedOutline), theme::raised },
        { "primary", ground.overlaidWith (theme::accent.withAlpha (0.5f)), theme::accent,
          ground.overlaidWith (focusedOutline), ground },
        { "link", ground, ground, ground.overlaidWith (focusedOutline), ground },
    };

    // Paints the button's background alone, in its current focus state, over the ground and reads
    // the pixel in column 60 at row y.
    const auto drawn = [&] (int y)
    {
        juce::Image image (juce::Image::ARGB, 120, 40, true);
        juce::Graphics g (image);
        g.fillAll (ground);
        shown.lookAndFeel.drawButtonBackground (g, button, juce::Colours::green, false, false);
        return image.getPixelAt (60, y);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.style);
        // Sets the primary and link properties from the case's style name, so at most one of them
        // is true.
        button.getProperties().set ("primary", juce::String (c.style) == "primary");
        button.getProperties().set ("link", juce::String (c.style) == "link");

        ASSERT_TRUE (center::testing::runMessageLoopUntil (
            [&]
            {
                button.grabKeyboardFocus();
                // Unlike the text field's check, false here counts only the button itself.
                return button.hasKeyboardFocus (false);
            }));
        EXPECT_TRUE (sameColour (drawn (0), c.focusedEdge, 2));
        EXPECT_TRUE (sameColour (drawn (2), c.focusedInside, 2));

        shown.elsewhere.grabKeyboardFocus();
        // Confirms the focus really left before the unfocused colours are read.
        ASSERT_FALSE (button.hasKeyboardFocus (false));
        EXPECT_TRUE (sameColour (drawn (0), c.edge, 2));
        EXPECT_TRUE (sameColour (drawn (2), c.inside, 2));
    }
}
