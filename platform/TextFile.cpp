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

    // juce::TemporaryFile's name for a hidden file beside the target: "." + the target's name
    // without extension + "_temp" + a random number in hex (and a counter when that was taken)
    // + the target's extension.
    bool isTemporaryNameOf (const juce::String& name, const juce::File& target)
    {
        const auto prefix = "." + target.getFileNameWithoutExtension() + "_temp";
        const auto suffix = target.getFileExtension();

        if (! name.startsWith (prefix) || ! name.endsWith (suffix))
            return false;

        const auto random = name.substring (prefix.length(), name.length() - suffix.length());
        return random.isNotEmpty() && random.length() <= 20 && random.containsOnly ("0123456789abcdef");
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

void removeAbandonedSaves (const juce::File& target)
{
    const auto folder = target.getParentDirectory();

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();

        if (isTemporaryNameOf (file.getFileName(), target) && ! file.isSymbolicLink())
            file.deleteFile();
    }
}
} // namespace center
