// Zip archives made by the tests themselves: files, folders, symbolic links and the Unix file
// modes that archivers on Unix record.

#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace center::testing
{
struct ArchiveEntry
{
    juce::String path; // a trailing "/" makes a folder entry
    juce::String content {};
    juce::uint32 unixMode = 0;  // e.g. 0100755; 0 leaves the entry as JUCE writes it (no mode)
    juce::String linkTarget {}; // not empty: the entry is a symbolic link to this path
    juce::File file {};         // not empty: the entry holds this file's bytes, e.g. a built program
};

namespace detail
{
    inline juce::uint32 readUInt32 (const char* p)
    {
        return juce::ByteOrder::littleEndianInt (p);
    }

    inline int readUInt16 (const char* p)
    {
        return juce::ByteOrder::littleEndianShort (p);
    }

    // JUCE's builder writes every regular entry as made on MS-DOS, without modes. An archiver
    // on Unix names Unix as its system and keeps st_mode in the upper half of the attributes.
    inline void setUnixModes (juce::MemoryBlock& zip, const std::vector<ArchiveEntry>& entries)
    {
        auto* data = static_cast<char*> (zip.getData());
        const auto size = zip.getSize();
        const auto* end = data + size - 22;

        if (size < 22 || readUInt32 (end) != 0x06054b50)
            return;

        auto offset = static_cast<size_t> (readUInt32 (end + 16));

        for (const auto& entry : entries)
        {
            auto* header = data + offset;

            if (entry.unixMode != 0)
            {
                header[5] = 3;
                const auto attributes = entry.unixMode << 16;
                header[38] = 0;
                header[39] = 0;
                header[40] = static_cast<char> ((attributes >> 16) & 0xff);
                header[41] = static_cast<char> ((attributes >> 24) & 0xff);
            }

            offset += static_cast<size_t> (46 + readUInt16 (header + 28) + readUInt16 (header + 30) +
                                           readUInt16 (header + 32));
        }
    }
} // namespace detail

/** Writes the entries, in this order, into a zip archive at `zip`. */
inline juce::File makeArchive (const juce::File& zip, const std::vector<ArchiveEntry>& entries)
{
    const auto links = zip.getSiblingFile (zip.getFileNameWithoutExtension() + "-links");
    juce::ZipFile::Builder builder;
    int linkCount = 0;

    for (const auto& entry : entries)
    {
        if (entry.linkTarget.isNotEmpty())
        {
            // The builder stores a link when the file it is given is one.
            const auto link = links.getChildFile (juce::String (linkCount++));
            links.createDirectory();
            juce::File::createSymbolicLink (link, entry.linkTarget, true);
            builder.addFile (link, 0, entry.path);
        }
        else if (entry.file != juce::File())
        {
            builder.addFile (entry.file, 6, entry.path);
        }
        else
        {
            builder.addEntry (
                new juce::MemoryInputStream (entry.content.toRawUTF8(), entry.content.getNumBytesAsUTF8(), true), 6,
                entry.path, juce::Time::getCurrentTime());
        }
    }

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    links.deleteRecursively();

    auto block = out.getMemoryBlock();
    detail::setUnixModes (block, entries);

    zip.getParentDirectory().createDirectory();
    zip.replaceWithData (block.getData(), block.getSize());
    return zip;
}
} // namespace center::testing
