#include "FileNames.h"

#include <cstring>

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <algorithm>
#include <iterator>
#endif

namespace center
{
bool isReservedDeviceName (const juce::String& name)
{
    // Every one starts with one of these letters; most names end the check here.
    const auto first = juce::CharacterFunctions::toUpperCase (name[0]);

    if (first != 'C' && first != 'P' && first != 'A' && first != 'N' && first != 'L')
        return false;

    // Windows takes these as devices whatever extension follows.
    const auto base = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();

    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL")
        return true;

    // Windows reads the superscript digits ¹ ² ³ (Latin-1's B9, B2, B3) as port numbers too.
    const auto port = base.getLastCharacter();
    const auto isPort = (port >= '1' && port <= '9') || port == 0xb9 || port == 0xb2 || port == 0xb3;

    return base.length() == 4 && (base.startsWith ("COM") || base.startsWith ("LPT")) && isPort;
}

bool isForbiddenInFileName (juce::juce_wchar c)
{
    return c < 0x20 || (c < 0x80 && std::strchr ("<>:\"/\\|?*", static_cast<int> (c)) != nullptr);
}

// Called for every part of every name in an archive. Gathered as bytes: a String measures
// itself anew on every append, which a name of a megabyte turns into minutes.
juce::String safeProgramName (const juce::String& productName)
{
    juce::MemoryOutputStream bytes (productName.getNumBytesAsUTF8() + 1);

    for (auto p = productName.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        bytes.appendUTF8Char (c == 0x7f || isForbiddenInFileName (c) ? (juce::juce_wchar) '_' : c);
    }

    const auto name = bytes.toUTF8().trimCharactersAtEnd (". ");

    if (name.isEmpty() || isReservedDeviceName (name))
        return {};

    return name;
}

#if JUCE_WINDOWS

juce::String foldedName (const juce::String& name)
{
    // Without LCMAP_LINGUISTIC_CASING the mapping follows the file system's casing rules.
    const auto* const wide = name.toWideCharPointer();
    const auto size =
        ::LCMapStringEx (LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide, -1, nullptr, 0, nullptr, nullptr, 0);

    if (size <= 0)
        return name;

    juce::HeapBlock<wchar_t> folded ((size_t) size);

    if (::LCMapStringEx (LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide, -1, folded, size, nullptr, nullptr, 0) != size)
        return name;

    return juce::String (folded.get());
}

#else

namespace
{
    struct Folding
    {
        juce::juce_wchar from, to;
    };

    // Unicode's simple case foldings (status C and S), in order of code point; made at build time
    // from the Unicode data the system ships.
    constexpr Folding foldings[] = {
#include "CaseFolding.inc"
    };

    juce::juce_wchar folded (juce::juce_wchar c)
    {
        const auto found = std::lower_bound (std::begin (foldings), std::end (foldings), c,
                                             [] (const Folding& f, juce::juce_wchar value) { return f.from < value; });

        return found != std::end (foldings) && found->from == c ? found->to : c;
    }
} // namespace

juce::String foldedName (const juce::String& name)
{
    // Gathered as bytes, so that the cost grows with the length and not with its square.
    juce::MemoryOutputStream bytes (name.getNumBytesAsUTF8() + 1);

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
        bytes.appendUTF8Char (folded (p.getAndAdvance()));

    return bytes.toUTF8();
}

#endif
} // namespace center
