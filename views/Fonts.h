// Fonts of the default typeface by height and weight, the same on every JUCE version the
// program is built with.

#pragma once

#include <juce_graphics/juce_graphics.h>

namespace center
{
/** A plain or bold font of the default typeface, height in pixels. */
inline juce::Font makeFont (float height, bool bold)
{
    const auto style = bold ? juce::Font::bold : juce::Font::plain;

    // FontOptions arrived with JUCE 8, which deprecates the height-and-style constructor.
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions ({}, height, style));
#else
    return juce::Font (height, style);
#endif
}
} // namespace center
