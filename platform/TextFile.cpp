#include "TextFile.h"

#include "platform/Shell.h"

namespace center
{
namespace
{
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
} // namespace

bool saveTextFile (const juce::File& target, const juce::String& text, FileAccess access, const char* lineEnd)
{
    juce::MemoryOutputStream bytes;
    bytes.writeText (text, false, false, lineEnd);

    // Deletes the temporary file on the way out unless it has become the target.
    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    const auto& file = temporary.getFile();

    if (! shell::createNewFile (file, access == FileAccess::ownerOnly) || ! writeWhole (file, bytes) ||
        ! shell::replaceTarget (temporary))
        return false;

    shell::syncFolder (target.getParentDirectory());
    return true;
}
} // namespace center
