#include "Json.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

    // The value of the four hex digits at `start`, or -1.
    int hexUnit (std::string_view text, size_t start)
    {
        auto unit = 0;

        for (auto i = start; i < start + 4; ++i)
        {
            const auto digit =
                i < text.size()
                    ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[i])
                    : -1;

            if (digit < 0)
                return -1;

            unit = unit * 16 + digit;
        }

        return unit;
    }

    // As JUCE writes a character in UTF-8, a lone surrogate too.
    void appendUtf8 (std::string& out, juce::juce_wchar c)
    {
        if (c < 0x80)
        {
            out += (char) c;
            return;
        }

        char bytes[4];
        juce::CharPointer_UTF8 end (bytes);
        end.write (c);
        out.append (bytes, end.getAddress());
    }

    // JUCE 7 writes every character outside ASCII as \uXXXX (a surrogate pair above the BMP), and
    // BEL as \a, which JSON does not have. Turning the former back gives the UTF-8 text that JUCE 8
    // writes, the latter becomes \u0007; an escaped backslash is copied whole so that its
    // neighbour is never mistaken for an escape. The text is built as bytes, as a juce::String
    // would look for its own end on every character appended.
    juce::String rewriteJuceEscapes (const juce::String& text)
    {
        if (! text.contains ("\\u") && ! text.contains ("\\a"))
            return text;

        const std::string_view in (text.toRawUTF8());
        std::string result;
        result.reserve (in.size());

        for (size_t pos = 0; pos < in.size();)
        {
            if (in[pos] != '\\')
            {
                result += in[pos++];
                continue;
            }

            const auto next = pos + 1 < in.size() ? in[pos + 1] : '\0';

            if (next == 'a')
            {
                result += "\\u0007";
                pos += 2;
                continue;
            }

            if (const auto unit = next == 'u' ? hexUnit (in, pos + 2) : -1;
                unit >= 0x80 && ! (unit >= 0xdc00 && unit <= 0xdfff))
            {
                auto after = pos + 6;
                auto codePoint = (juce::juce_wchar) unit;

                if (unit >= 0xd800 && unit <= 0xdbff)
                {
                    const auto low = in.substr (after, 2) == "\\u" ? hexUnit (in, after + 2) : -1;

                    // A lone surrogate stays escaped.
                    if (low < 0xdc00 || low > 0xdfff)
                    {
                        result += in[pos++];
                        continue;
                    }

                    codePoint = (juce::juce_wchar) (0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00));
                    after += 6;
                }

                appendUtf8 (result, codePoint);
                pos = after;
                continue;
            }

            result.append (in.substr (pos, 2));
            pos += 2;
        }

        return juce::String::fromUTF8 (result.data(), (int) result.size());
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

    // A number's value where a double holds it, correctly rounded: from_chars reads any number of
    // digits and any exponent, and neither rounds a subnormal to zero nor reads the locale. Past
    // the largest double it gives none, and the largest is the nearest a finite number may get;
    // below the smallest it gives none either, and zero is the nearest.
    double doubleOf (std::string_view number, std::string_view integer, std::string_view fraction, juce::int64 exponent)
    {
        auto value = 0.0;

        if (std::from_chars (number.data(), number.data() + number.size(), value).ec == std::errc())
            return value;

        // Out of range, so a digit other than zero is there: its place tells which way.
        const auto firstFractionDigit = (juce::int64) fraction.find_first_not_of ('0');
        const auto magnitude =
            integer != "0" ? exponent + (juce::int64) integer.size() - 1 : exponent - firstFractionDigit - 1;
        const auto negative = number[0] == '-';

        if (magnitude < 0)
            return negative ? -0.0 : 0.0;

        return negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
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

    // Reads a text by JSON's own grammar (RFC 8259) in one pass without recursion and builds its
    // value on the way: an object or an array at the top, in valid UTF-8, within the bounds of
    // Json.h. JUCE 7's own parser joins no surrogate pair, reads numbers to about twelve digits
    // and none below 1e-308, and searches all earlier members for each new one, that its
    // NamedValueSet finds them; so it is not used. The objects still are JUCE's, so the bounds
    // keep their searches short.
    class JsonReader
    {
    public:
        explicit JsonReader (const juce::String& textToRead)
            : in (textToRead.toRawUTF8())
            , maxValues (jsonValuesForAny + in.size() / jsonBytesPerValue)
            , maxContainers (jsonContainersForAny + in.size() / jsonBytesPerContainer)
        {
            open.reserve ((size_t) maxJsonDepth);
        }

        juce::var read()
        {
            skipBlanks();

            // JUCE's parser took nothing else as a whole text, and nothing of this system is.
            if (! at ('{') && ! at ('['))
                return {};

            for (skipBlanks(); pos < in.size(); skipBlanks())
                if (! step())
                    return {};

            return expect == Expect::end ? result : juce::var();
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

        // An array or object still open, and the name of the member whose value comes next.
        struct Open
        {
            juce::var container;
            juce::Identifier name;
        };

        bool at (char c) const { return pos < in.size() && in[pos] == c; }

        bool inObject() const { return open.back().container.getDynamicObject() != nullptr; }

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
                        return openContainer (c);
                    expect = Expect::commaOrClose;
                    return scalar (c);
                case Expect::nameOrClose:
                    if (c == '}')
                        return close (c);
                    [[fallthrough]];
                case Expect::name:
                    expect = Expect::colon;
                    return c == '"' && name();
                case Expect::colon:
                    if (c != ':')
                        return false;
                    expect = Expect::value;
                    ++pos;
                    return true;
                case Expect::commaOrClose:
                    if (c != ',')
                        return close (c);
                    expect = inObject() ? Expect::name : Expect::value;
                    ++pos;
                    return true;
                case Expect::end:
                    break;
            }

            return false;
        }

        bool openContainer (char c)
        {
            if (open.size() == (size_t) maxJsonDepth || ++containers > maxContainers)
                return false;

            if (c == '{')
                open.push_back ({ juce::var (new juce::DynamicObject()), {} });
            else
                open.push_back ({ juce::var (juce::Array<juce::var>()), {} });

            expect = c == '{' ? Expect::nameOrClose : Expect::valueOrClose;
            ++pos;
            return true;
        }

        bool close (char c)
        {
            if (c != (inObject() ? '}' : ']'))
                return false;

            auto closed = std::move (open.back().container);
            open.pop_back();

            // An array grows by half again as it fills; a finished one keeps no room to spare.
            if (auto* array = closed.getArray())
                array->minimiseStorageOverheads();

            expect = open.empty() ? Expect::end : Expect::commaOrClose;
            ++pos;
            return add (std::move (closed));
        }

        // A member whose name came before takes the later value in the earlier place, as
        // juce::JSON::parse has it.
        bool add (juce::var value)
        {
            if (++values > maxValues)
                return false;

            if (open.empty())
            {
                result = std::move (value);
                return true;
            }

            auto& top = open.back();

            if (auto* object = top.container.getDynamicObject())
            {
                auto& members = object->getProperties();
                members.set (top.name, std::move (value));
                return members.size() <= maxJsonMembers;
            }

            top.container.getArray()->add (std::move (value));
            return true;
        }

        bool scalar (char c)
        {
            switch (c)
            {
                case '"':
                    return string() && add (juce::String::fromUTF8 (text.data(), (int) text.size()));
                case 't':
                    return word ("true") && add (true);
                case 'f':
                    return word ("false") && add (false);
                case 'n':
                    return word ("null") && add ({});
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

        // JUCE refuses an empty name. Each different name is made an Identifier once, as those
        // are kept in a sorted pool that every new one is inserted into.
        bool name()
        {
            if (! string() || text.empty())
                return false;

            auto known = names.find (text);

            if (known == names.end())
            {
                if (names.size() == maxJsonNames)
                    return false;

                known = names.emplace (text, juce::Identifier (juce::String::fromUTF8 (text.data(), (int) text.size())))
                            .first;
            }

            open.back().name = known->second;
            return true;
        }

        // The string at pos, its escapes turned into the characters they stand for, into `text`.
        bool string()
        {
            text.clear();
            auto runStart = ++pos;

            while (pos < in.size())
            {
                const auto c = (unsigned char) in[pos];

                if (c == '"' || c == '\\')
                {
                    text.append (in.substr (runStart, pos - runStart));

                    if (c == '"')
                    {
                        ++pos;
                        return true;
                    }

                    if (! escape())
                        return false;

                    runStart = pos;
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

        // A high surrogate followed by a low one is the one character they encode; a lone
        // surrogate stays the unit it is, as JUCE writes it. JUCE's strings end at the character
        // of a \u0000, so that escape is no text for it.
        bool escape()
        {
            const auto c = pos + 1 < in.size() ? in[pos + 1] : '\0';

            if (c != 'u')
            {
                const auto* escapes = "\"\\/bfnrt";
                const auto* meanings = "\"\\/\b\f\n\r\t";
                const auto index = std::string_view (escapes).find (c);

                if (c == '\0' || index == std::string_view::npos)
                    return false;

                text += meanings[index];
                pos += 2;
                return true;
            }

            auto unit = hexUnit (in, pos + 2);

            if (unit <= 0)
                return false;

            pos += 6;

            if (unit >= 0xd800 && unit <= 0xdbff && at ('\\') && pos + 1 < in.size() && in[pos + 1] == 'u')
            {
                const auto low = hexUnit (in, pos + 2);

                if (low >= 0xdc00 && low <= 0xdfff)
                {
                    unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
                    pos += 6;
                }
            }

            appendUtf8 (text, (juce::juce_wchar) unit);
            return true;
        }

        // No leading zero, no point or exponent without digits. An integer of the signed 64-bit
        // range is an int where that holds it, as juce::JSON::parse has it; every other number is
        // a double.
        bool number()
        {
            const auto start = pos;

            if (at ('-'))
                ++pos;

            const auto integer = digitsFrom (in, pos);

            if (integer.empty() || (integer.size() > 1 && integer[0] == '0'))
                return false;

            pos += integer.size();
            std::string_view fraction;

            if (at ('.'))
            {
                fraction = digitsFrom (in, pos + 1);

                if (fraction.empty())
                    return false;

                pos += 1 + fraction.size();
            }

            const auto isInteger = fraction.empty() && ! at ('e') && ! at ('E');
            juce::int64 exponent = 0;

            if (at ('e') || at ('E'))
            {
                auto digits = pos + 1;

                if (digits < in.size() && (in[digits] == '+' || in[digits] == '-'))
                    ++digits;

                const auto exponentDigits = digitsFrom (in, digits);

                if (exponentDigits.empty())
                    return false;

                // Only the side of zero a number falls off matters here; this keeps sums in range.
                for (const auto d : exponentDigits)
                    exponent = std::min<juce::int64> (exponent * 10 + (d - '0'), 1000000000000LL);

                if (in[digits - 1] == '-')
                    exponent = -exponent;

                pos = digits + exponentDigits.size();
            }

            const auto whole = in.substr (start, pos - start);
            const std::string_view largest ("9223372036854775807");

            if (isInteger &&
                (integer.size() < largest.size() || (integer.size() == largest.size() && integer <= largest)))
            {
                juce::int64 magnitude = 0;

                for (const auto d : integer)
                    magnitude = magnitude * 10 + (d - '0');

                const auto value = whole[0] == '-' ? -magnitude : magnitude;
                return (magnitude >> 31) != 0 ? add (value) : add ((int) value);
            }

            return add (doubleOf (whole, integer, fraction, exponent));
        }

        // All of the text, as a juce::String holds no NUL; its own count of bytes ends at the
        // first byte that is not UTF-8.
        const std::string_view in;
        const size_t maxValues, maxContainers;
        size_t pos = 0;
        Expect expect = Expect::value;
        std::vector<Open> open;
        size_t values = 0, containers = 0;
        std::unordered_map<std::string, juce::Identifier> names;
        std::string text; // the last string read
        juce::var result;
    };
} // namespace

juce::var parseJson (const juce::String& text)
{
    return JsonReader (text).read();
}

std::optional<juce::String> readJsonText (juce::InputStream& stream)
{
    juce::MemoryBlock block;

    {
        juce::MemoryOutputStream text (block, false);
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
    }

    auto* bytes = static_cast<char*> (block.getData());
    const auto size = block.getSize();
    const auto bigEndian = size >= 2 && juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes);

    // A juce::String ends at a NUL, which would leave the rest of the text unseen; U+0001 stands
    // in for it, as like NUL it is JSON nowhere but as an escape.
    if (bigEndian || (size >= 2 && juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
    {
        for (size_t i = 2; i + 1 < size; i += 2)
            if (bytes[i] == 0 && bytes[i + 1] == 0)
                bytes[bigEndian ? i + 1 : i] = 1;

        return juce::String::createStringFromData (bytes, (int) size);
    }

    std::replace (bytes, bytes + size, '\0', '\1');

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
