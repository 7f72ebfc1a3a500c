/*
 * Checks how Session saves, loads and clears session.json in a data folder. A save writes three
 * members in a fixed order with CRLF breaks and creates missing parent folders. On POSIX it leaves
 * mode 0600 whatever the umask. A load accepts any file and reads whatever is missing, malformed
 * or of another JSON type as empty strings. The failure tests check that a save which cannot
 * finish leaves the earlier file and folder as they were.
 */
#include <gtest/gtest.h>

#include "server/Session.h"
#include "support/Environment.h"
#include "support/FullDisk.h"
#include "support/TempFolder.h"
#include "support/Utf8.h"

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

using namespace center;
using namespace center::testing;

namespace
{
// Raw bytes, with no text decoding, so line breaks, escapes and byte-order marks compare exactly;
// a missing file gives an empty string.
std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.isEmpty() ? std::string() : std::string (static_cast<const char*> (block.getData()), block.getSize());
}

class SessionFile : public ::testing::Test
{
protected:
    juce::File file() const { return folder.file().getChildFile ("session.json"); }

    void write (const std::string& bytes) const { file().replaceWithData (bytes.data(), bytes.size()); }

    TempFolder folder;
};

#if ! JUCE_WINDOWS
// Permission bits, or 0 when stat fails, so a missing file never matches 0600.
unsigned modeOf (const juce::File& file)
{
    struct stat info
    {
    };
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (unsigned) (info.st_mode & 07777) : 0u;
}

// Sets the process's umask for one test and puts the old one back.
struct ScopedUmask
{
    // umask returns the mask it replaces, which the destructor restores for later tests.
    explicit ScopedUmask (mode_t mask)
        : previous (::umask (mask))
    {
    }
    ~ScopedUmask() { ::umask (previous); }
    mode_t previous;
};
#endif
} // namespace

TEST_F (SessionFile, SaveWritesTheExactFileForm)
{
    // The token's quote and backslash must come out escaped, while the non-ASCII letter is written
    // as plain UTF-8.
    const Session session { utf8 ("jürgen@beispiel.de"), "tok \"1\"\\", "http://127.0.0.1:8080/" };

    session.save (folder.file());

    EXPECT_EQ (bytesOf (file()), "{\r\n"
                                 "  \"email\": \"jürgen@beispiel.de\",\r\n"
                                 "  \"token\": \"tok \\\"1\\\"\\\\\",\r\n"
                                 "  \"server\": \"http://127.0.0.1:8080/\"\r\n"
                                 "}");
}

TEST_F (SessionFile, SaveCreatesTheFolderWithItsParents)
{
    const auto dataFolder = folder / "a/b/Halvorn Center";

    Session { "e", "t", "s" }.save (dataFolder);

    EXPECT_EQ (bytesOf (dataFolder.getChildFile ("session.json")),
               "{\r\n  \"email\": \"e\",\r\n  \"token\": \"t\",\r\n  \"server\": \"s\"\r\n}");
}

#if ! JUCE_WINDOWS
// The bearer token is for the owner alone: on POSIX systems the file is written with mode 0600.
TEST_F (SessionFile, SavedFileIsReadableAndWritableByItsOwnerOnly)
{
    // Even with no mask at all the file must be 0600; deleting first makes each save create the
    // file anew.
    for (const mode_t mask : { 0000u, 0022u, 0077u })
    {
        SCOPED_TRACE (mask);
        const ScopedUmask umask (mask);
        file().deleteFile();

        Session { "a@b.de", "secret", "s" }.save (folder.file());

        EXPECT_EQ (modeOf (file()), 0600u);
    }
}

TEST_F (SessionFile, AnEarlierFileReadableByOthersBecomesOwnerOnlyAndNoTemporaryFileStays)
{
    write ("{}");
    ::chmod (file().getFullPathName().toRawUTF8(), 0644);

    Session { "a@b.de", "secret", "s" }.save (folder.file());
    Session::clearToken (folder.file());

    EXPECT_EQ (modeOf (file()), 0600u);
    // Counting with and without hidden files shows that no temporary file, hidden or not, is left
    // beside session.json.
    EXPECT_EQ (
        folder.file().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
        1);
    EXPECT_EQ (folder.file().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F (SessionFile, ASaveThatDoesNotFitOnTheDiskKeepsTheStoredSessionWholeAndOwnerOnly)
{
    Session { "a@b.de", "stored token", "s" }.save (folder.file());
    const auto before = bytesOf (file());

    // The child process may not write more than 1024 bytes to a file, so the 4000-byte token
    // cannot fit. The child must still reach its end and report done.
    const auto report =
        inChildWithFileSizeLimit (1024,
                                  [&]
                                  {
                                      Session { "a@b.de", std::string (4000, 't'), "s" }.save (folder.file());
                                      return std::string ("done");
                                  });

    EXPECT_EQ (report, "done");
    // Bytes, token, mode and the single child entry all match the earlier state.
    EXPECT_EQ (bytesOf (file()), before);
    EXPECT_EQ (Session::load (folder.file()).token, "stored token");
    EXPECT_EQ (modeOf (file()), 0600u);
    EXPECT_EQ (folder.file().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}
#endif

TEST_F (SessionFile, LoadReadsWhatSaveWrote)
{
    // Control characters as JUCE escapes them, BEL (\a) among them, which JSON does not know.
    const Session saved { utf8 ("ö@ä.de"), "t\r\n\t\a\b\f\x01\x1f\x7f\"\\/", utf8 ("https://api.halvorn.example") };

    // Whatever save escapes, the slash, DEL and low control bytes among them, load must turn back
    // into the same string.
    saved.save (folder.file());
    const auto loaded = Session::load (folder.file());

    EXPECT_EQ (loaded.email, saved.email);
    EXPECT_EQ (loaded.token, saved.token);
    EXPECT_EQ (loaded.server, saved.server);
}

// The same e-mail address on every run, however the file escapes it.
TEST_F (SessionFile, AnEscapedSurrogatePairIsReadAsTheOneCharacterItEncodes)
{
    // Load must join the surrogate-pair escape into one character, and a second save and load must
    // give the same string.
    write (R"({"email":"j\u00fcrgen\ud83d\ude00@example.de","token":"t"})");

    const auto loaded = Session::load (folder.file());
    EXPECT_EQ (std::string (loaded.email.toRawUTF8(), loaded.email.getNumBytesAsUTF8()),
               "j\xc3\xbcrgen\xf0\x9f\x98\x80@example.de");

    loaded.save (folder.file());
    EXPECT_EQ (Session::load (folder.file()).email, loaded.email);
}

TEST_F (SessionFile, LoadTakesAnyJsonAndReadsWhatIsMissingOrMalformedAsEmpty)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> content; // none: no file
        const char *email, *token, *server;
    };

    // A top-level array counts as no session, and a number member becomes text. Null and wrongly
    // cased names give empty. A UTF-8 or UTF-16 byte-order mark is accepted, and the UTF-16 text
    // has an explicit length because it holds zero bytes.
    const Case cases[] = {
        { "no file", std::nullopt, "", "", "" },
        { "empty", "", "", "", "" },
        { "not JSON", "token=abc", "", "", "" },
        { "array", R"([{"email":"a","token":"b","server":"c"}])", "", "", "" },
        { "other order, extra members, LF", "{\"server\":\"s\",\n\"x\":1,\"token\":\"t\",\"email\":\"e\"}", "e", "t",
          "s" },
        { "missing member and number", R"({"email":42})", "42", "", "" },
        { "null and other case", R"({"email":null,"Token":"t","server":""})", "", "", "" },
        { "with BOM", "\xef\xbb\xbf{\"token\":\"t\"}", "", "t", "" },
        { "UTF-16 with BOM", std::string ("\xff\xfe{\0\"\0t\0o\0k\0e\0n\0\"\0:\0\"\0\xfc\0\"\0}\0", 28), "", "\xc3\xbc",
          "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file().deleteFile();

        if (c.content)
            write (*c.content);

        const auto session = Session::load (folder.file());
        EXPECT_EQ (session.email, c.email);
        EXPECT_EQ (session.token, c.token);
        EXPECT_EQ (session.server, c.server);
    }
}

TEST_F (SessionFile, ExtraMembersAndOtherFormsAreGoneAfterTheNextSave)
{
    // A save after a load keeps only the three known members, so an array or an empty file comes
    // back as three empty members.
    for (const std::string before : { R"({"x":1,"email":"e","token":"t","server":"s","y":[1]})", "[]", "" })
    {
        SCOPED_TRACE (before);
        write (before);

        Session::load (folder.file()).save (folder.file());

        EXPECT_EQ (bytesOf (file()), before.front() == '{'
                                         ? "{\r\n  \"email\": \"e\",\r\n  \"token\": \"t\",\r\n  \"server\": \"s\"\r\n}"
                                         : "{\r\n  \"email\": \"\",\r\n  \"token\": \"\",\r\n  \"server\": \"\"\r\n}");
    }
}

TEST_F (SessionFile, ClearTokenWithoutAFileWritesThreeEmptyMembers)
{
    Session::clearToken (folder.file());

    EXPECT_EQ (bytesOf (file()), "{\r\n  \"email\": \"\",\r\n  \"token\": \"\",\r\n  \"server\": \"\"\r\n}");
#if ! JUCE_WINDOWS
    EXPECT_EQ (modeOf (file()), 0600u);
#endif
}

TEST_F (SessionFile, ClearTokenKeepsTheStoredEmailAndServer)
{
    Session { "stored@b.de", "tok", "http://stored" }.save (folder.file());
    // clearToken rereads the stored file rather than using any session in memory, and empties only
    // the token.
    const Session inMemory { "other@b.de", "other", "http://other" };

    Session::clearToken (folder.file());

    EXPECT_EQ (bytesOf (file()),
               "{\r\n  \"email\": \"stored@b.de\",\r\n  \"token\": \"\",\r\n  \"server\": \"http://stored\"\r\n}");
    EXPECT_EQ (inMemory.token, "other");
}

TEST_F (SessionFile, SaveThatCannotWriteLeavesThePreviousStateAsItWas)
{
    if (center::testing::runningUnderWine())
        GTEST_SKIP() << "Wine's ReplaceFileW moves a folder aside to replace it, where Windows refuses";

    // The data folder is a file: nothing can be created in it.
    const auto notAFolder = folder / "plain-file";
    // A plain file stands where the data folder should be; its text must survive the failed save.
    notAFolder.replaceWithText ("keep");

    Session { "e", "t", "s" }.save (notAFolder);

    EXPECT_EQ (notAFolder.loadFileAsString(), "keep");

    // "session.json" is a folder with something in it: the temporary file cannot replace it.
    const auto blocked = folder / "blocked";
    blocked.getChildFile ("session.json").createDirectory();
    blocked.getChildFile ("session.json").getChildFile ("inside").replaceWithText ("x");

    Session { "e", "t", "s" }.save (blocked);

    EXPECT_EQ (blocked.getChildFile ("session.json/inside").loadFileAsString(), "x");
    // A single entry means the failed replace left no temporary file behind.
    EXPECT_EQ (blocked.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}
