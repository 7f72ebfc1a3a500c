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

/** A window on the display around a view, for the keyboard focus. As the program's window, it
    takes no focus itself: what it gets goes on to the view. */
struct ShownWindow
{
    juce::Component window;

    void show (juce::Component& view)
    {
        window.setWantsKeyboardFocus (false);
        window.addAndMakeVisible (view);
        window.setSize (view.getRight(), view.getBottom());
        window.addToDesktop (0);
        window.setVisible (true);
        runMessageLoopUntil (
            [this]
            {
                window.getPeer()->grabFocus();
                return window.getPeer()->isFocused();
            });
    }

    /** The focus that a window manager gives the window while nothing in it has the focus. */
    void focus()
    {
        if (auto* current = focused())
            current->giveAwayKeyboardFocus();

        window.grabKeyboardFocus();
    }

    /** A key as the window receives it, and the click it may post. */
    void press (const juce::KeyPress& key)
    {
        window.getPeer()->handleKeyPress (key);
        runMessageLoopFor (20);
    }

    /** Text typed key by key; lower case, digits and punctuation, as a keyboard sends them. */
    void type (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            window.getPeer()->handleKeyPress (juce::KeyPress ((int) c, {}, c));
        }

        runMessageLoopFor (20);
    }

    /** The left mouse button pressed and let go at a point of the window, the pointer moved
        there first so that what the system reports of it agrees. */
    void clickAt (juce::Point<int> point)
    {
        juce::Desktop::setMousePosition (window.localPointToGlobal (point));
        runMessageLoopFor (20);

        auto* peer = window.getPeer();
        const auto time = juce::Time::currentTimeMillis();
        const auto at = point.toFloat();
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;

        peer->handleMouseEvent (mouse, at, {}, 0.0f, 0.0f, time);
        peer->handleMouseEvent (mouse, at, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, time + 1);
        peer->handleMouseEvent (mouse, at, {}, 0.0f, 0.0f, time + 2);
        runMessageLoopFor (20);
    }

    static juce::Component* focused() { return juce::Component::getCurrentlyFocusedComponent(); }
};

inline const juce::KeyPress tabKey (juce::KeyPress::tabKey);
inline const juce::KeyPress shiftTabKey (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
inline const juce::KeyPress returnKey (juce::KeyPress::returnKey);
inline const juce::KeyPress spaceKey (juce::KeyPress::spaceKey, {}, ' ');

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
