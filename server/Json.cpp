#include "Json.h"

#include <algorithm>
#include <bitset>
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

    // The length of the UTF-8 sequence that starts at `at` (RFC 3629: no overlong form, no
    // surrogate, nothing beyond U+10FFFF), or 0 when the bytes there are no such sequence.
    size_t utf8SequenceLength (std::string_view text, size_t at)
    {
        const auto byte = [&] (size_t i) { return i < text.size() ? (unsigned char) text[i] : 0u; };
        const auto lead = byte (at);
        size_t length = 0;
        auto low = 0x80u, high = 0xbfu; // the range of the byte after the lead byte

        if (lead >= 0xc2 && lead <= 0xdf)
        {
            length = 2;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            length = 3;
            low = lead == 0xe0 ? 0xa0u : low;
            high = lead == 0xed ? 0x9fu : high;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            length = 4;
            low = lead == 0xf0 ? 0x90u : low;
            high = lead == 0xf4 ? 0x8fu : high;
        }
        else
        {
            return 0;
        }

        if (byte (at + 1) < low || byte (at + 1) > high)
            return 0;

        for (size_t i = 2; i < length; ++i)
            if (byte (at + i) < 0x80 || byte (at + i) > 0xbf)
                return 0;

        return length;
    }

    // Reads a text by JSON's own grammar (RFC 8259) in one pass without recursion, and gives it as
    // JUCE 7's parser may see it: strict JSON of an object or an array in valid UTF-8, nested no
    // deeper than maxJsonDepth, with every number that parser cannot hold rewritten as one it
    // can. That parser takes every such text as this grammar reads it; whatever it would read
    // more loosely never reaches it, so no difference between the two opens a way past this.
    class StrictJsonReader
    {
    public:
        explicit StrictJsonReader (const juce::String& textToRead)
            : text (textToRead)
            , in (textToRead.toRawUTF8())
        {
        }

        std::optional<juce::String> read()
        {
            skipBlanks();

            // JUCE's parser takes nothing else as a whole text.
            if (! at ('{') && ! at ('['))
                return std::nullopt;

            for (skipBlanks(); pos < in.size(); skipBlanks())
                if (! step())
                    return std::nullopt;

            if (expect != Expect::end)
                return std::nullopt;

            if (! rewritten)
                return text;

            out.append (in.substr (copied));
            return juce::String (juce::CharPointer_UTF8 (out.data()), juce::CharPointer_UTF8 (out.data() + out.size()));
        }

    private:
        enum class Expect
        {
            value,
            valueOrClose,
            name,
            nameOrClose,
            colon,
            commaOrClose,
            end
        };

        bool at (char c) const { return pos < in.size() && in[pos] == c; }

        void skipBlanks()
        {
            while (at (' ') || at ('\t') || at ('\n') || at ('\r'))
                ++pos;
        }

        bool step()
        {
            const auto c = in[pos];

            switch (expect)
            {
                case Expect::valueOrClose:
                    if (c == ']')
                        return close (c);
                    [[fallthrough]];
                case Expect::value:
                    if (c == '[' || c == '{')
                        return open (c);
                    expect = Expect::commaOrClose;
                    return scalar (c);
                case Expect::nameOrClose:
                    if (c == '}')
                        return close (c);
                    [[fallthrough]];
                case Expect::name:
                    expect = Expect::colon;
                    return c == '"' && string (true);
                case Expect::colon:
                    if (c != ':')
                        return false;
                    expect = Expect::value;
                    ++pos;
                    return true;
                case Expect::commaOrClose:
                    if (c != ',')
                        return close (c);
                    expect = inObject[(size_t) depth - 1] ? Expect::name : Expect::value;
                    ++pos;
                    return true;
                case Expect::end:
                    break;
            }

            return false;
        }

        // JUCE's parser recurses once per level.
        bool open (char c)
        {
            if (depth == maxJsonDepth)
                return false;

            inObject[(size_t) depth++] = c == '{';
            expect = c == '{' ? Expect::nameOrClose : Expect::valueOrClose;
            ++pos;
            return true;
        }

        bool close (char c)
        {
            if (c != (inObject[(size_t) depth - 1] ? '}' : ']'))
                return false;

            expect = --depth == 0 ? Expect::end : Expect::commaOrClose;
            ++pos;
            return true;
        }

        bool scalar (char c)
        {
            switch (c)
            {
                case '"':
                    return string (false);
                case 't':
                    return word ("true");
                case 'f':
                    return word ("false");
                case 'n':
                    return word ("null");
                default:
                    return number();
            }
        }

        bool word (std::string_view w)
        {
            if (in.substr (pos, w.size()) != w)
                return false;

            pos += w.size();
            return true;
        }

        // JUCE's parser refuses an empty member name.
        bool string (bool isName)
        {
            const auto start = ++pos;

            while (pos < in.size())
            {
                const auto c = (unsigned char) in[pos];

                if (c == '"')
                {
                    ++pos;
                    return ! isName || pos > start + 1;
                }

                if (c == '\\')
                {
                    if (! escape())
                        return false;
                }
                else if (c < 0x20)
                {
                    return false;
                }
                else if (c < 0x80)
                {
                    ++pos;
                }
                else
                {
                    const auto length = utf8SequenceLength (in, pos);

                    if (length == 0)
                        return false;

                    pos += length;
                }
            }

            return false;
        }

        // JUCE's parser takes the character of a \u0000 for the end of the text and fails.
        bool escape()
        {
            const auto c = pos + 1 < in.size() ? in[pos + 1] : '\0';

            if (c != 'u')
            {
                pos += 2;
                return c != '\0' && std::string_view ("\"\\/bfnrt").find (c) != std::string_view::npos;
            }

            auto unit = 0;

            for (size_t i = pos + 2; i < pos + 6; ++i)
            {
                const auto digit =
                    i < in.size()
                        ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) in[i])
                        : -1;

                if (digit < 0)
                    return false;

                unit = unit * 16 + digit;
            }

            pos += 6;
            return unit != 0;
        }

        // No leading zero, no point or exponent without digits. A number JUCE cannot hold goes to
        // the output rewritten; its sign stays in front as it was.
        bool number()
        {
            if (at ('-'))
                ++pos;

            const auto start = pos;
            NumberText number;
            number.integer = digitsFrom (in, pos);

            if (number.integer.empty() || (number.integer.size() > 1 && number.integer[0] == '0'))
                return false;

            pos += number.integer.size();

            if (at ('.'))
            {
                number.fraction = digitsFrom (in, pos + 1);

                if (number.fraction.empty())
                    return false;

                pos += 1 + number.fraction.size();
            }

            if (at ('e') || at ('E'))
            {
                auto digits = pos + 1;

                if (digits < in.size() && (in[digits] == '+' || in[digits] == '-'))
                    ++digits;

                number.exponent = digitsFrom (in, digits);
                number.negativeExponent = in[digits - 1] == '-';

                if (number.exponent.empty())
                    return false;

                pos = digits + number.exponent.size();
            }

            number.whole = in.substr (start, pos - start);

            if (juceCannotHold (number))
            {
                out.append (in.substr (copied, start - copied));
                out.append (safeNumber (number));
                copied = pos;
                rewritten = true;
            }

            return true;
        }

        const juce::String& text;
        const std::string_view in; // up to the first NUL, as JUCE's parser reads it
        size_t pos = 0;
        Expect expect = Expect::value;
        std::bitset<maxJsonDepth> inObject; // the kind of each open container
        int depth = 0;

        std::string out; // the text up to `copied` with numbers rewritten, once there is one
        size_t copied = 0;
        bool rewritten = false;
    };
} // namespace

std::optional<juce::String> strictJsonText (const juce::String& text)
{
    return StrictJsonReader (text).read();
}

juce::var parseJson (const juce::String& text)
{
    const auto strict = strictJsonText (text);
    return strict ? juce::JSON::parse (*strict) : juce::var();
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

    const auto* bytes = static_cast<const char*> (text.getData());
    const auto size = text.getDataSize();

    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes) ||
                      juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
        return text.toString();

    const size_t start = size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes) ? 3 : 0;

    if (start == size)
        return juce::String();

    return juce::String (juce::CharPointer_UTF8 (bytes + start), juce::CharPointer_UTF8 (bytes + size));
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
