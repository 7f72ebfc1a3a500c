// The one check of a program archive before it is unpacked: its central directory read byte by
// byte, so that the framework's zip reader only ever sees an archive whose every entry lands
// inside the folder it is unpacked to.

#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace center
{
struct CheckedEntry
{
    juce::String name; // as the framework reads it; a trailing separator makes a folder
    bool isFolder = false;
    juce::uint32 externalAttributes = 0;
    juce::int64 size = 0; // unpacked, as the directory records it
    juce::uint32 crc = 0; // of the unpacked bytes, as the directory records it
};

/** The archive's entries in archive order, or nothing when the archive cannot be placed safely:
    it is malformed or empty, an entry is a link, is encrypted or packed in a way that cannot be
    read, its data is not where the directory says or shares bytes with another entry's, or its
    name is not valid UTF-8, not a relative path of names that Windows holds as they stand, longer
    than a Windows path can be, or lands where another entry does in any letter case. Time and
    memory grow with the size of the directory, not with the depth of the names in it. */
std::optional<std::vector<CheckedEntry>> checkArchive (const juce::File& zip);
} // namespace center
