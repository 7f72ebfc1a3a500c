// The one way JSON comes in (reply bodies and data files read within a size limit, parsed only
// when they are strict JSON that JUCE's parser can take), reading members of parsed JSON,
// building request bodies, and writing strict JSON text with non-ASCII characters as they stand.

#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <optional>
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

/** The most bytes of JSON text read whole: far above any reply or data file of this system
    (a catalogue of thousands of products), far below what would strain memory. */
constexpr size_t maxJsonBytes = 16 * 1024 * 1024;

/** The deepest nesting taken for JSON. JUCE's parser recurses once per level and a thread with
    a 1 MiB stack survives about 2,000 of them in a release build; a quarter of that keeps room
    for larger frames in other builds, and this system's own JSON nests four levels deep. */
constexpr int maxJsonDepth = 256;

/** The text as parseJson hands it to juce::JSON::parse, or nothing when it is not JSON: it must
    be strict JSON (RFC 8259) in valid UTF-8, an object or an array at the top, nested no deeper
    than maxJsonDepth, without the escape \u0000 or an empty member name (JUCE refuses both).
    Numbers JUCE 7's parser cannot hold (integers beyond the signed 64-bit range, exponents of
    five or more digits, very long numbers) come rewritten as the nearest double it can read;
    with none of them, the text itself comes back, not a copy. */
std::optional<juce::String> strictJsonText (const juce::String& text);

/** juce::JSON::parse of strictJsonText, void for any text that is not JSON: a too-big integer
    becomes a double instead of wrapping. */
juce::var parseJson (const juce::String& text);

/** The rest of the stream as text, or nothing when it is longer than maxJsonBytes: reading
    stops there. As juce::InputStream::readEntireStreamAsString, it skips a UTF-8 byte-order
    mark and decodes UTF-16 behind a byte-order mark; unlike it, it keeps bytes that are not
    UTF-8 as they came instead of reading them as Windows-1252, so that they are no JSON. */
std::optional<juce::String> readJsonText (juce::InputStream& stream);

/** A data file parsed with parseJson; void when missing, unreadable, longer than maxJsonBytes
    (not read on beyond that) or not JSON. */
juce::var readJsonFile (const juce::File& file);

/** JSON text as juce::JSON::toString writes it (multi-line with CR LF, or on one line),
    but with non-ASCII characters written as themselves in UTF-8 on every JUCE version, and BEL
    as \u0007 instead of JUCE's \a, which is no JSON. */
juce::String toJsonText (const juce::var& value, bool allOnOneLine = false);
} // namespace center
