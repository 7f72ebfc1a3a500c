// Reading members of parsed JSON, building request bodies, and writing JSON text with
// non-ASCII characters as they stand.

#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <utility>

namespace center
{
/** True for a JSON object; JUCE also counts arrays as objects, this does not. */
bool isJsonObject (const juce::var& value);

/** The member `key` of a JSON object as text; empty when missing, void or not an object. */
juce::String jsonString (const juce::var& object, const char* key);

/** The member `key` of a JSON object when that member is itself an object, else void. */
juce::var jsonObject (const juce::var& object, const char* key);

/** A new JSON object holding the pairs, in this order. */
juce::var makeJsonObject (std::initializer_list<std::pair<const char*, juce::var>> pairs = {});

/** juce::JSON::parse, except that an integer literal outside the signed 64-bit range becomes a
    double instead of the wrapped-around integer that JUCE 7's parser makes of it. */
juce::var parseJson (const juce::String& text);

/** JSON text as juce::JSON::toString writes it (multi-line with CR LF, or on one line),
    but with non-ASCII characters written as themselves in UTF-8 on every JUCE version. */
juce::String toJsonText (const juce::var& value, bool allOnOneLine = false);
} // namespace center
