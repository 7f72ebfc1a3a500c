#include "ProgramInstaller.h"

#include "ArchiveCheck.h"
#include "app/Configuration.h"
#include "platform/FileNames.h"
#include "platform/Shell.h"
#include "server/Reply.h"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include <zlib.h>

namespace center
{
bool sameFile (const juce::File& a, const juce::File& b)
{
    return foldedName (a.getFullPathName()) == foldedName (b.getFullPathName());
}

namespace
{
    // Somewhere below the folder, at any depth, never the folder itself.
    bool liesInside (const juce::File& file, const juce::File& folder)
    {
        for (auto current = file; ! current.isRoot();)
        {
            const auto parent = current.getParentDirectory();

            if (sameFile (parent, current))
                break;

            if (sameFile (parent, folder))
                return true;

            current = parent;
        }

        return false;
    }

    // No link on the way from the folder down to the file: what is made there stays inside.
    bool noLinkBelow (const juce::File& folder, const juce::File& file)
    {
        for (auto part = file; part != folder && ! part.isRoot(); part = part.getParentDirectory())
            if (part.isSymbolicLink())
                return false;

        return true;
    }

    // The folders made in one unpack with no link on the way down to them. Each is checked and
    // made once: for every level of every name that costs calls to the system, which an
    // archive of many small files would pay many times over.
    class MadeFolders
    {
    public:
        explicit MadeFolders (const juce::File& folderUnpackedInto)
            : root (folderUnpackedInto)
        {
            made.insert (root.getFullPathName());
        }

        bool make (const juce::File& folder)
        {
            // Archives mostly list a folder's files one after the other.
            if (folder == last || made.count (folder.getFullPathName()) != 0)
            {
                last = folder;
                return true;
            }

            if (! noLinkBelow (root, folder) || ! folder.createDirectory())
                return false;

            for (auto part = folder; made.insert (part.getFullPathName()).second; part = part.getParentDirectory())
            {
            }

            last = folder;
            return true;
        }

    private:
        juce::File root, last;
        std::set<juce::String> made;
    };

    // The entry's bytes into a file of its own, every write checked: the framework's unpacking
    // ignores a failed write, and a full disk would leave a cut program that passes as whole.
    // Never more bytes than the directory records, and in the end exactly those, with its CRC.
    bool writeEntry (juce::ZipFile& archive, int index, const CheckedEntry& entry, const juce::File& file,
                     const std::function<bool()>& stopped)
    {
        const std::unique_ptr<juce::InputStream> in (archive.createStreamForEntry (index));

        if (in == nullptr)
            return false;

        // Made new, so that nothing already at the name, a link neither, is written through.
        // No fsync: on an archive of 5,000 small files it took as long as all the rest of the
        // install.
        shell::UnpackedFile out (file, entry.externalAttributes);
        constexpr int pieceSize = 1 << 16;
        juce::HeapBlock<char> piece (pieceSize);
        juce::int64 written = 0;
        auto crc = ::crc32 (0, nullptr, 0);

        if (! out.isOpen())
            return false;

        for (;;)
        {
            if (stopped && stopped())
                return false;

            // One byte past the recorded size shows an entry that unpacks to more.
            const auto wanted = static_cast<int> (std::min<juce::int64> (pieceSize, entry.size - written + 1));
            const auto got = in->read (piece, wanted);

            if (got <= 0)
                break;

            if (written + got > entry.size || ! out.write (piece, static_cast<size_t> (got)))
                return false;

            crc = ::crc32 (crc, reinterpret_cast<const Bytef*> (piece.get()), static_cast<uInt> (got));
            written += got;
        }

        return written == entry.size && static_cast<juce::uint32> (crc) == entry.crc &&
               out.close (archive.getEntry (index)->fileTime);
    }

    InstallResult failure (const juce::String& message)
    {
        InstallResult result;
        result.message = message;
        return result;
    }
} // namespace

juce::File programsRoot()
{
    const auto local = shell::localAppDataFolder();

    if (local == juce::File())
        return {};

    return local.getChildFile ("Programs").getChildFile (applicationName);
}

juce::String programFolderName (const juce::String& productName)
{
    const auto name = safeProgramName (productName);

    // Windows counts a name's length in UTF-16 units.
    if (juce::CharPointer_UTF16::getBytesRequiredFor (name.getCharPointer()) / 2 > 255)
        return {};

    return name;
}

juce::File programFolder (const juce::File& programsRoot, const juce::String& productName)
{
    return shell::childNamed (programsRoot, programFolderName (productName));
}

InstallResult installProgram (const juce::File& zip, const juce::String& productName, const juce::File& programsRoot,
                              const juce::File& staging, const juce::File& previousLocation,
                              const std::function<bool()>& stopped)
{
    InstallResult result;

    const auto name = safeProgramName (productName);
    const auto target = programFolder (programsRoot, productName);
    const auto startMenu = shell::startMenuFolder();
    const auto link = shell::shortcutFile (startMenu, name);

    if (name.isEmpty() || target == juce::File())
        return failure (programNameRefusedText);

    staging.deleteRecursively();

    if (! unzipTo (zip, staging, stopped))
    {
        // Stopped before anything was placed: nothing of it stays behind.
        if (stopped && stopped())
        {
            staging.deleteRecursively();
            return failure (cancelledText);
        }

        return failure (juce::String::fromUTF8 ("Die Datei ließ sich nicht entpacken."));
    }

    const auto exe = findProgram (staging);

    if (exe == juce::File())
    {
        staging.deleteRecursively();
        return failure ("In der Datei ist kein Programm.");
    }

    programsRoot.createDirectory();

    const auto source = exe.getParentDirectory();

    if (target.exists() && ! shell::moveToTrash (target))
    {
        staging.deleteRecursively();
        return failure ("Die alte Fassung unter " + target.getFullPathName() +
                        juce::String::fromUTF8 (" ließ sich nicht ersetzen. Ist das Programm noch offen?"));
    }

    // What a cut copy placed stays, as nothing is deleted outright from the programs root; the
    // next install of the product sends it to the trash.
    if (! source.moveFileTo (target) && ! shell::copyTree (source, target))
    {
        staging.deleteRecursively();
        return failure (juce::String::fromUTF8 ("Das Programm ließ sich nicht nach ") + programsRoot.getFullPathName() +
                        " kopieren.");
    }

    staging.deleteRecursively();

    result.location = target.getChildFile (exe.getFileName());

    if (link != juce::File())
        shell::createShortcut (result.location, productName, link);

    if (previousLocation != juce::File())
    {
        const auto old = previousLocation.getParentDirectory();

        if (! sameFile (old, target) && liesInside (old, programsRoot) && old.isDirectory() && shell::moveToTrash (old))
        {
            const auto oldLink = shell::shortcutFile (startMenu, old.getFileName());

            if (oldLink != juce::File())
                shell::removeShortcut (oldLink);
        }
    }

    result.ok = true;
    return result;
}

bool unzipTo (const juce::File& zip, const juce::File& folder, const std::function<bool()>& stopped)
{
    folder.createDirectory();

    const auto checked = checkArchive (zip);

    if (! checked)
        return false;

    // One shared, buffered stream: opened from the file, the archive would reopen it for every
    // entry, and small entries that lie side by side come out of one read.
    juce::ZipFile archive (new juce::BufferedInputStream (new juce::FileInputStream (zip), 1 << 16, true), true);

    // The framework has to read the very entries that were checked.
    if (archive.getNumEntries() != static_cast<int> (checked->size()))
        return false;

    // Folders get their modes last, so that a read-only one cannot stop its own content.
    std::vector<std::pair<juce::File, juce::uint32>> folders;
    MadeFolders made (folder);

    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        if (stopped && stopped())
            return false;

        const auto& entry = (*checked)[static_cast<size_t> (i)];
        const auto* listed = archive.getEntry (i);
        const auto file = folder.getChildFile (entry.name.replaceCharacter ('\\', '/'));

        if (listed->filename != entry.name)
            return false;

        // Folders are never made through a link that lay in the folder before.
        if (entry.isFolder)
        {
            if (! made.make (file))
                return false;

            folders.emplace_back (file, entry.externalAttributes);
            continue;
        }

        if (! made.make (file.getParentDirectory()) || ! writeEntry (archive, i, entry, file, stopped))
            return false;
    }

    // Read once: reading it costs calls to the system, and it is the same for every entry.
    const auto umask = shell::userUmask();

    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        shell::restoreArchivedMode (it->first, it->second, umask);

    return true;
}

juce::File findProgram (const juce::File& folder)
{
    return findProgramIn (folder, 3);
}

juce::File findProgramIn (const juce::File& folder, int depth)
{
    if (depth < 0)
        return {};

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto file = entry.getFile();
        const auto name = file.getFileName();

        if (name == "__MACOSX" || name.startsWithChar ('.'))
            continue;

        if (isProgramFile (file))
            return file;
    }

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
    {
        const auto subfolder = entry.getFile();

        // A link may lead anywhere on the disk, and what is found there would be moved away.
        if (subfolder.getFileName() == "__MACOSX" || subfolder.hasFileExtension ("app") || subfolder.isSymbolicLink())
            continue;

        if (const auto found = findProgramIn (subfolder, depth - 1); found != juce::File())
            return found;
    }

    return {};
}

bool isProgramFile (const juce::File& file)
{
    // A link would start whatever it leads to.
    return file.existsAsFile() && ! file.isSymbolicLink() && file.hasFileExtension ("exe");
}

bool launchProgram (const juce::File& program)
{
    if (! program.exists())
        return false;

    return shell::startProgram (program);
}
} // namespace center
