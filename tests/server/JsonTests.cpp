#include <gtest/gtest.h>

#include "server/Json.h"

using namespace center;

TEST (Json, MultiLineTextKeepsNonAsciiAsUtf8AndEscapesTheRest)
{
    const auto object = makeJsonObject ({ { "name", juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x8e\xb5")) },
                                          { "path", "C:\\Programme\\\"x\"" } });

    EXPECT_EQ (toJsonText (object),
               juce::String (juce::CharPointer_UTF8 ("{\r\n  \"name\": \"Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x8e\xb5\",\r\n"
                                                     "  \"path\": \"C:\\\\Programme\\\\\\\"x\\\"\"\r\n}")));
}

TEST (Json, OneLineTextSeparatesMembersWithCommaAndBlank)
{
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

    const Case cases[] = {
        { parsed, "s", "x" },  { parsed, "n", "42" },   { parsed, "e", "" },
        { parsed, "nul", "" }, { parsed, "missing", "" }, { parsed, "S", "" },
        { juce::JSON::parse ("[1,2]"), "0", "" }, { juce::var(), "s", "" }, { juce::var ("text"), "s", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        EXPECT_EQ (jsonString (c.object, c.key), c.expected);
    }

    EXPECT_TRUE (isJsonObject (jsonObject (parsed, "o")));
    EXPECT_TRUE (jsonObject (parsed, "arr").isVoid());
    EXPECT_TRUE (jsonObject (parsed, "s").isVoid());
    EXPECT_TRUE (jsonObject (parsed, "missing").isVoid());
}
