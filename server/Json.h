// The one way JSON comes in (reply bodies and data files read within a size limit, parsed only
// when they are strict JSON within bounds far above what this system writes), reading members
// of parsed JSON, building request bodies, and writing strict JSON text with non-ASCII characters as they stand.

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

/** The deepest nesting taken for JSON. JUCE's writer and the release of a var recurse once per
    level; this system's own JSON nests four levels deep. */
constexpr int maxJsonDepth = 256;

/** The most members one JSON object may have. This system's objects have a dozen; JUCE keeps an
    object's members in a list that every new member is looked up in, so a bound here keeps that
    search short. */
constexpr int maxJsonMembers = 1024;

/** The most different member names one JSON text may use. This system's texts use a few dozen;
    JUCE keeps every name in one sorted pool that each new name is inserted into. */
constexpr size_t maxJsonNames = 4096;

/** The most values (strings, numbers, literals, arrays and objects) one JSON text may hold:
    jsonValuesForAny, and one more for every jsonBytesPerValue bytes of text; of them, the most
    arrays and objects: jsonContainersForAny, and one more for every jsonBytesPerContainer bytes.
    JUCE spends some 16 to 50 bytes of memory on a value and 80 to 250 on an array or object, so
    that texts denser than these would take many times the memory of a catalogue of their size.
    A catalogue holds a value for every 30 bytes or so and an array or object for every 100, and
    no file of this system comes near the fixed part. */
constexpr size_t jsonValuesForAny = 65536;
constexpr size_t jsonBytesPerValue = 8;
constexpr size_t jsonContainersForAny = 4096;
constexpr size_t jsonBytesPerContainer = 32;

/** The value of a text that is JSON, void for any other text. It must be strict JSON (RFC 8259)
    in valid UTF-8, an object or an array at the top, within the bounds above, without the escape
    \u0000 or an empty member name (JUCE's strings and Identifiers hold neither). An escaped
    surrogate pair becomes the one character it encodes; a lone escaped surrogate stays the unit
    it is, written as UTF-8 writes a character. An integer of the signed 64-bit range becomes an
    int, or an int64 beyond 32 bits, as juce::JSON::parse has it; any other number the nearest
    double, except that a finite number beyond the largest double becomes the largest. Of two
    members with one name, the later value stays in the earlier place. */
juce::var parseJson (const juce::String& text);

/** The rest of the stream as text, or nothing when it is longer than maxJsonBytes: reading
    stops there. As juce::InputStream::readEntireStreamAsString, it skips a UTF-8 byte-order
    mark and decodes UTF-16 behind a byte-order mark; unlike it, it keeps bytes that are not
    UTF-8 as they came instead of reading them as Windows-1252, so that they are no JSON, and
    gives a NUL, where a juce::String would end, as U+0001, which is no JSON either. */
std::optional<juce::String> readJsonText (juce::InputStream& stream);

/** A data file parsed with parseJson; void when missing, unreadable, longer than maxJsonBytes
    (not read on beyond that) or not JSON. */
juce::var readJsonFile (const juce::File& file);

/** JSON text as juce::JSON::toString writes it (multi-line with CR LF, or on one line),
    but with non-ASCII characters written as themselves in UTF-8 on every JUCE version, and BEL
    as \u0007 instead of JUCE's \a, which is no JSON. */
juce::String toJsonText (const juce::var& value, bool allOnOneLine = false);
} // namespace center
