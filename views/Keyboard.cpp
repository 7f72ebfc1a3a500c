#include "Keyboard.h"

namespace center
{
// Keeps the view it steps through; the view must outlive the traverser.
ViewFocusTraverser::ViewFocusTraverser (juce::Component& viewToTraverse)
    : view (viewToTraverse)
{
}

// From the view itself, Tab goes to its first control; from anywhere else, JUCE's usual order
// applies.
juce::Component* ViewFocusTraverser::getNextComponent (juce::Component* current)
{
    if (current != &view)
        return KeyboardFocusTraverser::getNextComponent (current);

    const auto controls = getAllComponents (&view);
    return controls.empty() ? nullptr : controls.front();
}

// The reverse direction: Shift-Tab from the view itself goes to its last control.
juce::Component* ViewFocusTraverser::getPreviousComponent (juce::Component* current)
{
    if (current != &view)
        return KeyboardFocusTraverser::getPreviousComponent (current);

    const auto controls = getAllComponents (&view);
    return controls.empty() ? nullptr : controls.back();
}

// Space on a focused, enabled button inside the view clicks it and reports the key as used; any
// other key or focus returns false, leaving the key to the caller.
bool pressFocusedButton (juce::Component& view, const juce::KeyPress& key)
{
    auto* const button = dynamic_cast<juce::Button*> (juce::Component::getCurrentlyFocusedComponent());

    if (! key.isKeyCode (juce::KeyPress::spaceKey) || button == nullptr || ! view.isParentOf (button) ||
        ! button->isEnabled())
        return false;

    button->triggerClick();
    return true;
}
} // namespace center
