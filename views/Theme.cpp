/*
 * Implements the shared look: helpers that colour a message line and mark a button primary, and a
 * LookAndFeel_V4 subclass that paints buttons, text fields and progress bars from the palette in
 * Theme.h. Buttons carry their style as component properties, which hasFlag reads back. A link
 * button draws only its text plus a focus outline, a primary one an accent fill, and any other a
 * raised fill with an outline. Buttons and fields both draw the keyboard focus through
 * drawOutline, so they show it the same way.
 */
#include "Theme.h"

#include "Fonts.h"

namespace center::theme
{
namespace
{
    // A missing property reads as false, so an unmarked button gets the plain style.
    bool hasFlag (const juce::Component& component, const juce::Identifier& property)
    {
        return (bool) component.getProperties().getWithDefault (property, false);
    }

    // The outline of a field or a button, and of either with the keyboard focus.
    void drawOutline (juce::Graphics& g, const juce::Rectangle<float>& area, bool focused)
    {
        g.setColour (focused ? accent.withAlpha ((juce::uint8) 0xcc) : hairline);
        g.drawRoundedRectangle (area, 6.0f, 1.0f);
    }
} // namespace

void showMessage (juce::Label& line, const juce::String& message, bool isError)
{
    // The colour is set before the text, so the new text never shows in the previous message's
    // colour.
    line.setColour (juce::Label::textColourId, isError ? error.brighter (0.3f) : info);
    line.setText (message, juce::dontSendNotification);
}

void markPrimary (juce::Button& button)
{
    // Only sets the property; the look-and-feel reads it each time it paints.
    button.getProperties().set (primaryProperty, true);
}

LookAndFeel::LookAndFeel()
{
    // Colours for components this class does not paint itself, taken from the same palette.
    setColour (juce::ResizableWindow::backgroundColourId, background);
    setColour (juce::Label::textColourId, text);
    setColour (juce::TextEditor::textColourId, text);
    setColour (juce::TextEditor::highlightColourId, accent.withAlpha ((juce::uint8) 0x59));
    setColour (juce::CaretComponent::caretColourId, accent);
    setColour (juce::ScrollBar::thumbColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x40));
    setColour (juce::AlertWindow::backgroundColourId, surface);
    setColour (juce::AlertWindow::textColourId, text);
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Half-pixel inset for a crisp 1 px outline; jmax keeps a zero-sized button from giving a
    // negative rectangle.
    const juce::Rectangle<float> area (0.5f, 0.5f, juce::jmax (0.0f, (float) button.getWidth() - 1.0f),
                                       juce::jmax (0.0f, (float) button.getHeight() - 1.0f));

    // The keyboard focus shows as the text fields show it.
    const auto focused = button.hasKeyboardFocus (false);

    // A link button has no fill. Without the focus, nothing but its text is drawn.
    if (hasFlag (button, linkProperty))
    {
        if (focused)
            drawOutline (g, area, true);

        return;
    }

    const auto primary = hasFlag (button, primaryProperty);
    auto fill = primary ? accent : raised;

    // A disabled button looks disabled whatever the mouse does.
    if (! button.isEnabled())
        fill = fill.withMultipliedAlpha (0.4f);
    else if (shouldDrawButtonAsDown)
        fill = fill.darker (0.2f);
    else if (shouldDrawButtonAsHighlighted)
        fill = fill.brighter (0.12f);

    // On the accent's own fill the outline needs a gap to be seen.
    g.setColour (fill);
    // With the focus, a primary fill shrinks by 3 px with a 3 px radius. The outline stays on the
    // full area with a 6 px radius, leaving a visible gap between them.
    g.fillRoundedRectangle (focused && primary ? area.reduced (3.0f) : area, focused && primary ? 3.0f : 6.0f);

    // Every non-primary button gets an outline; a primary one only while focused.
    if (focused || ! primary)
        drawOutline (g, area, focused);
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The size is 45 % of the height, capped at 14: a 42 px button gets 14, a 28 px one 12.6.
    return makeFont (juce::jmin (0.45f * (float) buttonHeight, 14.0f), true);
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted, bool)
{
    // Disabled text is drawn at half opacity. The disabled fill is drawn at 40 %.
    const auto alpha = button.isEnabled() ? 1.0f : 0.5f;
    const auto width = (float) button.getWidth();
    const auto height = (float) button.getHeight();

    if (hasFlag (button, linkProperty))
    {
        // Link text lightens from muted to full text colour on hover.
        g.setColour ((shouldDrawButtonAsHighlighted ? text : mutedText).withMultipliedAlpha (alpha));
        g.setFont (makeFont (13.0f, false));
        g.drawText (button.getButtonText(), juce::Rectangle<float> (0.0f, 0.0f, width, height),
                    juce::Justification::centred, true);
        return;
    }

    g.setColour ((hasFlag (button, primaryProperty) ? onAccent : text).withMultipliedAlpha (alpha));
    g.setFont (getTextButtonFont (button, button.getHeight()));
    // 8 px side padding keeps the text off the rounded edges, and drawText's ellipsis cuts what
    // does not fit.
    g.drawText (button.getButtonText(),
                juce::Rectangle<float> (8.0f, 0.0f, juce::jmax (0.0f, width - 16.0f), juce::jmax (0.0f, height)),
                juce::Justification::centred, true);
}

void LookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (field);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 6.0f);
}

void LookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // The outline counts focus on the editor or any of its children.
    drawOutline (g, { 0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f }, editor.hasKeyboardFocus (true));
}

void LookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar&, int width, int height, double progress,
                                   const juce::String& textToShow)
{
    const auto w = (float) width;
    const auto h = (float) height;

    g.setColour (raised);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);

    // A negative value (and NaN, which fails the test) means "no figure yet": track and text only.
    if (progress >= 0.0)
    {
        // Values above 1 fill the whole track. For example, progress 0.25 on a 158 px bar fills
        // 39.5 px.
        const auto fillWidth = juce::jmax (0.0f, (float) juce::jmin (1.0, progress) * w);
        g.setColour (info);
        g.fillRoundedRectangle (0.0f, 0.0f, fillWidth, h, 4.0f);
    }

    // Text is drawn over both the track and the fill.
    if (textToShow.isNotEmpty())
    {
        g.setColour (text);
        g.setFont (makeFont (11.0f, true));
        g.drawText (textToShow, juce::Rectangle<float> (0.0f, 0.0f, w, h), juce::Justification::centred, false);
    }
}
} // namespace center::theme
