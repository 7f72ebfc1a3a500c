// Zip archives made by the tests themselves: files, folders, symbolic links and the Unix file
// modes that archivers on Unix record; and archives written byte by byte, with names and
// fields that no well-behaved archiver writes.

#pragma once

#include <juce_core/juce_core.h>

#include <string>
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

/** An entry as its bytes lie in the archive. */
struct RawEntry
{
    std::string name; // the name's bytes, as stored
    std::string content {};
    juce::uint32 unixMode = 0;   // 0: made on MS-DOS, no modes; 0120777 with the target as content: a link
    bool utf8Flag = false;       // general purpose flag bit 11: the name is UTF-8
    bool deflated = false;       // packed with deflate, else stored
    bool dataDescriptor = false; // sizes and CRC after the data (flag bit 3), zero in the local header
    int sharesDataOf = -1;       // not -1: no data of its own, the directory points at that entry's
};

namespace detail
{
    inline void putUInt16 (std::string& out, juce::uint32 value)
    {
        out += static_cast<char> (value & 0xff);
        out += static_cast<char> ((value >> 8) & 0xff);
    }

    inline void putUInt32 (std::string& out, juce::uint32 value)
    {
        putUInt16 (out, value & 0xffff);
        putUInt16 (out, value >> 16);
    }

    inline juce::uint32 crc32 (const std::string& bytes)
    {
        juce::uint32 crc = 0xffffffff;

        for (const auto byte : bytes)
        {
            crc ^= static_cast<juce::uint8> (byte);

            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xedb88320u : 0u);
        }

        return ~crc;
    }
} // namespace detail

/** The content packed with raw deflate, as zip archives hold it. */
inline std::string deflate (const std::string& content)
{
    juce::MemoryOutputStream packed;

    {
        juce::GZIPCompressorOutputStream compressor (packed, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
        compressor.write (content.data(), content.size());
    }

    return std::string (static_cast<const char*> (packed.getData()), packed.getDataSize());
}

/** The bytes of a zip archive of the entries, in this order. */
inline std::string zipBytes (const std::vector<RawEntry>& entries)
{
    using detail::putUInt16;
    using detail::putUInt32;

    struct Data
    {
        juce::uint32 offset, crc, packedSize, size, method, flags;
    };

    std::string body, directory;
    std::vector<Data> written;

    for (const auto& entry : entries)
    {
        const auto nameLength = static_cast<juce::uint32> (entry.name.size());
        auto flags = (entry.utf8Flag ? 1u << 11 : 0u) | (entry.dataDescriptor ? 1u << 3 : 0u);

        if (entry.sharesDataOf >= 0)
        {
            const auto shared = written[static_cast<size_t> (entry.sharesDataOf)];
            flags = shared.flags;
            written.push_back (shared);
        }
        else
        {
            const auto packed = entry.deflated ? deflate (entry.content) : entry.content;
            const Data data { static_cast<juce::uint32> (body.size()),
                              detail::crc32 (entry.content),
                              static_cast<juce::uint32> (packed.size()),
                              static_cast<juce::uint32> (entry.content.size()),
                              entry.deflated ? 8u : 0u,
                              flags };
            written.push_back (data);

            // Local header: version needed, flags, method, time, date, crc, sizes, name.
            putUInt32 (body, 0x04034b50);
            putUInt16 (body, 20);
            putUInt16 (body, flags);
            putUInt16 (body, data.method);
            putUInt32 (body, 0x58210000);
            putUInt32 (body, entry.dataDescriptor ? 0 : data.crc);
            putUInt32 (body, entry.dataDescriptor ? 0 : data.packedSize);
            putUInt32 (body, entry.dataDescriptor ? 0 : data.size);
            putUInt16 (body, nameLength);
            putUInt16 (body, 0);
            body += entry.name + packed;

            if (entry.dataDescriptor)
            {
                putUInt32 (body, 0x08074b50);
                putUInt32 (body, data.crc);
                putUInt32 (body, data.packedSize);
                putUInt32 (body, data.size);
            }
        }

        const auto& data = written.back();
        putUInt32 (directory, 0x02014b50);
        putUInt16 (directory, entry.unixMode != 0 ? 0x031e : 0x0014); // made by: Unix or MS-DOS
        putUInt16 (directory, 20);
        putUInt16 (directory, flags);
        putUInt16 (directory, data.method);
        putUInt32 (directory, 0x58210000);
        putUInt32 (directory, data.crc);
        putUInt32 (directory, data.packedSize);
        putUInt32 (directory, data.size);
        putUInt16 (directory, nameLength);
        putUInt16 (directory, 0); // extra field
        putUInt16 (directory, 0); // comment
        putUInt16 (directory, 0); // disk
        putUInt16 (directory, 0); // internal attributes
        putUInt32 (directory, entry.unixMode << 16);
        putUInt32 (directory, data.offset);
        directory += entry.name;
    }

    std::string end;
    putUInt32 (end, 0x06054b50);
    putUInt16 (end, 0);
    putUInt16 (end, 0);
    putUInt16 (end, static_cast<juce::uint32> (entries.size()));
    putUInt16 (end, static_cast<juce::uint32> (entries.size()));
    putUInt32 (end, static_cast<juce::uint32> (directory.size()));
    putUInt32 (end, static_cast<juce::uint32> (body.size()));
    putUInt16 (end, 0);

    return body + directory + end;
}

/** Writes the bytes as the archive `zip`. */
inline juce::File writeArchive (const juce::File& zip, const std::string& bytes)
{
    zip.getParentDirectory().createDirectory();
    zip.replaceWithData (bytes.data(), bytes.size());
    return zip;
}
} // namespace center::testing
