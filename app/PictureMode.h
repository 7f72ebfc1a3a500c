// The picture mode: "--bild DIR" renders the sign-in view and the program list with demo data
// into three PNG files, without a window, a data folder or a request.

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace center
{
/** The token after the first "--bild" of the command-line parameters, without its quotes;
    no value when no token equals "--bild" or it is the last one. */
std::optional<juce::String> pictureFolderToken (const juce::String& commandLineParameters);

/** Writes "anmelden.png", "programme.png" and "laden.png" into the folder, creating it, then
    calls done. The last picture is taken from the running message loop: a progress bar shows
    a new value only from its next timer tick on. */
void renderPictures (const juce::File& folder, std::function<void()> done);

/** Writes the component at twice its size as the PNG file fileName in the folder, replacing it whole. */
void saveSnapshot (const juce::File& folder, juce::Component& component, const juce::String& fileName);
} // namespace center
