#include "FileNames.h"

namespace center
{
bool isReservedDeviceName (const juce::String& name)
{
    // Windows takes these as devices whatever extension follows.
    const auto base = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();

    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL")
        return true;

    return base.length() == 4 && (base.startsWith ("COM") || base.startsWith ("LPT")) &&
           base.getLastCharacter() >= '1' && base.getLastCharacter() <= '9';
}

bool isForbiddenInFileName (juce::juce_wchar c)
{
    return c < 0x20 || juce::String ("<>:\"/\\|?*").containsChar (c);
}

juce::String safeProgramName (const juce::String& productName)
{
    juce::String name;

    for (auto p = productName.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const auto forbidden = c == 0x7f || isForbiddenInFileName (c);
        name << (forbidden ? juce::String ("_") : juce::String::charToString (c));
    }

    name = name.trimCharactersAtEnd (". ");

    if (name.isEmpty() || isReservedDeviceName (name))
        return {};

    return name;
}

} // namespace center
