// Helpers for the view tests: reading pixels of rendered components, reaching children by
// their place in the component tree, clicking, and the check for a real display.

#pragma once

#include "support/Environment.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <cstring>

namespace center::testing
{
/** The component drawn at scale 1 on a transparent image. */
inline juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** The colour that results from painting `top` over an opaque `base`. */
inline juce::Colour over (juce::Colour base, juce::Colour top)
{
    return base.overlaidWith (top);
}

/** Colours equal within `tolerance` per channel; anti-aliasing and premultiplication round. */
inline ::testing::AssertionResult sameColour (juce::Colour actual, juce::Colour expected, int tolerance = 1)
{
    const auto close = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };

    if (close (actual.getAlpha(), expected.getAlpha()) && close (actual.getRed(), expected.getRed()) &&
        close (actual.getGreen(), expected.getGreen()) && close (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << ", expected "
                                         << expected.toDisplayString (true);
}

template <typename Type>
Type& childAt (juce::Component& parent, int index)
{
    if (auto* child = dynamic_cast<Type*> (parent.getChildComponent (index)))
        return *child;

    ADD_FAILURE() << "no child of the expected type at " << index;
    std::abort();
}

/** Clicks like the mouse would (an enabled button only) and lets the click arrive. */
inline void click (juce::Button& button)
{
    button.triggerClick();
    runMessageLoopFor (20);
}

/** Presses return in a text field and lets the key's message arrive. */
inline void pressReturn (juce::TextEditor& editor)
{
    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    runMessageLoopFor (20);
}

inline bool hasDisplay()
{
    const auto* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0 && std::strcmp (display, noDisplay) != 0;
}
} // namespace center::testing

// Keyboard focus needs a window on a real display; CTest runs these under Xvfb.
#define CENTER_SKIP_WITHOUT_DISPLAY()                                                                                  \
    if (! center::testing::hasDisplay())                                                                               \
    GTEST_SKIP() << "needs a display (run under xvfb-run)"
