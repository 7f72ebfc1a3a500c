#include "ProgramInstaller.h"

#include "ArchiveCheck.h"
#include "app/Configuration.h"
#include "platform/FileNames.h"
#include "platform/Shell.h"

#include <vector>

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

juce::File programFolder (const juce::File& programsRoot, const juce::String& productName)
{
    return shell::childNamed (programsRoot, safeProgramName (productName));
}

InstallResult installProgram (const juce::File& zip, const juce::String& productName, const juce::File& programsRoot,
                              const juce::File& staging, const juce::File& previousLocation)
{
    InstallResult result;

    const auto name = safeProgramName (productName);
    const auto target = programFolder (programsRoot, productName);
    const auto startMenu = shell::startMenuFolder();
    const auto link = shell::shortcutFile (startMenu, name);

    if (name.isEmpty() || target == juce::File())
        return failure ("Der Programmname ist als Ordnername nicht erlaubt.");

    staging.deleteRecursively();

    if (! unzipTo (zip, staging))
        return failure (juce::String::fromUTF8 ("Die Datei ließ sich nicht entpacken."));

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

    if (! source.moveFileTo (target))
    {
        const auto copied = source.isDirectory() ? source.copyDirectoryTo (target) : source.copyFileTo (target);

        if (! copied)
        {
            staging.deleteRecursively();
            return failure (juce::String::fromUTF8 ("Das Programm ließ sich nicht nach ") +
                            programsRoot.getFullPathName() + " kopieren.");
        }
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

bool unzipTo (const juce::File& zip, const juce::File& folder)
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

    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto& entry = (*checked)[static_cast<size_t> (i)];

        if (archive.getEntry (i)->filename != entry.name ||
            archive.uncompressEntry (i, folder, juce::ZipFile::OverwriteFiles::yes, juce::ZipFile::FollowSymlinks::no)
                .failed())
            return false;

        const auto file = folder.getChildFile (entry.name.replaceCharacter ('\\', '/'));

        if (entry.isFolder)
            folders.emplace_back (file, entry.externalAttributes);
        else
            shell::restoreArchivedMode (file, entry.externalAttributes);
    }

    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        shell::restoreArchivedMode (it->first, it->second);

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
