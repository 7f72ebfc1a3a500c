/*
 * Checks the Json helpers: toJsonText in its multi-line and one-line forms, the jsonString and
 * jsonObject readers, and parseJson. parseJson must keep integers that fit in 64 bits as integers,
 * read every other number as the nearest finite double, refuse nesting beyond maxJsonDepth, refuse
 * anything but strict JSON of an object or array, and join escaped surrogate pairs into one
 * character. A round-trip test requires that whatever toJsonText writes parses back unchanged. The
 * JsonCost tests compare the time and, on glibc, the memory of parsing costly shapes against a
 * plain catalogue of the same size, and the writing time of text with one non-ASCII character
 * against pure ASCII.
 */
#include <gtest/gtest.h>

#include "server/Json.h"
#include "support/JsonShapes.h"
#include "support/NotJson.h"
#include "support/Timing.h"

#include <algorithm>
#include <limits>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace center;

TEST (Json, MultiLineTextKeepsNonAsciiAsUtf8AndEscapesTheRest)
{
    const auto object = makeJsonObject (
        { { "name", juce::String (juce::CharPointer_UTF8 ("Grüße 🎵")) }, { "path", "C:\\Programme\\\"x\"" } });

    // Multi-line text uses CRLF and two-space indent; non-ASCII stays raw UTF-8 while backslashes
    // and quotes are escaped.
    EXPECT_EQ (toJsonText (object),
               juce::String (juce::CharPointer_UTF8 ("{\r\n  \"name\": \"Grüße 🎵\",\r\n"
                                                     "  \"path\": \"C:\\\\Programme\\\\\\\"x\\\"\"\r\n}")));
}

TEST (Json, OneLineTextSeparatesMembersWithCommaAndBlank)
{
    // One-line text puts ", " between members and ": " after names; blanks inside values are kept,
    // and an empty object is "{}".
    EXPECT_EQ (toJsonText (makeJsonObject ({ { "email", "a@b.de" }, { "password", " pw " } }), true),
               "{\"email\": \"a@b.de\", \"password\": \" pw \"}");
    EXPECT_EQ (toJsonText (makeJsonObject(), true), "{}");
}

TEST (Json, AnEscapedBackslashBeforeULetterStaysAsItIs)
{
    EXPECT_EQ (toJsonText (juce::var ("\\u00fc"), true), "\"\\\\u00fc\"");
}

TEST (Json, ReadingMembers)
{
    const auto parsed = juce::JSON::parse (R"({"s":"x","n":42,"e":"","o":{"a":1},"arr":[1],"nul":null})");

    struct Case
    {
        juce::var object;
        const char* key;
        juce::String expected;
    };

    // jsonString gives "" for null, missing or differently cased names and for input that is no
    // object; a number comes back as its text, 42 as "42".
    const Case cases[] = {
        { parsed, "s", "x" },
        { parsed, "n", "42" },
        { parsed, "e", "" },
        { parsed, "nul", "" },
        { parsed, "missing", "" },
        { parsed, "S", "" },
        { juce::JSON::parse ("[1,2]"), "0", "" },
        { juce::var(), "s", "" },
        { juce::var ("text"), "s", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        EXPECT_EQ (jsonString (c.object, c.key), c.expected);
    }

    // jsonObject returns a value only when the member is an object; an array, a string or a
    // missing member give void.
    EXPECT_TRUE (isJsonObject (jsonObject (parsed, "o")));
    EXPECT_TRUE (jsonObject (parsed, "arr").isVoid());
    EXPECT_TRUE (jsonObject (parsed, "s").isVoid());
    EXPECT_TRUE (jsonObject (parsed, "missing").isVoid());
}

// Each of these made JUCE 7's number reader overflow a signed integer, or drop digits that count.
TEST (Json, ParseJsonReadsNumbersJuceCannotHoldAsTheNearestFiniteDouble)
{
    const auto largest = std::numeric_limits<double>::max();
    const auto longFraction = "[1." + std::string (5000, '5') + "]";
    const auto longInteger = "[" + std::string (100000, '9') + "]";
    // Forty zeros after the point then 1 is 1e-41; times 1e45 gives 10000.
    const auto manyZeros = "[0." + std::string (40, '0') + "1e45]";

    struct Case
    {
        std::string text;
        juce::var expected;
    };

    // Integers within int64 stay integers; anything beyond that range or with a fraction becomes a
    // double, overflowing exponents clamp to plus or minus the largest double, underflow becomes
    // 0, and -0 reads as integer 0.
    const Case cases[] = {
        { "[9223372036854775807]", (juce::int64) 9223372036854775807LL },
        { "[-9223372036854775807]", (juce::int64) -9223372036854775807LL },
        { "[2147483648]", (juce::int64) 2147483648LL },
        { "[42]", 42 },
        { "[-0]", 0 },
        { "[123456789012]", (juce::int64) 123456789012LL },
        { "[0.1]", 0.1 },
        { "[9223372036854775806]", (juce::int64) 9223372036854775806LL },
        { "[9223372036854775807.5]", 9223372036854775807.5 },
        { "[9223372036854775808.5]", 9223372036854775808.5 },
        { "[92233720368547758070]", 92233720368547758070.0 },
        { "[9223372036854775808]", 9223372036854775808.0 },
        { "[-9223372036854775808]", -9223372036854775808.0 },
        { "[-18446744073709551616]", -18446744073709551616.0 },
        { "[12345678901234567890.5]", 12345678901234567890.5 },
        { "[123456789012345678901234567890e-20]", 1234567890.1234567890 },
        { "[1.99999999999999999999999]", 2.0 },
        { "[1e99999999999999999999]", largest },
        { "[1e9999999999]", largest },
        { "[-1E+9999999999]", -largest },
        { "[1e-9999999999]", 0.0 },
        { "[0e9999999999]", 0.0 },
        { "[2.5E+000000000000000000000000000002]", 250.0 },
        { "[99999999999999999999e-10]", 9999999999.9999999999 },
        { manyZeros, 10000.0 },
        { longFraction, 1.5555555555555556 },
        { longInteger, largest },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substr (0, 60));
        const auto parsed = parseJson (c.text);
        ASSERT_TRUE (parsed.isArray());
        // Both the kind, integer or double, and the value must match.
        EXPECT_EQ (parsed[0].isDouble(), c.expected.isDouble());
        EXPECT_EQ ((double) parsed[0], (double) c.expected);
    }
}

TEST (Json, ParseJsonTakesNestingUpToItsLimitAndNothingDeeper)
{
    // depth opening brackets, then inside, then depth closing brackets.
    const auto nested = [] (int depth, const std::string& inside = {})
    { return std::string ((size_t) depth, '[') + inside + std::string ((size_t) depth, ']'); };

    // maxJsonDepth arrays are taken and one more refused; an enclosing object counts as a level,
    // so inside it only maxJsonDepth - 1 arrays fit.
    EXPECT_TRUE (parseJson (nested (maxJsonDepth)).isArray());
    EXPECT_TRUE (parseJson (nested (maxJsonDepth + 1)).isVoid());
    EXPECT_TRUE (parseJson ("{\"a\":" + nested (maxJsonDepth) + "}").isVoid());
    EXPECT_TRUE (isJsonObject (parseJson ("{\"a\":" + nested (maxJsonDepth - 1) + "}")));

    // Brackets inside strings are text, also behind an escaped quote; a single quote ends nothing.
    const std::string deepText (100000, '[');
    EXPECT_TRUE (parseJson (nested (2, "\"" + deepText + "\"")).isArray());
    EXPECT_TRUE (parseJson (nested (2, "\"\\\"" + deepText + "\"")).isArray());
    // The lone apostrophe opens no string, so the outer array plus maxJsonDepth nested ones make
    // maxJsonDepth + 1 levels and are refused.
    EXPECT_TRUE (parseJson ("[\"'\", " + nested (maxJsonDepth) + "]").isVoid());

    // Closing brackets on their own do not make room for deeper ones.
    EXPECT_TRUE (parseJson (std::string (1000, ']') + nested (maxJsonDepth + 1)).isVoid());
}

TEST (Json, ParseJsonLeavesStringsAndEverythingElseAlone)
{
    const auto text = juce::String (juce::CharPointer_UTF8 (
        R"({"s":"99999999999999999999 \"12345678901234567890\" \\","n":[1,-2,3.5e2],"u":"\u00fc )"
        "ä"
        R"("})"));
    const auto parsed = parseJson (text);

    // Digits, escaped quotes and a trailing backslash inside a string keep their text.
    EXPECT_EQ (jsonString (parsed, "s"), R"(99999999999999999999 "12345678901234567890" \)");
    // Apart from strings and numbers the result matches JUCE's own parser.
    EXPECT_EQ (juce::JSON::toString (parsed, true), juce::JSON::toString (juce::JSON::parse (text), true));
}

// The bytes of each text reach parseJson as readJsonText reads them from a reply or a file.
TEST (Json, ParseJsonTakesNothingButStrictJsonOfAnObjectOrAnArray)
{
    for (const auto& c : center::testing::textsThatAreNotJson())
    {
        SCOPED_TRACE (c.what);
        juce::MemoryInputStream stream (c.text.data(), c.text.size(), false);
        const auto text = readJsonText (stream);
        // readJsonText accepts every such text; only parseJson refuses it.
        ASSERT_TRUE (text.has_value());
        EXPECT_TRUE (parseJson (*text).isVoid());
    }
}

TEST (Json, ParseJsonTakesEveryFormOfStrictJson)
{
    struct Case
    {
        const char* text;
        const char* written; // as toJsonText writes the parsed value on one line
    };

    const Case cases[] = {
        { " \t\r\n[ \t\r\n1 \t\r\n, \t\r\n{ \"a\" \t:\r\n null } ] \n", R"([1, {"a": null}])" },
        { R"(["\"\\\/\b\f\n\r\t\u0041\u00fc\uD83C\uDFB5\u0007"])", R"(["\"\\/\b\f\n\r\tAü🎵\u0007"])" },
        { "[\"\x7f Grüße \xef\xbf\xbf \xf4\x8f\xbf\xbf\"]", "[\"\\u007f Grüße \xef\xbf\xbf \xf4\x8f\xbf\xbf\"]" },
        { R"(["\ud800", "\udc00x"])", R"(["\ud800", "\udc00x"])" },
        { "[0, -0, 0.5, -1.5e-3, 1E+2, 2e0, 6.25E-00002, -0.0]", "[0, 0, 0.5, -0.0015, 100.0, 2.0, 0.0625, -0.0]" },
        { R"({"a":{"b":[[],{}]},"ü":[true,false,null],"a":2})", R"({"a": 2, "ü": [true, false, null]})" },
        { "{}", "{}" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (toJsonText (parseJson (juce::String::fromUTF8 (c.text)), true), juce::String::fromUTF8 (c.written));
    }
}

// Whatever this system writes it must read again: every character as a value and as a name,
// in both forms toJsonText writes.
TEST (Json, WhatToJsonTextWritesIsReadBackAsItWas)
{
    juce::String everyKind;

    // Every code point from 1 to 255, then chosen ones: BMP edges, the highest code point and lone
    // surrogates.
    for (juce::juce_wchar c = 1; c < 0x100; ++c)
        everyKind += juce::String::charToString (c);

    for (const auto c : { 0x20ac, 0xd7ff, 0xe000, 0xfffd, 0xffff, 0x1f3b5, 0x10ffff, 0xdfff, 0xd800 })
        everyKind += juce::String::charToString ((juce::juce_wchar) c);

    auto object =
        makeJsonObject ({ { "value", everyKind }, { "list", juce::Array<juce::var> { everyKind, 1.5, -7 } } });
    // The same text also serves as a member name, with an upper-cased value so name and value
    // differ.
    object.getDynamicObject()->setProperty (juce::Identifier (everyKind), everyKind.toUpperCase());

    for (const auto oneLine : { false, true })
    {
        SCOPED_TRACE (oneLine ? "one line" : "multi-line");
        const auto text = toJsonText (object, oneLine);
        const auto parsed = parseJson (text);

        ASSERT_TRUE (isJsonObject (parsed));
        EXPECT_EQ (jsonString (parsed, "value"), everyKind);
        EXPECT_EQ (parsed["list"][0].toString(), everyKind);
        EXPECT_EQ (parsed[juce::Identifier (everyKind)].toString(), everyKind.toUpperCase());
        // Writing the parsed value again yields the very same text.
        EXPECT_EQ (toJsonText (parsed, oneLine), text);
        EXPECT_TRUE (text.contains ("\\u0007"));
        EXPECT_FALSE (text.contains ("\\a"));
    }
}

namespace
{
std::string bytesOf (const juce::String& text)
{
    // Raw UTF-8 bytes, so the cases can compare exact byte sequences.
    return std::string (text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace

// Servers that escape non-ASCII text write a character beyond U+FFFF as a surrogate pair.
TEST (Json, AnEscapedSurrogatePairIsTheOneCharacterItEncodesInValuesAndNames)
{
    struct Case
    {
        const char* escaped;
        std::string bytes;
    };

    // A valid pair becomes one 4-byte UTF-8 character; a lone surrogate, a pair split by A, or a
    // pair in wrong order each keep every surrogate as its own 3-byte encoding.
    const Case cases[] = {
        { R"(Spiel \ud83c\udfae)", "Spiel \xf0\x9f\x8e\xae" },
        { R"(j\u00fcrgen\uD83D\uDE00@example.de)", "j\xc3\xbcrgen\xf0\x9f\x98\x80@example.de" },
        { R"(\udbff\udfff\ud800\udc00)", "\xf4\x8f\xbf\xbf\xf0\x90\x80\x80" },
        { R"(\ud83c)", "\xed\xa0\xbc" },
        { R"(\ud83c\u0041\udfae)", "\xed\xa0\xbc"
                                   "A\xed\xbe\xae" },
        { R"(\udfae\ud83c)", "\xed\xbe\xae\xed\xa0\xbc" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.escaped);
        // The escaped text is used both as the member name and as a string inside an array value.
        const auto parsed = parseJson ("{\"" + juce::String (c.escaped) + "\": [\"" + c.escaped + "\"]}");
        ASSERT_TRUE (isJsonObject (parsed));

        const auto& members = parsed.getDynamicObject()->getProperties();
        ASSERT_EQ (members.size(), 1);
        EXPECT_EQ (bytesOf (members.getName (0).toString()), c.bytes);
        EXPECT_EQ (bytesOf (members.getValueAt (0)[0].toString()), c.bytes);
    }
}

// A finite number never becomes an infinity, one that a double holds never zero.
TEST (Json, ParseJsonReadsEveryNumberAsTheNearestFiniteDouble)
{
    const auto largest = std::numeric_limits<double>::max();
    const auto smallest = std::numeric_limits<double>::denorm_min();

    struct Case
    {
        std::string text;
        double expected;
    };

    // Subnormals stay exact; 2.5e-324 rounds up to the smallest subnormal while 2.4e-324, below
    // half of it, becomes 0; 1.8e308 clamps to the largest double, and ten million zeros cancel
    // against the exponent to give 1.0.
    const Case cases[] = {
        { "0e400", 0.0 },
        { "0.0000000000000001e320", 1e304 },
        { "1e-310", 1e-310 },
        { "-1e-310", -1e-310 },
        { "4.9e-324", smallest },
        { "2.5e-324", smallest },
        { "2.4e-324", 0.0 },
        { "1e-400", 0.0 },
        { "0.00000059252530471616165", 0.00000059252530471616165 },
        { "1.7976931348623157e308", largest },
        { "1.8e308", largest },
        { "-1e400", -largest },
        { "1" + std::string (10000005, '0') + "e-10000005", 1.0 },
        { "0." + std::string (10000000, '0') + "1e10000001", 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substr (0, 40));
        const auto parsed = parseJson ("[" + c.text + "]");
        ASSERT_TRUE (parsed.isArray());
        EXPECT_TRUE (parsed[0].isDouble());
        EXPECT_EQ ((double) parsed[0], c.expected);
    }
}

namespace
{
// The bytes the allocator hands out, where it tells them.
double allocatedBytes()
{
#if defined(__GLIBC__)
    // glibc's in-use bytes in the heap arenas plus those in separately mapped blocks; other
    // systems report 0, which turns the memory checks off.
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd);
#else
    return 0;
#endif
}

struct ParseCost
{
    double seconds, bytesKept;
};

ParseCost parseCostOf (const std::string& bytes)
{
    const auto text = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    // Memory is measured while parsed still holds the result, so the difference counts the parsed
    // value itself.
    const auto before = allocatedBytes();
    const auto parsed = parseJson (text);
    const auto kept = allocatedBytes() - before;
    // Time is the best of repeated parses of the same text.
    return { center::testing::bestSecondsOf ([&] { parseJson (text); }), kept };
}
} // namespace

// Against a plain catalogue of the same size, with room for a shared machine; a cost that
// grows faster than the text is many times over it at this size.
TEST (JsonCost, NoTextTakesMuchMoreTimeOrMemoryThanACatalogueOfItsSize)
{
    const size_t size = 2 * 1024 * 1024;
    const auto catalogue = parseCostOf (center::testing::catalogueText (size));
    // Memory is compared only when the catalogue's kept bytes exceed its 2 MiB size, that is, when
    // the allocator reports anything.
    const auto measuresMemory = catalogue.bytesKept > (double) size;

    for (const auto& shape : center::testing::costlyJsonShapes (size))
    {
        SCOPED_TRACE (shape.what);
        const auto cost = parseCostOf (shape.text);
        // Each shape may take under 8 times the catalogue's time and 6 times its memory.
        EXPECT_LT (cost.seconds / catalogue.seconds, 8.0);

        if (measuresMemory)
        {
            EXPECT_LT (cost.bytesKept / catalogue.bytesKept, 6.0);
        }
    }
}

TEST (JsonCost, TextWithOneNonAsciiCharacterIsWrittenAsFastAsAscii)
{
    const std::string ascii (1024 * 1024, 'a');
    const auto plain = juce::String (ascii);
    // The same megabyte of 'a' followed by one ä written as UTF-8.
    const auto oneUmlaut = juce::String::fromUTF8 ((ascii + "\xc3\xa4").data());

    const auto ratio = center::testing::bestSecondsOf ([&] { toJsonText (plain); }) /
                       center::testing::bestSecondsOf ([&] { toJsonText (oneUmlaut); });
    // Above 0.125 means the text with the umlaut takes under 8 times as long to write.
    EXPECT_GT (ratio, 0.125);
}
