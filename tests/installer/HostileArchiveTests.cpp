/*
 * Feeds the installer archives built byte by byte that try to place a file outside staging,
 * collide entries, break the central directory or misstate their data. Each must be refused with
 * the one unpacking message while nothing outside the install folders changes. The fixture points
 * HOME and XDG_DATA_HOME into a temporary folder and lays out an outside folder with a fixed old
 * time and known modes. A snapshot of mode, time, link target and content, taken before and after
 * each install, then shows any write. Damage is patched into the bytes at ZIP field offsets after
 * zipBytes builds them.
 */
#include <gtest/gtest.h>

#include "Archive.h"
#include "installer/ProgramInstaller.h"
#include "support/Environment.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <functional>
#include <map>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace center;
using center::testing::RawEntry;

namespace
{
// Refused cases compare their message with exactly this text, so a refusal from some other step
// does not pass.
const auto notUnpacked = juce::String::fromUTF8 ("Die Datei ließ sich nicht entpacken.");

// Everything below `folder` as it lies on disk (links not followed), except the folders an
// install may use: what each entry is, its mode, time and content.
void snapshot (const juce::File& folder, const juce::Array<juce::File>& skipped,
               std::map<juce::String, juce::String>& into)
{
    // Links are listed without being followed, so a planted link shows as a link and the walk
    // never leaves folder.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();

        // The skipped folders hold the download, staging and install target, which an install may
        // change.
        if (skipped.contains (file))
            continue;

        juce::String state;
#if ! JUCE_WINDOWS
        // lstat rather than stat, so the mode recorded for a link is the link's own.
        struct stat info
        {
        };
        ::lstat (file.getFullPathName().toRawUTF8(), &info);
        state << (int) info.st_mode << " ";
#endif
        state << file.getLastModificationTime().toMilliseconds() << " ";

        // A folder is recursed into and also keeps its own mode and time, which change when an
        // entry is added or removed in it.
        if (file.isSymbolicLink())
            state << "link to " << file.getNativeLinkedTarget();
        else if (file.isDirectory())
            snapshot (file, skipped, into);
        else
            state << file.loadFileAsString();

        // Keyed by full path, so an entry that appears or vanishes changes the keys and the
        // comparison fails.
        into[file.getFullPathName()] = state;
    }
}

class HostileArchiveTest : public ::testing::Test
{
protected:
    // Names starting with a tilde, and any per-user data, then resolve inside the temporary
    // folder, where the snapshot can see them.
    void SetUp() override
    {
        env.set ("HOME", (temp / "home").getFullPathName());
        env.set ("XDG_DATA_HOME", (temp / "share").getFullPathName());
        (temp / "home").createDirectory();

        // What the archives aim at: an existing folder, a file and a program outside staging,
        // with times and modes that a change would show.
        const auto old = juce::Time (2001, 0, 1, 0, 0);
        outside.createDirectory();

        for (const auto* name : { "victim.txt", "Victim.exe" })
        {
            outside.getChildFile (name).replaceWithText ("outside");
            outside.getChildFile (name).setLastModificationTime (old);
        }

        outside.getChildFile ("existing").createDirectory();
#if ! JUCE_WINDOWS
        ::chmod (outside.getChildFile ("existing").getFullPathName().toRawUTF8(), 0755);
#endif
        outside.getChildFile ("existing").setLastModificationTime (old);
        // The outside folder's time is set last, because creating victim.txt, Victim.exe and
        // existing inside it changes that time.
        outside.setLastModificationTime (old);
    }

    std::map<juce::String, juce::String> everythingOutside() const
    {
        std::map<juce::String, juce::String> state;
        // Everything under temp except data and share; home and outside are both included.
        snapshot (temp.file(), { temp / "data", temp / "share" }, state);
        return state;
    }

    center::testing::TempFolder temp;
    center::testing::ScopedEnvironment env { {} };
    const juce::File outside = temp / "outside";
    // zip and staging lie under data, and root under share, so none of the install's own writes
    // show in a snapshot.
    const juce::File zip = temp / "data/Downloads/tool.zip";
    const juce::File staging = temp / "data/Staging/tool";
    const juce::File root = temp / "share/Programs/Halvorn Center";
};

// Fields of the end record and of the first directory header, counted from their signatures.
void patch (std::string& zip, size_t at, juce::uint32 value, int bytes)
{
    // Writes the low `bytes` bytes of value little-endian, as ZIP stores its integers: patch (z,
    // at, 0x0102, 2) puts 0x02 and then 0x01.
    for (int i = 0; i < bytes; ++i)
        zip[at + (size_t) i] = static_cast<char> ((value >> (8 * i)) & 0xff);
}

size_t endRecord (const std::string& zip)
{
    // Assumes the archive ends with a 22-byte end record that has no comment. In that record, 8 is
    // the entry count on this disk, 10 the total count, 12 the directory size, 16 the directory
    // offset and 20 the comment length.
    return zip.size() - 22;
}

size_t firstHeader (const std::string& zip)
{
    // Reads the directory offset at end record + 16. In a directory header, 10 is the method, 16
    // the CRC, 20 the packed size, 24 the unpacked size, 28 the name length and 42 the local
    // header offset.
    return juce::ByteOrder::littleEndianInt (zip.data() + endRecord (zip) + 16);
}

// Fields of the first entry's local header, which lies at the start.
void patchLocal (std::string& zip, size_t at, juce::uint32 value)
{
    // In the local header, 8 is the two-byte method, while 14 (CRC), 18 (packed size) and 22
    // (unpacked size) take four bytes each.
    patch (zip, at, value, at == 8 ? 2 : 4);
}

RawEntry deflated (const std::string& name, const std::string& content)
{
    RawEntry entry { name, content };
    entry.deflated = true;
    return entry;
}

RawEntry withDescriptor (RawEntry entry)
{
    entry.dataDescriptor = true;
    return entry;
}

// A packed megabyte as the program, and more directory records that point at its bytes.
std::vector<RawEntry> recordsOfOneBlock (int records)
{
    // A MiB of zero bytes packs small, so each extra record that reuses its data adds a full MiB
    // unpacked: 30 records promise 30 MiB from one block, and 200 records promise 200 MiB.
    std::vector<RawEntry> entries { deflated ("Tool.exe", std::string (1 << 20, '\0')) };

    for (int i = 1; i < records; ++i)
    {
        RawEntry copy { "Tool" + std::to_string (i) + ".exe" };
        // Index 0 is the packed program; the copies carry no content of their own.
        copy.sharesDataOf = 0;
        entries.push_back (copy);
    }

    return entries;
}

struct Hostile
{
    const char* what;
    std::vector<RawEntry> entries;
    // Applied to the built bytes before they are written; left empty for archives kept whole.
    std::function<void (std::string&)> damage = {};
    bool placed = false; // a sound archive that must still install
};

TEST_F (HostileArchiveTest, AnArchiveThatCannotBePlacedSafelyIsRefusedAndTouchesNothingOutside)
{
    const auto out = outside.getFullPathName().toStdString();
    const std::string program ("#!/bin/sh\n");
    // Modes are Unix st_mode values: 0100 marks a regular file, 0120 a symbolic link and 040 a
    // folder, followed by the permission bits.
    const RawEntry tool { "Tool.exe", program, 0100755 };
    const RawEntry notes { "notes.txt", "n", 0100644 };

    // Most refused cases put a sound Tool.exe first, so the refusal comes from the entry after it
    // or from the damage.
    const Hostile cases[] = {
        // What an archive did through the framework's unpacking.
        { "a link to an outside folder, then folders through it",
          { tool, { "h", out, 0120777 }, { "h/existing/", {}, 040777 }, { "h/new/", {}, 040755 } } },
        { "a dangling link, then a file of its name",
          { tool, { "evil", out + "/planted.txt", 0120777 }, { "evil", "planted", 0100644 } } },
        { "a dangling relative link, then a file of its name",
          { tool, { "evil", "../../../outside/planted.txt", 0120777 }, { "evil", "planted", 0100644 } } },
        { "a link to an outside file", { tool, { "v", out + "/victim.txt", 0120777 } } },
        { "a program that is a link to an outside program", { { "Tool.exe", out + "/Victim.exe", 0120755 } } },
        { "a Latin-1 folder name", { { "F\xfcr/", {}, 040755 }, { "F\xfcr/Tool.exe", program, 0100755 } } },
        { "a run of 0xC0", { tool, { std::string (16, '\xc0'), "x" } } },
        { "a run of 0xF0", { tool, { std::string (16, '\xf0'), "x" } } },
        { "a malformed byte before //", { tool, { "a\xc3//b.txt", "x" } } },
        // Names that lead out or land on another entry.
        { "an absolute name", { tool, { out + "/abs.txt", "x" } } },
        { "a drive letter", { tool, { "C:/abs.txt", "x" } } },
        { "a drive-relative name", { tool, { "C:abs.txt", "x" } } },
        { "backslashes leading out", { tool, { "..\\..\\..\\outside\\bs.txt", "x" } } },
        { "a backslash and a parent inside", { tool, { "a\\..\\..\\bs.txt", "x" } } },
        { "a parent part", { tool, { "a/../b.txt", "x" } } },
        { "a dot part", { tool, { "a/./b.txt", "x" } } },
        { "an empty part", { tool, { "a//b.txt", "x" } } },
        { "an empty name", { tool, { "", "x" } } },
        { "a name that starts in the home folder", { tool, { "~/home.txt", "x" } } },
        { "a name that starts in another home folder", { tool, { "~root/home.txt", "x" } } },
        { "a control character", { tool, { "a\nb.txt", "x" } } },
        { "a zero byte", { tool, { std::string ("a.txt\0/../../x.txt", 18), "x" } } },
        { "a stream name", { tool, { "Tool.exe:evil", "x" } } },
        { "a trailing dot", { tool, { "bin./b.txt", "x" } } },
        { "a trailing blank", { tool, { "bin /b.txt", "x" } } },
        { "a device name", { tool, { "aux.txt", "x" } } },
        { "an overlong slash", { tool, { "a\xc0\xaf..\xc0\xaf..\xc0\xafx.txt", "x" } } },
        { "a surrogate", { tool, { "\xed\xa0\x80.txt", "x" } } },
        { "a sequence cut short", { tool, { "a\xe2\x82", "x" } } },
        { "a code point above Unicode", { tool, { "\xf4\x90\x80\x80.txt", "x" } } },
        { "two entries of one name", { tool, { "Tool.exe", "other" } } },
        { "two entries in other letter case", { tool, { "TOOL.EXE", "other" } } },
        { "a file where a folder lies", { tool, { "bin/", {}, 040755 }, { "BIN", "x" } } },
        { "a file where a path needs a folder", { tool, { "lib", "x" }, { "Lib/a.txt", "x" } } },
        { "two entries in other letter case beyond ASCII",
          { tool, { "\xc3\x84pfel.exe", "x" }, { "\xc3\xa4pfel.exe", "y" } } },
        // Archives whose directory does not hold together.
        { "more entries announced than listed", { tool }, [] (auto& z) { patch (z, endRecord (z) + 10, 2, 2); } },
        { "fewer entries announced than listed",
          { tool, { "a.txt", "x" } },
          [] (auto& z)
          {
              // The end record then claims one entry, both on this disk and in total, while the
              // directory lists two.
              patch (z, endRecord (z) + 8, 1, 2);
              patch (z, endRecord (z) + 10, 1, 2);
          } },
        { "the directory cut short", { tool }, [] (auto& z) { patch (z, endRecord (z) + 12, 200, 4); } },
        { "the directory beyond the file", { tool }, [] (auto& z) { patch (z, endRecord (z) + 16, 0xfffff000, 4); } },
        { "an entry beyond the file", { tool }, [] (auto& z) { patch (z, firstHeader (z) + 42, 0x7ffffff0, 4); } },
        { "an entry's data beyond the file",
          { tool },
          [] (auto& z) { patch (z, firstHeader (z) + 20, 0x7ffffff0, 4); } },
        { "a name beyond the directory", { tool }, [] (auto& z) { patch (z, firstHeader (z) + 28, 0xfff0, 2); } },
        { "no end record", { tool }, [] (auto& z) { z.resize (z.size() - 22); } },
        { "a cut-off end record", { tool }, [] (auto& z) { z.resize (z.size() - 4); } },
        { "a comment that runs past the file", { tool }, [] (auto& z) { patch (z, endRecord (z) + 20, 8, 2); } },
        { "the end record again after it", { tool }, [] (auto& z) { z += z.substr (endRecord (z)); } },
        // Entries whose data is not their own, or not what the directory says it is.
        { "30 records of one packed megabyte", recordsOfOneBlock (30) },
        { "200 records of one packed megabyte", recordsOfOneBlock (200) },
        { "data that reaches into the next entry's header",
          { tool, { "a.txt", "x" } },
          [] (auto& z)
          {
              // Tool.exe holds 10 bytes, so a packed size of 30 in both headers runs 20 bytes into
              // the local header of the a.txt entry that follows.
              patchLocal (z, 18, 30);
              patch (z, firstHeader (z) + 20, 30, 4);
          } },
        { "sizes other than the local header's",
          { tool },
          [] (auto& z)
          {
              // The directory now says 4 bytes, while the local header still says 10, the length
              // of the shebang line.
              patch (z, firstHeader (z) + 20, 4, 4);
              patch (z, firstHeader (z) + 24, 4, 4);
          } },
        { "a CRC other than the local header's", { tool }, [] (auto& z) { patch (z, firstHeader (z) + 16, 1, 4); } },
        { "a method other than the local header's", { tool }, [] (auto& z) { patch (z, firstHeader (z) + 10, 8, 2); } },
        { "a stored entry whose CRC is wrong",
          { tool },
          [] (auto& z)
          {
              // The lowest bit of the true CRC is flipped in both headers alike, so the headers
              // agree and only checking the data against the CRC shows the mismatch.
              const auto wrong = juce::ByteOrder::littleEndianInt (z.data() + 14) ^ 1u;
              patchLocal (z, 14, wrong);
              patch (z, firstHeader (z) + 16, wrong, 4);
          } },
        { "a packed entry that unpacks to more than it says",
          { deflated ("Tool.exe", std::string (1000, 'x')) },
          [] (auto& z)
          {
              // Both headers claim 100 unpacked bytes, while the stream yields 1000.
              patchLocal (z, 22, 100);
              patch (z, firstHeader (z) + 24, 100, 4);
          } },
        { "a packed entry that unpacks to less than it says",
          { deflated ("Tool.exe", std::string (1000, 'x')) },
          [] (auto& z)
          {
              // Both headers claim 2000 unpacked bytes, while the stream ends after 1000.
              patchLocal (z, 22, 2000);
              patch (z, firstHeader (z) + 24, 2000, 4);
          } },
        // Sound archives that must stay as they were.
        { "a UTF-8 name with its flag",
          { { "Gr\xc3\xbc\xc3\x9f"
              "e/Tool.exe",
              program, 0100755, true } },
          {},
          true },
        { "a UTF-8 name without its flag", { { "\xe2\x80\x94/Tool.exe", program, 0100755 } }, {}, true },
        { "a tilde inside a name", { tool, { "a/~$notes.txt", "x" }, { "b~.txt", "x" } }, {}, true },
        { "a packed program", { deflated ("Tool.exe", program + std::string (5000, '#')) }, {}, true },
        { "sizes and CRC after the data",
          { withDescriptor (deflated ("Tool.exe", program + std::string (5000, '#'))), withDescriptor (notes) },
          {},
          true },
        { "bytes after the end record, as an archiver pads it to a block",
          { tool, notes },
          [] (auto& z) { z.resize (z.size() + 10240 - z.size() % 10240); },
          true },
        { "a comment and bytes after it",
          { tool, notes },
          [] (auto& z)
          {
              // A comment length of 7 covers only "comment", so the line break and "after" are
              // extra bytes past the archive's end.
              patch (z, endRecord (z) + 20, 7, 2);
              z += "comment\r\nafter";
          },
          true },
        { "folders listed before their content",
          { { "App/", {}, 040755 }, { "App/bin/", {}, 040700 }, { "App/bin/Tool.exe", program, 0100755 } },
          {},
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Cleared each time so that a program placed by an earlier case cannot decide the
        // existence check.
        root.deleteRecursively();
        const auto before = everythingOutside();

        auto bytes = center::testing::zipBytes (c.entries);

        if (c.damage)
            c.damage (bytes);

        // zip is rewritten in place, so each case installs only its own bytes.
        const auto result = installProgram (center::testing::writeArchive (zip, bytes), "Tool", root, staging, {});

        // Checked for refused and placed cases alike: a sound archive must not write outside
        // either.
        EXPECT_EQ (everythingOutside(), before);

        if (c.placed)
        {
            EXPECT_TRUE (result.ok) << result.message;
            EXPECT_TRUE (result.location.existsAsFile());
        }
        else
        {
            EXPECT_FALSE (result.ok);
            EXPECT_EQ (result.message, notUnpacked);
            // No Tool folder may remain, so a refusal leaves no partial install behind.
            EXPECT_FALSE (root.getChildFile ("Tool").exists());
        }
    }
}

#if ! JUCE_WINDOWS

// Plants a link in staging before unpacking. A link at a file's name must be replaced by the real
// file rather than written through. A link where the archive needs a folder makes unpacking fail.
// In all four cases nothing outside changes.
TEST_F (HostileArchiveTest, LinksThatLieInTheFolderBeforeAreNeverFollowed)
{
    const auto out = outside.getFullPathName().toStdString();
    const std::string program ("#!/bin/sh\n");

    const struct
    {
        const char* what;
        const char* link;
        std::string linkTarget;
        std::vector<RawEntry> entries;
        bool unpacked;
    } cases[] = {
        { "a dangling link at a file's name", "Tool.exe", out + "/planted.exe", { { "Tool.exe", program } }, true },
        { "a link to a file at a file's name", "notes.txt", out + "/victim.txt", { { "notes.txt", "n" } }, true },
        { "a link to a folder, then a folder in it",
          "bin",
          out + "/existing",
          { { "bin/", {}, 040755 }, { "bin/sub/", {}, 040755 } },
          false },
        { "a link to a folder, then a file in it", "bin", out + "/existing", { { "bin/Tool.exe", program } }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Staging is rebuilt empty, so only this case's link lies in it.
        staging.deleteRecursively();
        staging.createDirectory();
        const auto link = staging.getChildFile (c.link);
        // The link is made even when its target does not exist, as the dangling case needs.
        ASSERT_TRUE (juce::File::createSymbolicLink (link, c.linkTarget, false));
        const auto before = everythingOutside();

        EXPECT_EQ (unzipTo (center::testing::writeArchive (zip, center::testing::zipBytes (c.entries)), staging),
                   c.unpacked);

        EXPECT_EQ (everythingOutside(), before);

        if (c.unpacked)
        {
            // The entry must have replaced the link itself and hold the archive's content, not the
            // outside file's.
            EXPECT_FALSE (link.isSymbolicLink());
            EXPECT_EQ (link.loadFileAsString().toStdString(), c.entries.front().content);
        }
    }
}

// Builds one folder with a program, a text file and a data file, and packs it with several
// command-line archivers in turn. Each archive must install with its contents and the executable
// bit intact.
TEST_F (HostileArchiveTest, ArchivesThatTheUsualArchiversWriteInstall)
{
    const auto made = temp / "made";
    const auto app = made.getChildFile ("App");
    const std::string program ("#!/bin/sh\nexit 0\n");
    // 20,000 bytes passed through deflate, followed by 3,000 plain bytes; compared byte for byte
    // after the install.
    const auto data = center::testing::deflate (std::string (20000, 'd')) + std::string (3000, 'e');
    app.getChildFile ("lib").createDirectory();
    app.getChildFile ("App.exe").replaceWithData (program.data(), program.size());
    app.getChildFile ("notes.txt").replaceWithText ("notes");
    app.getChildFile ("lib/data.bin").replaceWithData (data.data(), data.size());
    ::chmod (app.getChildFile ("App.exe").getFullPathName().toRawUTF8(), 0755);
    ::chmod (app.getChildFile ("notes.txt").getFullPathName().toRawUTF8(), 0644);

    // Quoted so that a temporary path with spaces survives the shell.
    const auto archive = (temp / "made.zip").getFullPathName().quoted();
    // Writes to standard output, which the case pipes through cat, so the writer cannot seek back
    // in it.
    const auto python = juce::String ("import os, sys, zipfile\n"
                                      "with zipfile.ZipFile(sys.stdout.buffer, \"w\", zipfile.ZIP_DEFLATED) as z:\n"
                                      "    for folder, _, files in os.walk(\"App\"):\n"
                                      "        z.write(folder)\n"
                                      "        for f in files: z.write(os.path.join(folder, f))\n");

    const struct
    {
        const char* what;
        juce::String command; // run in the folder that holds App
    } cases[] = {
        { "bsdtar into a file", "bsdtar --format zip -cf - App > " + archive },
        { "bsdtar through a pipe", "bsdtar --format zip -cf - App | cat > " + archive },
        { "bsdtar, stored", "bsdtar --format zip --options zip:compression=store -cf " + archive + " App" },
        { "Info-ZIP zip", "zip -qr " + archive + " App" },
        { "Info-ZIP zip through a pipe", "zip -qr - App | cat > " + archive },
        { "Python's zipfile through a pipe", "python3 -c " + python.quoted ('\'') + " | cat > " + archive },
        { "7-Zip", "7zz a -tzip -bso0 -bsp0 " + archive + " App" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        root.deleteRecursively();
        (temp / "made.zip").deleteFile();
        // A nonzero exit, for example when an archiver is not installed, fails the case before any
        // install runs.
        ASSERT_EQ (std::system (("cd " + made.getFullPathName().quoted() + " && " + c.command).toRawUTF8()), 0);

        const auto result = installProgram (temp / "made.zip", "Tool", root, staging, {});

        ASSERT_TRUE (result.ok) << result.message;
        EXPECT_EQ (result.location.loadFileAsString().toStdString(), program);
        // access with X_OK confirms that the executable bit from the archive survived the install.
        EXPECT_NE (::access (result.location.getFullPathName().toRawUTF8(), X_OK), -1);
        EXPECT_EQ (result.location.getSiblingFile ("notes.txt").loadFileAsString(), "notes");
        juce::MemoryBlock placed;
        result.location.getSiblingFile ("lib/data.bin").loadFileAsData (placed);
        EXPECT_EQ (std::string (static_cast<const char*> (placed.getData()), placed.getSize()), data);
    }
}

#endif

TEST_F (HostileArchiveTest, TheDemoArchivesUnpack)
{
    // Every zip in the demo folder must unpack into staging and hold a program that findProgram
    // can locate; an empty folder runs no case.
    for (const auto& archive : juce::File (CENTER_DEMO_FOLDER).findChildFiles (juce::File::findFiles, false, "*.zip"))
    {
        SCOPED_TRACE (archive.getFileName());
        staging.deleteRecursively();

        EXPECT_TRUE (unzipTo (archive, staging));
        EXPECT_NE (findProgram (staging), juce::File());
    }
}
} // namespace
