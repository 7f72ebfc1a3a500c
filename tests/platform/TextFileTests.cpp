/*
 * Tests saveTextFile and removeAbandonedSaves on a target named file.json, in a fresh TempFolder
 * that each test gets from the fixture. The tests check the exact bytes written with the line ends
 * asked for, and that a save that cannot replace its target leaves the target as it was. They
 * check that cleanup deletes only the hidden temporaries that juce::TemporaryFile makes for that
 * target. On systems other than Windows they also check that a write stopped by a size limit keeps
 * the old bytes and mode, and that an owner-only file gets mode 0600 under any umask. An entriesIn
 * count of 1 is how the tests see that no temporary file stayed behind.
 */
#include <gtest/gtest.h>

#include "platform/TextFile.h"
#include "support/Environment.h"
#include "support/FullDisk.h"
#include "support/TempFolder.h"

using namespace center;
using namespace center::testing;

namespace
{
std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    // An empty or missing file gives an empty string without the block's data pointer being read.
    return block.isEmpty() ? std::string() : std::string (static_cast<const char*> (block.getData()), block.getSize());
}

int entriesIn (const juce::File& folder)
{
    // Counts folders as well as files, so a leftover of either kind pushes the count above 1.
    return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*");
}

class TextFile : public ::testing::Test
{
protected:
    TempFolder folder;
    // The target lies directly in the test's own folder, so a count of 1 there means the target is
    // the only entry.
    juce::File target = folder / "file.json";
};
} // namespace

TEST_F (TextFile, WritesTheTextWithTheLineEndsAskedFor)
{
    struct Case
    {
        const char* lineEnd;
        std::string expected;
    };

    const Case cases[] = {
        { "\r\n", "{\r\n  \"a\": \"\xc3\xbc\"\r\n}\r\nx" },
        { "\n", "{\n  \"a\": \"\xc3\xbc\"\n}\nx" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        // An existing file is put there first, so each save replaces a file instead of creating
        // one.
        target.replaceWithText ("old");

        // The input mixes "\n" and "\r\n". Each case expects every line end turned into the one
        // asked for, the two-byte UTF-8 "ü" written unchanged, and no line end added after the
        // final "x".
        EXPECT_TRUE (saveTextFile (target, juce::String (juce::CharPointer_UTF8 ("{\n  \"a\": \"\xc3\xbc\"\r\n}\r\nx")),
                                   FileAccess::usual, c.lineEnd));

        EXPECT_EQ (bytesOf (target), c.expected);
        EXPECT_EQ (entriesIn (folder.file()), 1);
    }

    // Empty text with the default access and line end still leaves a file, with zero bytes.
    EXPECT_TRUE (saveTextFile (target, {}));
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (target.getSize(), 0);
}

TEST_F (TextFile, ATargetThatCannotBeReplacedStaysAndNoTemporaryFileIsLeft)
{
    if (runningUnderWine())
        GTEST_SKIP() << "Wine's ReplaceFileW moves a folder aside to replace it, where Windows refuses";

    // A folder with content stands at the target path, which the save cannot replace with a file.
    target.createDirectory();
    target.getChildFile ("inside").replaceWithText ("x");

    EXPECT_FALSE (saveTextFile (target, "new"));

    EXPECT_EQ (target.getChildFile ("inside").loadFileAsString(), "x");
    // The only entry is the target folder itself, so the failed save left no temporary file next
    // to it.
    EXPECT_EQ (entriesIn (folder.file()), 1);
    // A target whose parent folder does not exist makes the save return false.
    EXPECT_FALSE (saveTextFile (folder / "missing/file.json", "new"));
}

TEST_F (TextFile, WhatKilledSavesLeftGoesAndNothingElse)
{
    // A save killed between writing and renaming leaves its temporary file, named so.
    juce::Array<juce::File> left;

    for (int i = 0; i < 3; ++i)
    {
        // The TemporaryFile object is gone before the file is written, so its destructor has
        // nothing to delete, and the file stays as a leftover named for this target.
        left.add (juce::TemporaryFile (target, juce::TemporaryFile::useHiddenFile).getFile());
        left.getLast().replaceWithText ("a copy of the token");
    }

    target.replaceWithText ("the target");
    // Near misses that must survive: no hex part, non-hex letters, a name that is not hidden, an
    // extra suffix, another stem, and upper-case hex.
    const char* const alike[] = { ".file_temp.json",         ".file_tempXYZ.json",   "file_temp1a2b.json",
                                  ".file_temp1a2b.json.bak", ".other_temp1a2b.json", ".file_temp1A2B.json" };

    for (const auto* name : alike)
        (folder / name).replaceWithText (name);

    (folder / ".file_temp5c.json").createDirectory();
    const auto elsewhere = folder / "elsewhere.txt";
    elsewhere.replaceWithText ("elsewhere");
#if ! JUCE_WINDOWS
    // A link that carries a leftover's name; the test expects both the link and the file it points
    // to to remain, as with the folder of that shape.
    ASSERT_TRUE (elsewhere.createSymbolicLink (folder / ".file_temp6d.json", false));
#endif

    removeAbandonedSaves (target);

    for (const auto& file : left)
        EXPECT_FALSE (file.exists()) << file.getFileName();

    for (const auto* name : alike)
        EXPECT_EQ ((folder / name).loadFileAsString(), name);

    EXPECT_EQ (target.loadFileAsString(), "the target");
    EXPECT_TRUE ((folder / ".file_temp5c.json").isDirectory());
    EXPECT_EQ (elsewhere.loadFileAsString(), "elsewhere");
#if ! JUCE_WINDOWS
    EXPECT_TRUE ((folder / ".file_temp6d.json").isSymbolicLink());
#endif
}

#if ! JUCE_WINDOWS
// A disk that fills up while the new text goes out: the old file has to stay whole.
TEST_F (TextFile, AWriteThatDoesNotFitLeavesTheOldFileWholeAndNoTemporaryFile)
{
    const std::string old = "{\r\n  \"token\": \"keep me\"\r\n}";
    // 4017 characters with two "\n", far beyond the 1024-byte limit used below.
    const juce::String longer = "{\n  \"token\": \"" + juce::String::repeatedString ("x", 4000) + "\"\n}";

    for (const auto access : { FileAccess::usual, FileAccess::ownerOnly })
    {
        SCOPED_TRACE ((int) access);
        target.deleteFile();
        // The old file is deleted first, so the file is created fresh and the chmod below sets the
        // mode the test expects to survive.
        target.replaceWithData (old.data(), old.size());
        ::chmod (target.getFullPathName().toRawUTF8(), access == FileAccess::ownerOnly ? 0600 : 0644);

        // The save runs under a 1024-byte file size limit and reports "saved" or "failed" as text,
        // so the outcome comes back as a string.
        const auto report =
            inChildWithFileSizeLimit (1024, [&] { return saveTextFile (target, longer, access) ? "saved" : "failed"; });

        EXPECT_EQ (report, "failed");
        EXPECT_EQ (bytesOf (target), old);
        // The failed save must keep the mode the old file had as well as its bytes.
        EXPECT_EQ (fileModeOf (target), access == FileAccess::ownerOnly ? 0600u : 0644u);
        EXPECT_EQ (entriesIn (folder.file()), 1);

        // The same text fits once the disk has room again.
        EXPECT_TRUE (saveTextFile (target, longer, access));
        // Each of the two "\n" is written as two bytes by default: 4017 + 2 = 4019.
        EXPECT_EQ (target.getSize(), longer.length() + 2);
    }
}

TEST_F (TextFile, AnOwnerOnlyFileIsCreatedWithThatModeWhateverTheUmask)
{
    // With the mask 0277, a create that obeyed the umask would give 0400, and with 0022 it would
    // give 0644. Expecting 0600 in every case shows that the mode is set regardless of the mask.
    for (const mode_t mask : { 0000u, 0022u, 0277u })
    {
        SCOPED_TRACE (mask);
        // The umask is put back right after the save, so that the checks and later tests run under
        // the mask they started with.
        const auto previous = ::umask (mask);
        const auto saved = saveTextFile (target, "secret", FileAccess::ownerOnly);
        ::umask (previous);

        EXPECT_TRUE (saved);
        EXPECT_EQ (fileModeOf (target), 0600u);
        EXPECT_EQ (bytesOf (target), "secret");
    }
}
#endif
