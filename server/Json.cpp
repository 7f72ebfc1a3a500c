#include "Json.h"

#include <algorithm>
#include <optional>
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

    // JUCE 7 writes every character outside ASCII as \uXXXX (a surrogate pair above the BMP), and
    // BEL as \a, which JSON does not have. Turning the former back gives the UTF-8 text that JUCE 8
    // writes, the latter becomes \u0007; an escaped backslash is copied whole so that its
    // neighbour is never mistaken for an escape.
    juce::String rewriteJuceEscapes (const juce::String& text)
    {
        if (! text.contains ("\\u") && ! text.contains ("\\a"))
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

            if (next == 'a')
            {
                result += "\\u0007";
                ++p;
                continue;
            }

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

    constexpr size_t readPieceSize = 16384;

    bool isDigit (char c)
    {
        return c >= '0' && c <= '9';
    }

    std::string_view digitsFrom (std::string_view text, size_t start)
    {
        auto end = start;

        while (end < text.size() && isDigit (text[end]))
            ++end;

        return text.substr (start, end - start);
    }

    std::string_view withoutLeadingZeros (std::string_view digits)
    {
        digits.remove_prefix (std::min (digits.find_first_not_of ('0'), digits.size()));
        return digits;
    }

    // One number as JSON writes it, without its sign (JUCE reads the sign apart).
    struct NumberText
    {
        std::string_view whole, integer, fraction, exponent;
        bool negativeExponent = false;
    };

    NumberText numberAt (std::string_view text, size_t start)
    {
        NumberText number;
        number.integer = digitsFrom (text, start);
        auto end = start + number.integer.size();

        if (end < text.size() && text[end] == '.')
        {
            number.fraction = digitsFrom (text, end + 1);
            end += 1 + number.fraction.size();
        }

        if (end < text.size() && (text[end] == 'e' || text[end] == 'E'))
        {
            auto digits = end + 1;

            if (digits < text.size() && (text[digits] == '+' || text[digits] == '-'))
                ++digits;

            // An "e" without digits is not part of the number, for JUCE as here.
            if (const auto exponent = digitsFrom (text, digits); ! exponent.empty())
            {
                number.negativeExponent = text[digits - 1] == '-';
                number.exponent = exponent;
                end = digits + exponent.size();
            }
        }

        number.whole = text.substr (start, end - start);
        return number;
    }

    // JUCE 7 accumulates a number's integer digits in an int64 and its exponent digits in an int,
    // both without an overflow check, before it even looks at what follows them. Those are the
    // numbers to rewrite, and long ones, whose digits its reader would drop beyond the 18th.
    bool juceCannotHold (const NumberText& number)
    {
        const std::string_view largest ("9223372036854775807");
        const auto integer = withoutLeadingZeros (number.integer);

        if (integer.size() > largest.size() || (integer.size() == largest.size() && integer > largest))
            return true;

        const auto isDouble = number.whole.size() > number.integer.size();
        return isDouble && (withoutLeadingZeros (number.exponent).size() > 4 || number.whole.size() > 32);
    }

    // The same value in the form "d.ddd" + "e" + exponent, with at most 20 significant digits
    // (JUCE reads 18) and an exponent of at most three digits (past the range of a double JUCE
    // makes it infinity or zero anyway). A plain integer becomes a double, as it never fitted.
    std::string safeNumber (const NumberText& number)
    {
        std::string digits (number.integer);
        digits.append (number.fraction);

        const auto first = digits.find_first_not_of ('0');

        if (first == std::string::npos)
            return "0.0";

        auto significant = std::string_view (digits).substr (first, 20);
        significant = significant.substr (0, significant.find_last_not_of ('0') + 1);

        // Seven digits are far beyond any exponent that matters and keep the sum in range.
        const auto exponentDigits = withoutLeadingZeros (number.exponent);
        juce::int64 exponent = exponentDigits.size() > 7 ? 10000000 : 0;

        if (exponentDigits.size() <= 7)
            for (const auto c : exponentDigits)
                exponent = exponent * 10 + (c - '0');

        if (number.negativeExponent)
            exponent = -exponent;

        exponent += (juce::int64) number.integer.size() - (juce::int64) first - 1;
        exponent = std::clamp<juce::int64> (exponent, -999, 999);

        std::string text (significant.substr (0, 1));
        text += '.';
        text += significant.size() > 1 ? significant.substr (1) : std::string_view ("0");
        text += 'e';
        text += std::to_string (exponent);
        return text;
    }

    // The text as JUCE 7's parser may safely see it: every number it cannot hold rewritten, or
    // nothing when brackets nest deeper than maxJsonDepth, as its parser recurses once per level.
    // Strings are followed as that parser follows them (both quote characters, a backslash
    // taking the next character), so no bracket inside one counts and none outside is missed.
    // Works on the UTF-8 bytes: every byte of JSON's syntax is ASCII, and no byte of a
    // multi-byte character is.
    std::optional<juce::String> guarded (const juce::String& text)
    {
        const std::string_view in (text.toRawUTF8(), text.getNumBytesAsUTF8());

        std::string out;
        out.reserve (in.size());
        char quote = 0; // the quote character of the string we are in, or 0
        auto depth = 0;
        auto changed = false;

        for (size_t i = 0; i < in.size();)
        {
            const auto c = in[i];

            if (quote != 0)
            {
                quote = c == quote ? 0 : quote;
                const auto length = c == '\\' ? std::min<size_t> (2, in.size() - i) : 1;
                out.append (in.substr (i, length));
                i += length;
            }
            else if (isDigit (c))
            {
                const auto number = numberAt (in, i);

                if (juceCannotHold (number))
                {
                    out.append (safeNumber (number));
                    changed = true;
                }
                else
                {
                    out.append (number.whole);
                }

                i += number.whole.size();
            }
            else
            {
                if (c == '[' || c == '{')
                {
                    if (++depth > maxJsonDepth)
                        return std::nullopt;
                }
                else if ((c == ']' || c == '}') && depth > 0)
                {
                    --depth;
                }

                quote = (c == '"' || c == '\'') ? c : 0;
                out.push_back (c);
                ++i;
            }
        }

        return changed ? juce::String::fromUTF8 (out.data(), (int) out.size()) : text;
    }
} // namespace

juce::var parseJson (const juce::String& text)
{
    const auto safe = guarded (text);
    return safe ? juce::JSON::parse (*safe) : juce::var();
}

std::optional<juce::String> readJsonText (juce::InputStream& stream)
{
    juce::MemoryOutputStream text;
    char piece[readPieceSize];

    for (;;)
    {
        const auto n = stream.read (piece, (int) sizeof (piece));

        if (n <= 0)
            break;

        if (text.getDataSize() + (size_t) n > maxJsonBytes)
            return std::nullopt;

        text.write (piece, (size_t) n);
    }

    return text.toString();
}

juce::var readJsonFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    juce::FileInputStream in (file);
    const auto text = in.openedOk() ? readJsonText (in) : std::nullopt;
    return text ? parseJson (*text) : juce::var();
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
    return rewriteJuceEscapes (juce::JSON::toString (value, allOnOneLine));
}
} // namespace center
