// Texts that every way JSON comes in must read as text that is not JSON: what JUCE's parser
// reads more loosely than JSON's grammar, bytes that are not UTF-8, nesting past maxJsonDepth,
// and texts that once slipped past a guard into that parser's recursion or integer overflow.

#pragma once

#include "server/Json.h"

#include <string>
#include <vector>

namespace center::testing
{
// Concatenates the piece the given number of times; zero times or an empty piece gives an empty
// string. For example, repeated ("{\"a\":", 3) yields three unclosed object openings of five bytes
// each, fifteen bytes in all.
inline std::string repeated (const std::string& piece, size_t times)
{
    std::string text;
    // Reserving the final size at once matters for the 100,000-fold pieces below, which would
    // otherwise make the string grow many times.
    text.reserve (piece.size() * times);

    for (size_t i = 0; i < times; ++i)
        text += piece;

    return text;
}

// One case: a description for the test's trace and the exact bytes to feed in.
struct NotJson
{
    const char* what;
    // A std::string rather than a C string, so that cases built with an explicit length keep their
    // embedded NUL bytes; a C string would end at the first one.
    std::string text;
};

// Builds a fresh list on each call, in groups: nesting and inputs that drove a parser into deep
// recursion or integer overflow, what a looser parser would accept, bytes that are not valid
// UTF-8, malformed numbers and literals, misplaced punctuation, content after the value, and texts
// whose top level is not an array or object.
inline std::vector<NotJson> textsThatAreNotJson()
{
    // Taken from maxJsonDepth so that the first two cases follow the bound: with a bound of 3, the
    // first case would be four opening and four closing brackets, one level past what must be
    // read.
    const auto depth = (size_t) maxJsonDepth;

    // Cases whose bytes include NUL are built with std::string (text, length), counting every
    // byte: the NUL-after-the-array case is eleven bytes, three before the NUL and seven after it.
    // Adjacent literals are split right after a hex escape so that the letter or digit that
    // follows is not read as part of the escape.
    return {
        { "nested one past the limit", std::string (depth + 1, '[') + std::string (depth + 1, ']') },
        { "an object nested one past the limit", repeated ("{\"a\":", depth + 1) + "1" + std::string (depth + 1, '}') },
        { "100,000 open brackets", std::string (100000, '[') },
        { "100,000 open objects", repeated ("{\"a\":", 100000) },
        { "a minus before each closing bracket, 301 deep", "[" + repeated ("-],[", 300) + std::string (301, ']') },
        { "a minus before each closing bracket, 50,001 deep",
          "[" + repeated ("-],[", 50000) + std::string (50001, ']') },
        { "a minus before a quote, then deep", "[-\"," + std::string (100000, '[') },
        { "a minus before a comma, then the largest integer", R"({"size":[-,9223372036854775807]})" },
        { "a minus before a quote, then a long integer", R"([-"99999999999999999999])" },
        { "a number with two exponents", "[0e12345e99999999999]" },
        { "bytes around digits that are not UTF-8",
          "[" + std::string ("\xb0\xb2") + std::string (17, '\xb0') + "1\xb0\xb0[[" },

        { "a string in single quotes", "['a']" },
        { "a name in single quotes", "{'a':1}" },
        { "a bare name", "{a:1}" },
        { "the escape \\a", R"(["\a"])" },
        { "the escape \\'", R"(["\'"])" },
        { "the escape \\x", R"(["\x41"])" },
        { "a \\u escape of three digits", R"(["\u123"])" },
        { "the escape \\u0000, where JUCE's strings end", R"(["a\u0000b"])" },
        { "a raw tab in a string", "[\"a\tb\"]" },
        { "a raw line end in a string", "[\"a\nb\"]" },
        { "a raw control character in a string", "[\"\x01\"]" },
        { "a raw unit separator in a name", "{\"\x1f\":1}" },
        { "an empty name, which JUCE refuses", R"({"":1})" },

        { "a lone continuation byte", "[\"\x80\"]" },
        { "continuation bytes after the array", "[]\x80\x80" },
        { "a lead byte without its continuation", "[\"\xc3\"]" },
        { "a lead byte before a quote", "[\"\xe2\x82\"]" },
        { "an overlong slash", "[\"\xc0\xaf\"]" },
        { "an overlong three-byte slash", "[\"\xe0\x80\xaf\"]" },
        { "an encoded surrogate", "[\"\xed\xa0\x80\"]" },
        { "a code point beyond U+10FFFF", "[\"\xf4\x90\x80\x80\"]" },
        { "the byte FF", "[\"\xff\"]" },
        { "a Latin-1 umlaut", "[\"Gr\xfc\xdf"
                              "e\"]" },
        { "a no-break space as a blank", "[1,\xc2\xa0"
                                         "2]" },
        { "a vertical tab as a blank", "[\v1]" },
        { "a form feed as a blank", "[1\f]" },
        { "a byte-order mark inside the text", "[\xef\xbb\xbf]" },

        { "a leading zero", "[01]" },
        { "a leading zero after a minus", "[-01]" },
        { "many leading zeros", "[00000000000000000000001]" },
        { "a minus and a blank", "[- 1]" },
        { "a minus and a line end", "[-\n1]" },
        { "a minus alone", "[-]" },
        { "a plus sign", "[+1]" },
        { "a point without a fraction", "[1.]" },
        { "a fraction without an integer", "[.5]" },
        { "an exponent without digits", "[1e]" },
        { "an exponent of a sign alone", "[1e+]" },
        { "a point before the exponent", "[1.e5]" },
        { "a hexadecimal number", "[0x10]" },
        { "a number followed by a letter", "[99999999999999999999x]" },
        { "NaN", "[NaN]" },
        { "minus infinity", "[-Infinity]" },
        { "a literal cut short", "[tru]" },
        { "a literal in capitals", "[True]" },
        { "a literal run on", "[nullx]" },

        { "a trailing comma in an array", "[1,]" },
        { "a trailing comma in an object", R"({"a":1,})" },
        { "a comma before the first element", "[,1]" },
        { "two commas", "[1,,2]" },
        { "no comma", "[1 2]" },
        { "no colon", R"({"a" 1})" },
        { "a colon without a value", R"({"a":})" },
        { "a member without a value", R"({"a"})" },
        { "a number as a name", "{1:2}" },
        { "an array closed by a brace", "[}" },
        { "an object closed by a bracket", "{]" },
        { "an array left open", "[1" },
        { "a string left open", "[\"a" },
        { "a comment", "[1 /* x */]" },

        { "text after the array", "[] x" },
        { "a NUL after the array", std::string ("[1]\0garbage", 11) },
        { "a NUL in a string", std::string ("[\"a\0b\"]", 7) },
        { "a NUL as a blank", std::string ("[1,\0 2]", 7) },
        { "a NUL after the array in UTF-16", std::string ("\xff\xfe[\0"
                                                          "1\0]\0\0\0x\0",
                                                          12) },
        { "a second object", "{}{}" },
        { "a closing bracket too many", "[]]" },
        { "a number after the array", "[1]2" },

        { "a string alone", "\"text\"" },
        { "a number alone", "42" },
        { "null alone", "null" },
        { "nothing", "" },
        { "blanks alone", " \r\n\t" },
        { "a web page", "<html>" },
    };
}
} // namespace center::testing
