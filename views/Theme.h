// The program's one look: the palette every view paints with, the look-and-feel that draws
// buttons, text fields and progress bars, and the button properties that pick a style.

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace center::theme
{
inline const juce::Colour text { 0xffe8e8e8 };
inline const juce::Colour mutedText { 0xff8c8c8c };
inline const juce::Colour accent { 0xffff9500 };
inline const juce::Colour error { 0xffd93b30 };
inline const juce::Colour surface { 0xff171717 };
inline const juce::Colour info { 0xff32c8d2 };
inline const juce::Colour hairline { 0x1affffff };
inline const juce::Colour raised { 0xff242424 };
inline const juce::Colour background { 0xff0f0f0f };

inline const juce::Colour field { 0xff1c1c1c };
inline const juce::Colour onAccent { 0xff1a1205 };

/** Component properties read by the look-and-feel; "link" wins over "primary". */
inline const juce::Identifier primaryProperty { "primary" };
inline const juce::Identifier linkProperty { "link" };

/** A view's message line: the text in the error colour (brightened) or the info colour,
    the colour set before the text and no change notification sent. */
void showMessage (juce::Label& line, const juce::String& message, bool isError);

/** Draws the button filled with the accent. */
void markPrimary (juce::Button& button);

class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                          const juce::String& textToShow) override;
};
} // namespace center::theme
