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

#if JUCE_LINUX && defined(CENTER_REFERENCE_PICTURES)

namespace
{
// Half the size, each pixel the mean of four: the references stay small, and a colour, a
// position or a text that changed still shows.
juce::Image halved (const juce::Image& image)
{
    const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);
    juce::Image half (juce::Image::ARGB, image.getWidth() / 2, image.getHeight() / 2, false);

    for (int y = 0; y < half.getHeight(); ++y)
    {
        for (int x = 0; x < half.getWidth(); ++x)
        {
            int sums[4] = {};

            for (const auto& [dx, dy] : { std::pair { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } })
            {
                const auto c = source.getPixelColour (2 * x + dx, 2 * y + dy);
                sums[0] += c.getAlpha();
                sums[1] += c.getRed();
                sums[2] += c.getGreen();
                sums[3] += c.getBlue();
            }

            half.setPixelAt (x, y,
                             juce::Colour ((juce::uint8) ((sums[1] + 2) / 4), (juce::uint8) ((sums[2] + 2) / 4),
                                           (juce::uint8) ((sums[3] + 2) / 4), (juce::uint8) ((sums[0] + 2) / 4)));
        }
    }

    return half;
}

// Pixels where a channel differs by more than rounding; the same renderer and typeface give
// the same pixels, so a few such pixels at most, on the edges of glyphs, are let pass.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    constexpr int tolerance = 3;
    auto count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);

            if (std::abs (p.getRed() - q.getRed()) > tolerance || std::abs (p.getGreen() - q.getGreen()) > tolerance ||
                std::abs (p.getBlue() - q.getBlue()) > tolerance || std::abs (p.getAlpha() - q.getAlpha()) > tolerance)
                ++count;
        }
    }

    return count;
}
} // namespace

// The references are this program's own pictures, halved, looked at and found right. When a
// change to the views is meant, the run leaves its pictures in the build's "tests/pictures":
// look at them, then copy them over the references.
TEST_F (PictureRun, ThePicturesMatchTheReviewedReferences)
{
    // The typeface of the references and no other: DejaVu Sans of fonts-dejavu-core.
    const auto fonts = root / "fonts";
    fonts.createDirectory();

    for (const juce::String name : { "DejaVuSans.ttf", "DejaVuSans-Bold.ttf" })
    {
        const auto font = juce::File ("/usr/share/fonts/truetype/dejavu").getChildFile (name);
        ASSERT_TRUE (font.existsAsFile()) << "needs fonts-dejavu-core, which scripts/setup.sh installs";
        ASSERT_TRUE (font.copyFileTo (fonts.getChildFile (name)));
    }

    environment.set ("JUCE_FONT_PATH", fonts.getFullPathName());

    const auto folder = root / "bilder";
    ASSERT_TRUE (run ({ "--bild", folder.getFullPathName() }));

    const juce::File references (CENTER_REFERENCE_PICTURES);
    const juce::File artefacts (CENTER_PICTURE_ARTEFACTS);

    for (auto* name : { "anmelden.png", "programme.png", "laden.png" })
    {
        SCOPED_TRACE (name);
        const auto picture = halved (juce::ImageFileFormat::loadFrom (folder.getChildFile (name)));
        const auto reference = juce::ImageFileFormat::loadFrom (references.getChildFile (name));

        const auto same = reference.getBounds() == picture.getBounds() && differingPixels (picture, reference) <= 8;
        EXPECT_TRUE (same) << "differs from " << references.getChildFile (name).getFullPathName() << " in "
                           << (reference.isValid() && reference.getBounds() == picture.getBounds()
                                   ? differingPixels (picture, reference)
                                   : -1)
                           << " pixels; this run's picture: " << artefacts.getChildFile (name).getFullPathName();

        if (! same)
        {
            artefacts.createDirectory();
            const auto file = artefacts.getChildFile (name);
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (picture, out);
        }
    }
}

#endif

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
