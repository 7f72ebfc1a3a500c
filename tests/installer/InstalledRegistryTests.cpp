/*
 * Tests that InstalledRegistry reads its JSON array leniently and writes it back in a fixed
 * layout. Content that is not an array loads as empty and stays on disk until the next set
 * replaces it. Every array element becomes an entry, and find and set act on the first entry whose
 * product matches exactly. Locations round-trip through UTF-8 with JSON escapes. The fixture
 * writes raw text to the registry file, loads a fresh registry from it and reads the bytes back,
 * so each test compares disk content with an exact string.
 */
#include <gtest/gtest.h>

#include "installer/InstalledRegistry.h"
#include "support/FullDisk.h"
#include "support/TempFolder.h"

using namespace center;

namespace
{
// Writes a file as it stands, and the folders above it.
void write (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    // No Unicode header and no line-ending conversion, so the file holds exactly the given text,
    // CRLFs included.
    file.replaceWithText (text, false, false, nullptr);
}

class InstalledRegistryTest : public ::testing::Test
{
protected:
    InstalledRegistry loaded (const juce::String& text) const
    {
        write (file, text);
        // A new registry is pointed at the file each time, so nothing carries over from an earlier
        // load.
        return loadedAsItIs();
    }

    InstalledRegistry loadedAsItIs() const
    {
        InstalledRegistry registry;
        registry.file = file;
        registry.load();
        return registry;
    }

    juce::String bytesOnDisk() const
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        // Decoded as UTF-8 from the raw bytes, so the comparison sees exactly what was written.
        return juce::String::fromUTF8 (static_cast<const char*> (data.getData()), static_cast<int> (data.getSize()));
    }

    center::testing::TempFolder temp;
    const juce::File file = temp / "data/Halvorn Center/installed.json";
    const juce::File program = temp / "Programs/Tool/Tool.exe";
};

TEST_F (InstalledRegistryTest, TheFirstEntryCreatesTheFolderAndTheFile)
{
    auto registry = loadedAsItIs();
    EXPECT_TRUE (registry.entries.empty());

    registry.set ({ "tool", "1.2", program });

    // The layout is two-space indents with CRLF line ends, and backslashes in a Windows path
    // appear doubled.
    EXPECT_EQ (bytesOnDisk(),
               "[\r\n  {\r\n    \"product\": \"tool\",\r\n    \"version\": \"1.2\",\r\n    \"location\": \"" +
                   program.getFullPathName().replace ("\\", "\\\\") + "\"\r\n  }\r\n]");
}

TEST_F (InstalledRegistryTest, ContentThatIsNoArrayGivesAnEmptyRegistryAndIsReplacedOnTheNextSet)
{
    for (const auto* text : { "{}", "null", "", "[{\"product\": \"a\"", "42", "\"text\"", "{\"product\": \"a\"}" })
    {
        SCOPED_TRACE (text);
        auto registry = loaded (text);

        EXPECT_TRUE (registry.entries.empty());
        // Loading leaves unreadable content untouched on disk until a set rewrites it.
        EXPECT_EQ (file.loadFileAsString(), text);

        registry.set ({ "tool", "1", {} });
        EXPECT_EQ (
            bytesOnDisk(),
            "[\r\n  {\r\n    \"product\": \"tool\",\r\n    \"version\": \"1\",\r\n    \"location\": \"\"\r\n  }\r\n]");
    }

    // A folder where the file should be also loads as empty.
    file.deleteFile();
    file.createDirectory();
    EXPECT_TRUE (loadedAsItIs().entries.empty());
}

TEST_F (InstalledRegistryTest, EveryElementBecomesAnEntry)
{
    // Elements that are not objects still take a slot, so indices keep matching the array; the
    // numeric version 1.5 is read as the text 1.5.
    const auto registry =
        loaded (R"([7, "text", {"product": "p"}, {"product": "q", "version": 1.5, "location": ""}, null])");

    const struct
    {
        juce::String product, version;
    } expected[] = { { "", "" }, { "", "" }, { "p", "" }, { "q", "1.5" }, { "", "" } };

    ASSERT_EQ (registry.entries.size(), std::size (expected));

    for (size_t i = 0; i < registry.entries.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (registry.entries[i].product, expected[i].product);
        EXPECT_EQ (registry.entries[i].version, expected[i].version);
        EXPECT_EQ (registry.entries[i].location, juce::File());
    }

    registry.save();
    // After save, the version is written as a quoted string.
    EXPECT_TRUE (bytesOnDisk().contains ("\"product\": \"q\",\r\n    \"version\": \"1.5\","));
}

// A location escaped as servers and JUCE's own writer escape it is the folder the program is in.
TEST_F (InstalledRegistryTest, AnEscapedSurrogatePairInALocationIsTheOneCharacterItEncodes)
{
    // Backslashes are doubled so that a Windows temporary path stays valid inside the JSON string.
    const auto folder = temp.file().getFullPathName().replace ("\\", "\\\\");
    const auto registry =
        loaded (R"([{"product":"spiel","version":"1","location":")" + folder + R"(/Spiel \ud83c\udfae/Spiel.exe"}])");

    ASSERT_EQ (registry.entries.size(), 1u);
    // The escaped pair must decode to one four-byte UTF-8 character, not two separate halves.
    const auto expected = temp.file().getChildFile (juce::String::fromUTF8 ("Spiel \xf0\x9f\x8e\xae/Spiel.exe"));
    EXPECT_EQ (registry.entries[0].location, expected);
}

TEST_F (InstalledRegistryTest, DuplicatesStayAndOnlyTheFirstIsFoundAndReplaced)
{
    auto registry = loaded (R"([{"product": "a", "version": "1", "location": ""},
                                {"product": "b", "version": "1", "location": ""},
                                {"product": "a", "version": "2", "location": ""}])");

    // find returns the first match and compares letter case exactly.
    EXPECT_EQ (registry.find ("a")->version, "1");
    EXPECT_FALSE (registry.find ("A").has_value());
    EXPECT_FALSE (registry.find ("c").has_value());

    // set replaces only the first "a", in place; "A" differs in case, so it is appended at the
    // end.
    registry.set ({ "a", "3", program });
    registry.set ({ "A", "9", {} });

    const auto reloaded = loadedAsItIs();
    const struct
    {
        juce::String product, version;
        juce::File location;
    } expected[] = { { "a", "3", program }, { "b", "1", {} }, { "a", "2", {} }, { "A", "9", {} } };

    // Checked both on the registry in memory and on one read back from disk, which must agree.
    for (const auto* registryInUse : { &std::as_const (registry), &reloaded })
    {
        ASSERT_EQ (registryInUse->entries.size(), std::size (expected));

        for (size_t i = 0; i < std::size (expected); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (registryInUse->entries[i].product, expected[i].product);
            EXPECT_EQ (registryInUse->entries[i].version, expected[i].version);
            EXPECT_EQ (registryInUse->entries[i].location, expected[i].location);
        }
    }
}

TEST_F (InstalledRegistryTest, AnEntryWhoseProgramIsGoneIsStillFound)
{
    auto registry = loadedAsItIs();
    registry.set ({ "tool", "1", program });

    // find does not require the location to exist.
    EXPECT_FALSE (program.exists());
    EXPECT_EQ (loadedAsItIs().find ("tool")->location, program);
}

TEST_F (InstalledRegistryTest, PathsAreWrittenInUtf8WithJsonEscapesAndReadBack)
{
    const auto location = temp.file().getChildFile (juce::CharPointer_UTF8 ("Grüße \"Q\"/Tool.exe"));

    auto registry = loadedAsItIs();
    registry.set ({ "tool", "1", location });

    juce::MemoryBlock data;
    file.loadFileAsData (data);
    // Windows separates with backslashes, which JSON escapes too.
    const auto expected = juce::String ("\"location\": \"") + temp.file().getFullPathName().replace ("\\", "\\\\") +
                          juce::String (juce::CharPointer_UTF8 ("/Grüße \\\"Q\\\"/Tool.exe\""))
                              .replace ("/", juce::String (juce::File::getSeparatorString()).replace ("\\", "\\\\"));

    EXPECT_TRUE (data.toString().contains (expected));
    // A first byte of 0xEF would begin a UTF-8 byte-order mark, and none must be written.
    EXPECT_NE (data[0], '\xef');
    EXPECT_EQ (loadedAsItIs().find ("tool")->location, location);
}

TEST_F (InstalledRegistryTest, APathFromAnotherSystemIsWrittenBackAsItWas)
{
    const auto text =
        juce::String::fromUTF8 ("[\r\n  {\r\n    \"product\": \"tool\",\r\n    \"version\": \"1\",\r\n"
                                "    \"location\": \"C:\\\\Users\\\\Jörg\\\\Tool\\\\Tool.exe\"\r\n  }\r\n]");

    auto registry = loaded (text);
    registry.save();

    // The bytes are compared whole, so save must keep the other system's separators and escapes
    // exactly.
    EXPECT_EQ (bytesOnDisk(), text);
}

TEST_F (InstalledRegistryTest, AFailedWriteKeepsTheEntryInMemory)
{
    file.getParentDirectory().deleteRecursively();
    // With a file where the data folder belongs, the registry file cannot be created.
    write (file.getParentDirectory(), "a file where the data folder belongs");

    auto registry = loadedAsItIs();
    registry.set ({ "tool", "1", program });

    // The write fails, yet the entry in memory is still updated.
    EXPECT_EQ (registry.find ("tool")->location, program);
    EXPECT_FALSE (file.exists());
}
} // namespace

#if ! JUCE_WINDOWS
// Sets a record of more than 2,000 bytes in a child process whose file size limit is 1,024 bytes:
// the 300 copies of "Ordner/" alone take 2,100 bytes.
TEST_F (InstalledRegistryTest, ARecordThatDoesNotFitOnTheDiskKeepsTheFileWholeAndLeavesNoTemporaryFile)
{
    auto registry = loadedAsItIs();
    registry.set ({ "tool", "1.2", program });
    const auto before = bytesOnDisk();
    const auto longPath = program.getSiblingFile (juce::String::repeatedString ("Ordner/", 300) + "Tool");

    const auto report = center::testing::inChildWithFileSizeLimit (1024,
                                                                   [&]
                                                                   {
                                                                       registry.set ({ "other", "1.0", longPath });

                                                                       return std::string ("done");
                                                                   });

    // The child must run to its end and hand back the lambda's text.
    EXPECT_EQ (report, "done");
    EXPECT_EQ (bytesOnDisk(), before);
    ASSERT_EQ (loadedAsItIs().entries.size(), 1u);
    // Only one child in the data folder, so no temporary file is left next to the registry file.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}
#endif
