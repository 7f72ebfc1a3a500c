// Saving a text file so that afterwards it holds either the whole new text or, after any
// failure, the whole old one: the one way this system rewrites a file.

#pragma once

#include <juce_core/juce_core.h>

namespace center
{
enum class FileAccess
{
    usual,    // as every other file the system writes
    ownerOnly // readable and writable by its owner alone on POSIX systems (mode 0600)
};

/** Writes `text` as UTF-8 without byte-order mark, each line feed as `lineEnd` ("\r\n" or "\n"),
    into a hidden temporary file beside `target`, checks that every byte was written and flushed
    to the disk, and only then puts it in the target's place. On any failure the target stays as
    it was, no temporary file is left, and the result is false. An owner-only file is created
    with that mode before the text goes in; Windows, where the user's profile protects the file,
    writes it the usual way. */
bool saveTextFile (const juce::File& target, const juce::String& text, FileAccess access = FileAccess::usual,
                   const char* lineEnd = "\r\n");

/** Deletes the temporary files that saves of `target` left beside it when they were killed
    between writing and renaming: only files (never a link or a folder) named as this writer
    names them. Call it only while no save of the target can run. */
void removeAbandonedSaves (const juce::File& target);
} // namespace center
