// How a view is used without a mouse: the order that Tab follows inside it, and Space on the
// button that has the keyboard focus.

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace center
{
/** The Tab order of a view that holds the keyboard focus itself while none of its controls
    has it: Tab enters its controls at the first in reading order, Shift+Tab at the last, and
    from there the focus goes round them without leaving the view. */
class ViewFocusTraverser final : public juce::KeyboardFocusTraverser
{
public:
    explicit ViewFocusTraverser (juce::Component& viewToTraverse);

    juce::Component* getNextComponent (juce::Component* current) override;
    juce::Component* getPreviousComponent (juce::Component* current) override;

private:
    juce::Component& view;
};

/** Presses the enabled button inside the view that has the keyboard focus when the key is
    Space, as JUCE's buttons do for Return; false when the key is left to others. */
bool pressFocusedButton (juce::Component& view, const juce::KeyPress& key);
} // namespace center
