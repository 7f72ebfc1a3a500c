// Fuzzing of the JSON reader: for any bytes, parseJson must neither crash nor trip a sanitizer;
// whatever it takes must be the object or array the text opens with; and what toJsonText writes
// of it must read again as the same value, written the same way.

#include "server/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}

bool isKind (const juce::var& value, juce::juce_wchar opening)
{
    return opening == '[' ? value.isArray() : center::isJsonObject (value);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The bytes as readJsonText keeps them.
    juce::MemoryInputStream stream (data, size, false);
    const auto text = center::readJsonText (stream);
    require (text.has_value());

    const auto parsed = center::parseJson (*text);

    if (parsed.isVoid())
        return 0;

    const auto opening = text->trimStart()[0];
    require (isKind (parsed, opening));

    for (const auto oneLine : { false, true })
    {
        const auto written = center::toJsonText (parsed, oneLine);
        const auto again = center::parseJson (written);
        require (isKind (again, opening) && center::toJsonText (again, oneLine) == written);
    }

    return 0;
}
