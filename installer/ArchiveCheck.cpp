#include "ArchiveCheck.h"

#include "platform/FileNames.h"

#include <algorithm>
#include <map>
#include <string>

namespace center
{
namespace
{
    constexpr juce::uint32 endSignature = 0x06054b50;
    constexpr juce::uint32 headerSignature = 0x02014b50;
    constexpr juce::uint32 localSignature = 0x04034b50;
    constexpr juce::int64 endSize = 22, headerSize = 46, localSize = 30, longestComment = 0xffff;

    juce::uint32 read16 (const std::string& bytes, juce::int64 at)
    {
        const auto* p = reinterpret_cast<const juce::uint8*> (bytes.data()) + at;
        return static_cast<juce::uint32> (p[0] | (p[1] << 8));
    }

    juce::uint32 read32 (const std::string& bytes, juce::int64 at)
    {
        return read16 (bytes, at) | (read16 (bytes, at + 2) << 16);
    }

    // `total` is the stream's length, asked once: a file stream asks the system every time.
    std::optional<std::string> readAt (juce::InputStream& in, juce::int64 total, juce::int64 offset, juce::int64 size)
    {
        if (offset < 0 || size < 0 || offset + size > total || ! in.setPosition (offset))
            return {};

        std::string bytes (static_cast<size_t> (size), '\0');

        // Read in pieces: a read takes an int.
        for (size_t done = 0; done < bytes.size();)
        {
            const auto piece = static_cast<int> (std::min<size_t> (bytes.size() - done, 1 << 20));

            if (in.read (bytes.data() + done, piece) != piece)
                return {};

            done += static_cast<size_t> (piece);
        }

        return bytes;
    }

    // Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no sequence cut
    // short; and no control character, since a zero byte would cut the name short unseen.
    bool isPlainUtf8Name (const std::string& bytes)
    {
        for (size_t i = 0; i < bytes.size();)
        {
            const auto lead = static_cast<juce::uint8> (bytes[i]);

            if (lead < 0x20 || lead == 0x7f)
                return false;

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            size_t length = 0;
            juce::uint32 code = 0, lowest = 0;

            if ((lead & 0xe0) == 0xc0)
                length = 2, code = lead & 0x1fu, lowest = 0x80;
            else if ((lead & 0xf0) == 0xe0)
                length = 3, code = lead & 0x0fu, lowest = 0x800;
            else if ((lead & 0xf8) == 0xf0)
                length = 4, code = lead & 0x07u, lowest = 0x10000;
            else
                return false;

            if (bytes.size() - i < length)
                return false;

            for (size_t k = 1; k < length; ++k)
            {
                const auto next = static_cast<juce::uint8> (bytes[i + k]);

                if ((next & 0xc0) != 0x80)
                    return false;

                code = (code << 6) | (next & 0x3fu);
            }

            if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;

            i += length;
        }

        return true;
    }

    // Where the entries land, in any letter case: each path once, and never a file where
    // another path needs a folder. The paths make a tree of folded names, so that each part of a
    // name is folded and looked up once, however deep it lies.
    class Landing
    {
    public:
        bool add (const juce::StringArray& parts, bool isFolder)
        {
            size_t place = 0;

            for (int i = 0; i < parts.size(); ++i)
            {
                const auto last = i == parts.size() - 1;
                const auto isFile = last && ! isFolder;
                const auto found = children.try_emplace ({ place, foldedName (parts[i]) }, places.size());

                if (found.second)
                    places.push_back ({ isFile, false });

                place = found.first->second;

                if (places[place].isFile != isFile || (last && places[place].named))
                    return false;

                places[place].named = places[place].named || last;
            }

            return true;
        }

    private:
        struct Place
        {
            bool isFile = false;
            bool named = false; // an entry of its own, not only a folder on another's path
        };

        std::vector<Place> places { Place {} }; // the first is the folder unpacked into
        // Ordered rather than hashed: names made to collide cannot make it slow.
        std::map<std::pair<size_t, juce::String>, size_t> children; // a place and a folded name in it
    };

    // A relative path whose every part is a name Windows holds as it stands (the rule that makes
    // program folder names), with "\" taken as a separator as the framework does on Windows.
    // A leading "~" would name a home folder to the framework. Windows measures a path in UTF-16
    // units, at most MAX_PATH (260) with its closing zero: a longer relative path fits into no
    // path there, whatever folder it is unpacked into.
    std::optional<juce::StringArray> pathParts (const juce::String& name, bool& isFolder)
    {
        constexpr size_t longestPath = 259;
        auto path = name.replaceCharacter ('\\', '/');
        isFolder = path.endsWithChar ('/');

        if (isFolder)
            path = path.dropLastCharacters (1);

        if (path.isEmpty() || path.startsWithChar ('~') ||
            juce::CharPointer_UTF16::getBytesRequiredFor (path.getCharPointer()) / 2 > longestPath)
            return {};

        const auto parts = juce::StringArray::fromTokens (path, "/", "");

        for (const auto& part : parts)
            if (part.isEmpty() || safeProgramName (part) != part)
                return {};

        return parts;
    }

    // The end record is the last signature in the tail, as the framework finds it by searching
    // back from the end, and as other readers do, which allow bytes after the record and its
    // comment (archivers that write to a pipe pad it to a block). The framework searches in
    // steps of the record's size and takes the first signature within a step: no other may lie
    // that close before it.
    std::optional<juce::int64> findEndRecord (const std::string& tail)
    {
        const auto size = static_cast<juce::int64> (tail.size());

        for (auto at = size - 4; at >= 0; --at)
        {
            if (read32 (tail, at) != endSignature)
                continue;

            if (at + endSize > size || at + endSize + read16 (tail, at + 20) > size)
                return {};

            for (auto other = std::max<juce::int64> (0, at - endSize + 1); other < at; ++other)
                if (read32 (tail, other) == endSignature)
                    return {};

            return at;
        }

        return {};
    }
} // namespace

std::optional<std::vector<CheckedEntry>> checkArchive (const juce::File& zip)
{
    juce::FileInputStream file (zip);

    if (file.failedToOpen())
        return {};

    // The local headers mostly lie in the order of the directory: those of small entries come
    // out of one read.
    juce::BufferedInputStream in (file, 1 << 16);

    const auto total = in.getTotalLength();
    const auto tailStart = std::max<juce::int64> (0, total - endSize - longestComment);
    const auto tail = readAt (in, total, tailStart, total - tailStart);

    if (! tail || tail->size() < static_cast<size_t> (endSize))
        return {};

    const auto end = findEndRecord (*tail);

    if (! end)
        return {};

    // One disk, a count that agrees with itself, and the directory right before the end record.
    const auto count = read16 (*tail, *end + 10);
    const juce::int64 directorySize = read32 (*tail, *end + 12);
    const juce::int64 directoryStart = read32 (*tail, *end + 16);

    if (read16 (*tail, *end + 4) != 0 || read16 (*tail, *end + 6) != 0 || read16 (*tail, *end + 8) != count ||
        count == 0 || directoryStart + directorySize != tailStart + *end)
        return {};

    const auto directory = readAt (in, total, directoryStart, directorySize);

    if (! directory)
        return {};

    std::vector<CheckedEntry> entries;
    Landing landing;
    std::vector<std::pair<juce::int64, juce::int64>> spans; // where each entry's header and data lie
    juce::int64 at = 0;

    for (juce::uint32 i = 0; i < count; ++i)
    {
        if (at + headerSize > directorySize || read32 (*directory, at) != headerSignature)
            return {};

        const auto flags = read16 (*directory, at + 8);
        const auto method = read16 (*directory, at + 10);
        const auto crc = read32 (*directory, at + 16);
        const juce::int64 packedSize = read32 (*directory, at + 20);
        const juce::int64 size = read32 (*directory, at + 24);
        const juce::int64 nameLength = read16 (*directory, at + 28);
        const auto next = at + headerSize + nameLength + read16 (*directory, at + 30) + read16 (*directory, at + 32);
        const auto attributes = read32 (*directory, at + 38);
        const juce::int64 localStart = read32 (*directory, at + 42);

        if (next > directorySize)
            return {};

        // Encrypted, or neither stored nor deflated: the framework would write garbage.
        if ((flags & 1u) != 0 || (method != 0 && method != 8))
            return {};

        // A program never needs a link, and the framework creates and writes through them.
        if (((attributes >> 16) & 0170000u) == 0120000u)
            return {};

        // The entry's data lies whole before the directory.
        const auto local = readAt (in, total, localStart, localSize);

        if (! local || read32 (*local, 0) != localSignature)
            return {};

        const auto localEnd = localStart + localSize + read16 (*local, 26) + read16 (*local, 28) + packedSize;

        if (localEnd > directoryStart)
            return {};

        // What the local header says agrees with the directory, where it says it at all: the
        // framework takes the sizes from the directory alone.
        if (read16 (*local, 8) != method ||
            ((read16 (*local, 6) & 8u) == 0 &&
             (read32 (*local, 14) != crc || read32 (*local, 18) != packedSize || read32 (*local, 22) != size)))
            return {};

        spans.emplace_back (localStart, localEnd);

        const auto nameBytes =
            directory->substr (static_cast<size_t> (at + headerSize), static_cast<size_t> (nameLength));

        if (! isPlainUtf8Name (nameBytes))
            return {};

        CheckedEntry entry;
        entry.name = juce::String::fromUTF8 (nameBytes.data(), static_cast<int> (nameBytes.size()));
        entry.externalAttributes = attributes;
        entry.size = size;
        entry.crc = crc;
        const auto parts = pathParts (entry.name, entry.isFolder);

        if (! parts || ! landing.add (*parts, entry.isFolder))
            return {};

        entries.push_back (entry);
        at = next;
    }

    if (at != directorySize)
        return {};

    // Every entry's data is its own: records that share bytes unpack a small archive into
    // any size.
    std::sort (spans.begin(), spans.end());

    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i - 1].second > spans[i].first)
            return {};

    return entries;
}
} // namespace center
