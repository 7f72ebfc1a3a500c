#include "TextFile.h"

#if ! JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace center
{
namespace
{
    // An empty new file; never one that was there, so that no link planted at its name is followed.
    bool createEmpty (const juce::File& file, FileAccess access)
    {
#if JUCE_WINDOWS
        juce::ignoreUnused (access);
        return ! file.exists() && file.create().wasOk();
#else
        const auto ownerOnly = access == FileAccess::ownerOnly;
        const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                        ownerOnly ? (S_IRUSR | S_IWUSR) : (S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH));

        if (descriptor < 0)
            return false;

        // The umask may have taken more away than wanted; the owner has to be able to write it.
        const auto modeSet = ! ownerOnly || ::fchmod (descriptor, S_IRUSR | S_IWUSR) == 0;
        return ::close (descriptor) == 0 && modeSet;
#endif
    }

    bool writeWhole (const juce::File& file, const juce::MemoryOutputStream& bytes)
    {
        {
            // No buffer: every write goes straight to the file and reports how much it took.
            juce::FileOutputStream out (file, 0);

            if (out.failedToOpen())
                return false;

            if (bytes.getDataSize() > 0 && ! out.write (bytes.getData(), bytes.getDataSize()))
                return false;

            out.flush(); // also to the disk, before the rename makes the file count
            if (out.getStatus().failed())
                return false;
        }

        return file.getSize() == (juce::int64) bytes.getDataSize();
    }

    // JUCE's own move falls back to deleting the target and copying over it when renaming fails:
    // a copy that a full disk could cut short, which is what this is here to prevent.
    bool putInPlace (const juce::TemporaryFile& temporary, const juce::File& target)
    {
#if JUCE_WINDOWS
        juce::ignoreUnused (target);
        return temporary.overwriteTargetFileWithTemporary();
#else
        return ::rename (temporary.getFile().getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
#endif
    }

    // Makes the rename itself last through a power cut; nothing to do on Windows.
    void syncFolder (const juce::File& folder)
    {
#if JUCE_WINDOWS
        juce::ignoreUnused (folder);
#else
        const auto descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

        if (descriptor >= 0)
        {
            ::fsync (descriptor);
            ::close (descriptor);
        }
#endif
    }
} // namespace

bool saveTextFile (const juce::File& target, const juce::String& text, FileAccess access, const char* lineEnd)
{
    juce::MemoryOutputStream bytes;
    bytes.writeText (text, false, false, lineEnd);

    // Deletes the temporary file on the way out unless it has become the target.
    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    if (! createEmpty (temporary.getFile(), access) || ! writeWhole (temporary.getFile(), bytes) ||
        ! putInPlace (temporary, target))
        return false;

    syncFolder (target.getParentDirectory());
    return true;
}
} // namespace center
