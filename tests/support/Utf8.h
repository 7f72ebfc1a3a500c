// Texts with umlauts and other non-ASCII characters, written as UTF-8 literals in the tests.

#pragma once

#include <juce_core/juce_core.h>

namespace center::testing
{
inline juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace center::testing
