#include "Json.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace center
{
namespace
{
    juce::var member (const juce::var& object, const char* key)
    {
        if (! isJsonObject (object))
            return {};

        const auto& properties = object.getDynamicObject()->getProperties();
        const juce::Identifier name (key);

        return properties.contains (name) ? properties[name] : juce::var();
    }

    int hexValue (juce::String::CharPointerType p)
    {
        int value = 0;

        for (int i = 0; i < 4; ++i)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
        }

        return value;
    }

    // JUCE 7 writes every character outside ASCII as \uXXXX (a surrogate pair above the BMP).
    // Turning those escapes back gives the UTF-8 text that JUCE 8 writes; an escaped backslash
    // is copied whole so that its neighbour is never mistaken for an escape.
    juce::String unescapeNonAscii (const juce::String& text)
    {
        if (! text.contains ("\\u"))
            return text;

        juce::String result;
        result.preallocateBytes (text.getNumBytesAsUTF8());

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (c != '\\')
            {
                result += juce::String::charToString (c);
                continue;
            }

            const auto next = *p;

            if (next == 'u')
            {
                auto digits = p + 1;
                auto unit = hexValue (digits);

                if (unit >= 0x80 && ! (unit >= 0xdc00 && unit <= 0xdfff))
                {
                    auto after = digits + 4;
                    auto codePoint = (juce::juce_wchar) unit;

                    if (unit >= 0xd800 && unit <= 0xdbff)
                    {
                        const auto low = (after[0] == '\\' && after[1] == 'u') ? hexValue (after + 2) : -1;

                        if (low < 0xdc00 || low > 0xdfff)
                        {
                            result += "\\";
                            continue;
                        }

                        codePoint = (juce::juce_wchar) (0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00));
                        after += 6;
                    }

                    result += juce::String::charToString (codePoint);
                    p = after;
                    continue;
                }
            }

            result += "\\";

            if (! p.isEmpty())
                result += juce::String::charToString (p.getAndAdvance());
        }

        return result;
    }

    // JUCE 7 accumulates the integer part of a number in an int64 without an overflow check. When it
    // is too big for one and nothing follows it that makes the number a double anyway, ".0" is
    // appended, which sends the number down JUCE's floating-point path instead. Works on the UTF-8
    // bytes: every byte of JSON's syntax is ASCII, and no byte of a multi-byte character is.
    juce::String guardLongIntegers (const juce::String& text)
    {
        const std::string_view in (text.toRawUTF8(), text.getNumBytesAsUTF8());
        const std::string_view largest ("9223372036854775807");

        std::string out;
        out.reserve (in.size());
        auto inString = false;
        auto pastIntegerPart = false; // inside a number, after its integer part
        auto changed = false;

        for (size_t i = 0; i < in.size();)
        {
            const auto c = in[i];

            if (inString)
            {
                inString = c != '"';
                const auto length = c == '\\' ? std::min<size_t> (2, in.size() - i) : 1;
                out.append (in.substr (i, length));
                i += length;
            }
            else if (c >= '0' && c <= '9' && ! pastIntegerPart)
            {
                auto end = i;

                while (end < in.size() && in[end] >= '0' && in[end] <= '9')
                    ++end;

                out.append (in.substr (i, end - i));

                auto significant = in.substr (i, end - i);
                significant.remove_prefix (std::min (significant.find_first_not_of ('0'), significant.size()));

                const auto tooBig = significant.size() > largest.size() ||
                                    (significant.size() == largest.size() && significant > largest);
                const auto next = end < in.size() ? in[end] : '\0';

                if (tooBig && next != '.' && next != 'e' && next != 'E')
                {
                    out.append (".0");
                    changed = true;
                }

                pastIntegerPart = true;
                i = end;
            }
            else
            {
                inString = c == '"';
                pastIntegerPart = pastIntegerPart &&
                                  ((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-');
                out.push_back (c);
                ++i;
            }
        }

        return changed ? juce::String::fromUTF8 (out.data(), (int) out.size()) : text;
    }
} // namespace

juce::var parseJson (const juce::String& text)
{
    return juce::JSON::parse (guardLongIntegers (text));
}

bool isJsonObject (const juce::var& value)
{
    return value.getDynamicObject() != nullptr && ! value.isArray();
}

juce::String jsonString (const juce::var& object, const char* key)
{
    const auto value = member (object, key);
    return value.isVoid() || value.isUndefined() ? juce::String() : value.toString();
}

juce::var jsonObject (const juce::var& object, const char* key)
{
    const auto value = member (object, key);
    return isJsonObject (value) ? value : juce::var();
}

juce::var makeJsonObject (std::initializer_list<std::pair<const char*, juce::var>> pairs)
{
    auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());

    for (const auto& [name, value] : pairs)
        object->setProperty (name, value);

    return juce::var (object.get());
}

juce::String toJsonText (const juce::var& value, bool allOnOneLine)
{
    return unescapeNonAscii (juce::JSON::toString (value, allOnOneLine));
}
} // namespace center
