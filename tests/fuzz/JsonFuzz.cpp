// Differential fuzzing of the JSON guard against JUCE's parser: for any bytes, parseJson must
// neither crash nor trip a sanitizer; whatever strictJsonText lets through, juce::JSON::parse
// must read as the object or array it is; and what toJsonText writes of it must pass again.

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

int sizeOf (const juce::var& value)
{
    return value.isArray() ? value.size() : value.getDynamicObject()->getProperties().size();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The bytes as they are, as readJsonText keeps them.
    const auto* bytes = reinterpret_cast<const char*> (data);
    const auto text = size == 0 ? juce::String()
                                : juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + size));

    const auto strict = center::strictJsonText (text);
    const auto parsed = center::parseJson (text);

    if (! strict.has_value())
    {
        require (parsed.isVoid());
        return 0;
    }

    const auto opening = strict->trimStart()[0];
    require (isKind (parsed, opening));

    for (const auto oneLine : { false, true })
    {
        const auto written = center::toJsonText (parsed, oneLine);
        const auto again = center::parseJson (written);
        require (isKind (again, opening) && sizeOf (again) == sizeOf (parsed));
    }

    return 0;
}
