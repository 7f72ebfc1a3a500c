// JSON texts of about a given size: a plain catalogue, and shapes that cost a parser the most
// per byte.

#pragma once

#include "server/Json.h"

#include <string>
#include <vector>

namespace center::testing
{
inline std::string catalogueText (size_t size)
{
    std::string text = "{\"products\":[";

    for (int i = 0; text.size() < size; ++i)
    {
        const auto id = "programm-" + std::to_string (i);
        text += (i > 0 ? "," : "") + std::string ("{\"id\":\"") + id + "\",\"name\":\"Programm " + std::to_string (i) +
                "\",\"description\":\"Aufnehmen, schneiden und abmischen – ganz ohne Studio.\",\"releases\":["
                "{\"version\":\"1.0.0\",\"notes\":\"Erste Ausgabe: Aufnahme in Stereo, Schnitt und Export.\","
                "\"archive\":\"" +
                id + "-1.0.0.zip\"}]}";
    }

    return text + "]}";
}

// An array of the piece repeated to about the size.
inline std::string arrayOf (const std::string& piece, size_t size)
{
    std::string text = "[" + piece;
    text.reserve (size + piece.size() + 2);

    while (text.size() < size)
        text += "," + piece;

    return text + "]";
}

inline std::string widestObject()
{
    std::string text = "{";

    for (int i = 0; i < maxJsonMembers; ++i)
        text += (i > 0 ? ",\"k" : "\"k") + std::to_string (i) + "\":0";

    return text + "}";
}

struct JsonShape
{
    const char* what;
    std::string text;
};

// Each as dense as the bounds of Json.h let it be: a value for every jsonBytesPerValue bytes,
// an array or object for every jsonBytesPerContainer, the blanks that fill up the rest
// costing nothing; and, first, texts denser than that, read up to their bound.
inline std::vector<JsonShape> costlyJsonShapes (size_t size)
{
    const auto deep = (size_t) maxJsonDepth - 1;
    const auto gap = [] (size_t used) { return std::string (jsonBytesPerContainer - used, ' '); };
    std::string nestedArrays, nestedObjects, oneWideObject = "{";

    for (size_t i = 0; i < deep; ++i)
    {
        nestedArrays += "[" + gap (1);
        nestedObjects += "{\"a\":" + gap (5);
    }

    nestedArrays += std::string (deep, ']');
    nestedObjects += "0" + std::string (deep, '}');

    for (int i = 0; oneWideObject.size() < size; ++i)
        oneWideObject += (i > 0 ? ",\"k" : "\"k") + std::to_string (i) + "\":0";

    const auto scalar = [] (const std::string& text)
    { return text + std::string (jsonBytesPerValue - 1 - text.size(), ' '); };

    return {
        { "one object of too many members", oneWideObject + "}" },
        { "arrays nested densely", arrayOf (std::string (deep, '[') + std::string (deep, ']'), size) },
        { "empty arrays densely", arrayOf ("[]", size) },
        { "objects of the most members", arrayOf (widestObject(), size) },
        { "arrays nested to the limit", arrayOf (nestedArrays, size) },
        { "objects nested to the limit", arrayOf (nestedObjects, size) },
        { "empty arrays", arrayOf ("[" + gap (3) + "]", size) },
        { "empty objects", arrayOf ("{" + gap (3) + "}", size) },
        { "short strings", arrayOf (scalar ("\"abc\""), size) },
        { "digits", arrayOf (scalar ("1"), size) },
        { "literals", arrayOf (scalar ("null"), size) },
    };
}
} // namespace center::testing
