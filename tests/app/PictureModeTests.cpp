// The picture mode: which command lines ask for pictures, and the built program writing them
// as a child process, without a display, a data folder or a request.

#include <gtest/gtest.h>

#include "app/PictureMode.h"
#include "support/Environment.h"
#include "support/StandInServer.h"
#include "support/TempFolder.h"

using namespace center;
using namespace center::testing;

TEST (PictureMode, FolderTokenOfTheCommandLine)
{
    struct Case
    {
        const char* commandLine;
        std::optional<const char*> folder;
    };

    const Case cases[] = {
        { "", std::nullopt },
        { "--bild", std::nullopt },
        { "--verbose --bild", std::nullopt },
        { "--bild /tmp/bilder", "/tmp/bilder" },
        { "--bild\t/tmp/bilder", "/tmp/bilder" },
        { "--bild \"/tmp/meine bilder\"", "/tmp/meine bilder" },
        { "--bild '/tmp/bilder'", "/tmp/bilder" },
        { "--bild  /tmp/bilder", "" },
        { "--BILD /tmp/bilder", std::nullopt },
        { "--Bild /tmp/bilder", std::nullopt },
        { "--bild=/tmp/bilder", std::nullopt },
        { "--bilder /tmp/bilder", std::nullopt },
        { "--bild --bild /tmp/bilder", "--bild" },
        { "x --bild eins --bild zwei", "eins" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.commandLine);
        const auto token = pictureFolderToken (c.commandLine);
        ASSERT_EQ (token.has_value(), c.folder.has_value());
        if (token)
        {
            EXPECT_EQ (*token, *c.folder);
        }
    }
}

#ifdef CENTER_PROGRAM

class PictureRun : public ::testing::Test
{
protected:
    TempFolder root;
    StandInServer server;
    ScopedEnvironment environment { { { "DISPLAY", displayForHeadlessChild() },
                                      { "WAYLAND_DISPLAY", std::nullopt },
                                      { "SOFTWARE_CENTER_DATA", (root / "daten").getFullPathName() },
                                      { "SOFTWARE_CENTER_SERVER", server.url() } } };

    // Runs the program with the arguments; true when it ended by itself, successfully.
    static bool run (const juce::StringArray& arguments)
    {
        juce::StringArray command { CENTER_PROGRAM };
        command.addArray (arguments);

        juce::ChildProcess process;
        return process.start (command, 0) && finishedWell (process);
    }

    // Runs the program with the folder in quotes: on Linux they arrive inside the argument; on
    // Windows they stand in the command line as written, as a shell there passes them (in an
    // argument list JUCE would escape them, and the program would see quotes in the name).
    static bool runQuoted (const juce::File& folder)
    {
#if JUCE_WINDOWS
        juce::ChildProcess process;
        return process.start (juce::String (CENTER_PROGRAM).quoted() + " --bild " + folder.getFullPathName().quoted(),
                              0) &&
               finishedWell (process);
#else
        return run ({ "--bild", folder.getFullPathName().quoted() });
#endif
    }

    static bool finishedWell (juce::ChildProcess& process)
    {
        return process.waitForProcessToFinish (60000) && process.getExitCode() == 0;
    }

    static void expectPictures (const juce::File& folder)
    {
        for (auto* name : { "anmelden.png", "programme.png", "laden.png" })
        {
            SCOPED_TRACE (name);
            const auto file = folder.getChildFile (name);

            juce::MemoryBlock bytes;
            ASSERT_TRUE (file.loadFileAsData (bytes));
            ASSERT_GT (bytes.getSize(), 16u);

            // A whole PNG: its signature first and its end chunk last, nothing after it.
            const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
            EXPECT_EQ (std::memcmp (bytes.getData(), signature, sizeof (signature)), 0);
            EXPECT_EQ (std::memcmp ((const char*) bytes.getData() + bytes.getSize() - 12, "\0\0\0\0IEND", 8), 0);

            const auto image = juce::ImageFileFormat::loadFrom (file);
            EXPECT_EQ (image.getWidth(), 1800);
            EXPECT_EQ (image.getHeight(), 1280);
        }
    }
};

TEST_F (PictureRun, WritesThreePicturesWithoutDisplayDataFolderOrRequest)
{
    const auto folder = root / "neu/bilder";

    ASSERT_TRUE (run ({ "--bild", folder.getFullPathName() }));

    expectPictures (folder);
    EXPECT_FALSE ((root / "daten").exists());
    EXPECT_EQ (server.requestCount(), 0u);

    // The first card's bar is filled to 42 %: its left end differs from its right end, along
    // its top edge, above the text.
    const auto loading = juce::ImageFileFormat::loadFrom (folder.getChildFile ("laden.png"));
    EXPECT_NE (loading.getPixelAt (2 * 712, 2 * 147), loading.getPixelAt (2 * 845, 2 * 147));
}

TEST_F (PictureRun, ASecondRunReplacesEachFileWhole)
{
    const auto folder = root / "bilder";
    folder.createDirectory();

    // Longer than any picture, so that a file written over it without truncating shows.
    juce::MemoryBlock junk (8 * 1024 * 1024, true);
    for (auto* name : { "anmelden.png", "programme.png", "laden.png" })
        folder.getChildFile (name).replaceWithData (junk.getData(), junk.getSize());

    ASSERT_TRUE (run ({ "--bild", folder.getFullPathName() }));
    expectPictures (folder);

    const auto first = folder.getChildFile ("laden.png").getSize();
    ASSERT_TRUE (run ({ "--bild", folder.getFullPathName() }));
    expectPictures (folder);
    EXPECT_EQ (folder.getChildFile ("laden.png").getSize(), first);
}

TEST_F (PictureRun, AFolderWithBlanksWorksQuotedOrNot)
{
    const auto plain = root / "meine bilder";
    const auto quoted = root / "noch mehr bilder";

    ASSERT_TRUE (run ({ "--bild", plain.getFullPathName() }));
    ASSERT_TRUE (runQuoted (plain));
    expectPictures (plain);

    ASSERT_TRUE (runQuoted (quoted));
    expectPictures (quoted);
}

TEST_F (PictureRun, AnEmptyFolderTokenWritesNothing)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "Linux only: the empty argument goes through a POSIX shell";
#endif
    const auto folder = root / "leer";
    folder.createDirectory();

    // Through a shell, which passes the empty argument on, in the folder where pictures
    // written "nowhere" would land.
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { "/bin/sh", "-c", "cd \"$1\" && exec \"$0\" --bild '' bilder",
                                                    CENTER_PROGRAM, folder.getFullPathName() },
                                0));
    ASSERT_TRUE (process.waitForProcessToFinish (60000));
    EXPECT_EQ (process.getExitCode(), 0u);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_FALSE ((root / "daten").exists());
}

#endif
