#include <gtest/gtest.h>

#include "Archive.h"
#include "installer/ProgramInstaller.h"
#include "platform/FileNames.h"
#include "platform/Shell.h"
#include "support/DemoProgram.h"
#include "support/Environment.h"
#include "support/FullDisk.h"
#include "support/TempFolder.h"
#include "support/Utf8.h"

// Tests of what only the freedesktop branch of the shell layer does are skipped on Windows;
// tests/windows holds the Windows branch's own.
#if JUCE_WINDOWS
#define SKIP_ON_WINDOWS(why) GTEST_SKIP() << "Linux only: " << why
#else
#define SKIP_ON_WINDOWS(why)
#endif

using namespace center;
using center::testing::ArchiveEntry;
using center::testing::makeArchive;
using center::testing::utf8;

namespace
{
// Writes a file as it stands, and the folders above it.
void write (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text, false, false, nullptr);
}

const auto notUnpacked = juce::String::fromUTF8 ("Die Datei ließ sich nicht entpacken.");
const juce::String noProgram ("In der Datei ist kein Programm.");
const juce::String nameRefused ("Der Programmname ist als Ordnername nicht erlaubt.");

juce::String replaceFailed (const juce::File& target)
{
    return "Die alte Fassung unter " + target.getFullPathName() +
           juce::String::fromUTF8 (" ließ sich nicht ersetzen. Ist das Programm noch offen?");
}

class ProgramInstallerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GLib read the run's data folder once, at the start: the Trash stays there.
        trashFolder =
            juce::File (center::testing::environmentVariable ("XDG_DATA_HOME").value_or ("")).getChildFile ("Trash");

        home.createDirectory();
        env.set ("HOME", home.getFullPathName());
        env.set (center::testing::demoHomeVariable(), home.getFullPathName());
        env.set ("XDG_DATA_HOME", (temp / "share").getFullPathName());
        env.set ("XDG_CONFIG_HOME", (temp / "config").getFullPathName());
    }

    InstallResult install (const std::vector<ArchiveEntry>& entries, const juce::String& name,
                           const juce::File& previous = {})
    {
        return installProgram (makeArchive (zip, entries), name, root, staging, previous);
    }

    // A folder in the programs root as an earlier install left it, marked so the Trash can be searched.
    juce::File placeOldVersion (const juce::String& name)
    {
        const auto folder = root.getChildFile (name);
        write (folder.getChildFile ("old.txt"), marker);
        write (folder.getChildFile ("Tool.exe"), "old");
        shell::createShortcut (folder.getChildFile ("Tool.exe"), name,
                               shell::shortcutFile (shell::startMenuFolder(), name));
        return folder;
    }

    bool oldVersionInTrash() const
    {
        for (const auto& entry : juce::RangedDirectoryIterator (trashFolder.getChildFile ("files"), false, "*",
                                                                juce::File::findDirectories))
            if (entry.getFile().getChildFile ("old.txt").loadFileAsString() == marker)
                return true;

        return false;
    }

    center::testing::TempFolder temp;
    center::testing::ScopedEnvironment env { {} };
    juce::File trashFolder;
    const juce::File home = temp / "home";
    const juce::File zip = temp / "data/Downloads/tool.zip";
    const juce::File staging = temp / "data/Staging/tool";
    const juce::File root = temp / "share/Programs/Halvorn Center";
    const juce::String marker = juce::Uuid().toString();

    // On Windows the Start menu is the user's, shared by the test processes that run at once: a
    // part of this process's own in the names keeps their shortcuts apart.
#if JUCE_WINDOWS
    const juce::String ownPart = " " + juce::Uuid().toString().substring (0, 12);
#else
    const juce::String ownPart;
#endif
};

struct Placement
{
    const char* what;
    std::vector<ArchiveEntry> entries;
    juce::String message;     // empty: placed
    const char* program = ""; // the location's name in the target
    std::vector<const char*> placed {};
    std::vector<const char*> notPlaced {};
};

TEST_F (ProgramInstallerTest, FindsTheProgramAndPlacesTheFolderThatHoldsIt)
{
    const Placement cases[] = {
        { "top level: the whole archive",
          { { "Tool.exe", "x" }, { "readme.txt", "r" }, { "data/a.bin", "a" } },
          {},
          "Tool.exe",
          { "Tool.exe", "readme.txt", "data/a.bin" } },
        { "only the folder of the program",
          { { "App/bin/App.exe", "x" }, { "App/bin/lib.dll", "l" }, { "App/data/d.txt", "d" } },
          {},
          "App.exe",
          { "App.exe", "lib.dll" },
          { "data", "bin", "App", "d.txt" } },
        { "a folder's own files before its subfolders",
          { { "sub/A.exe", "a" }, { "B.exe", "b" } },
          {},
          "B.exe",
          { "B.exe", "sub/A.exe" } },
        { "three levels down", { { "a/b/c/Tool.exe", "x" } }, {}, "Tool.exe" },
        { "upper-case extension", { { "APP.EXE", "x" } }, {}, "APP.EXE" },
        { "hidden folder searched",
          { { "._Setup.exe", "m" }, { ".hidden/Setup.exe", "x" } },
          {},
          "Setup.exe",
          { "Setup.exe" } },
        { "four levels down", { { "a/b/c/d/Tool.exe", "x" } }, noProgram },
        { "only under __MACOSX", { { "__MACOSX/Tool.exe", "x" }, { "__MACOSX/x/Tool.exe", "x" } }, noProgram },
        { "only inside an app bundle", { { "Tool.app/Tool.exe", "x" }, { "Other.APP/bin/Tool.exe", "x" } }, noProgram },
        { "resource fork only", { { "._Setup.exe", "m" } }, noProgram },
        { "a folder named like a program", { { "x.exe/readme.txt", "r" } }, noProgram },
        { "no entries", {}, notUnpacked },
        { "entry leading out", { { "Tool.exe", "x" }, { "../escaped.exe", "x" } }, notUnpacked },
        { "entry leading out from inside", { { "a/../../escaped.exe", "x" } }, notUnpacked },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        root.deleteRecursively();
        staging.deleteRecursively();

        const auto result = install (c.entries, "Tool");
        const auto target = root.getChildFile ("Tool");

        EXPECT_EQ (result.message, c.message);
        EXPECT_EQ (result.ok, c.message.isEmpty());
        EXPECT_FALSE (staging.getSiblingFile ("escaped.exe").exists());
        EXPECT_TRUE (zip.existsAsFile());

        if (c.message.isEmpty())
        {
            EXPECT_EQ (result.location, target.getChildFile (c.program));
            EXPECT_TRUE (result.location.existsAsFile());
            EXPECT_FALSE (staging.exists());

            for (const auto* path : c.placed)
                EXPECT_TRUE (target.getChildFile (path).exists()) << path;

            for (const auto* path : c.notPlaced)
                EXPECT_FALSE (target.getChildFile (path).exists()) << path;
        }
        else
        {
            EXPECT_EQ (result.location, juce::File());
            EXPECT_FALSE (target.exists());
            // A failed unpacking leaves what it got until the next install.
            EXPECT_EQ (staging.exists(), c.message == notUnpacked);
        }
    }
}

TEST_F (ProgramInstallerTest, TwoProgramsAtOneLevelTheFirstListedWins)
{
    ASSERT_TRUE (
        unzipTo (makeArchive (zip, { { "bin/A.exe", "a" }, { "bin/B.exe", "b" }, { "bin/C.exe", "c" } }), staging));

    juce::File firstListed;

    for (const auto& entry : juce::RangedDirectoryIterator (staging.getChildFile ("bin"), false, "*.exe"))
        if (firstListed == juce::File())
            firstListed = entry.getFile();

    EXPECT_EQ (findProgram (staging), firstListed);
}

TEST_F (ProgramInstallerTest, AFileThatIsNoArchiveIsNotUnpacked)
{
    zip.getParentDirectory().createDirectory();
    write (zip, "PK but not a zip archive");

    const auto result = installProgram (zip, "Tool", root, staging, {});

    EXPECT_EQ (result.message, notUnpacked);
    EXPECT_FALSE (result.ok);
    EXPECT_FALSE (root.getChildFile ("Tool").exists());
}

TEST_F (ProgramInstallerTest, LinksAreNeitherProgramsNorSearched)
{
    SKIP_ON_WINDOWS ("symbolic links need rights on Windows");
    const auto outside = temp / "outside";
    write (outside.getChildFile ("Found.exe"), "not part of the archive");
    write (staging.getChildFile ("readme.txt"), "r");
    ASSERT_TRUE (juce::File::createSymbolicLink (staging.getChildFile ("Tool.exe"),
                                                 outside.getChildFile ("Found.exe").getFullPathName(), false));
    ASSERT_TRUE (juce::File::createSymbolicLink (staging.getChildFile ("linked"), outside.getFullPathName(), false));

    EXPECT_FALSE (isProgramFile (staging.getChildFile ("Tool.exe")));
    EXPECT_EQ (findProgram (staging), juce::File());
}

TEST_F (ProgramInstallerTest, ProgramFilesAreFilesWithTheExeExtension)
{
    write (temp / "a/Tool.exe", "x");
    write (temp / "a/TOOL.EXE.txt", "x");
    (temp / "a/x.exe").createDirectory();

    EXPECT_TRUE (isProgramFile (temp / "a/Tool.exe"));
    EXPECT_FALSE (isProgramFile (temp / "a/TOOL.EXE.txt"));
    EXPECT_FALSE (isProgramFile (temp / "a/x.exe"));
    EXPECT_FALSE (isProgramFile (temp / "a/Missing.exe"));
    EXPECT_EQ (findProgramIn (temp / "a", -1), juce::File());
}

TEST_F (ProgramInstallerTest, ProgramsRootFollowsTheUsersDataFolder)
{
    SKIP_ON_WINDOWS ("the programs root follows XDG_DATA_HOME");
    EXPECT_EQ (programsRoot(), root);

    env.set ("XDG_DATA_HOME", {});
    EXPECT_EQ (programsRoot(), (temp / "home/.local/share/Programs/Halvorn Center"));

    env.set ("XDG_DATA_HOME", "relative/share");
    EXPECT_EQ (programsRoot(), (temp / "home/.local/share/Programs/Halvorn Center"));
}

TEST_F (ProgramInstallerTest, NamesAreMadeSafeForFoldersAndShortcuts)
{
    const struct
    {
        const char* name; // UTF-8
        juce::String safe;
    } cases[] = {
        { "Tool", "Tool" },
        { "A/B\\C:D*E?F\"G<H>I|J", "A_B_C_D_E_F_G_H_I_J" },
        { "Tab\there", "Tab_here_" },
        { "Tool. . ", "Tool" },
        { " Tool", " Tool" },
        { "../../etc", ".._.._etc" },
        { "~root", "~root" },
        { "C:\\Windows", "C__Windows" },
        { "COM10", "COM10" },
        { "CONSOLE", "CONSOLE" },
        { "Lpt0", "Lpt0" },
        { "", "" },
        { " . ", "" },
        { "..", "" },
        { "CON", "" },
        { "con.txt", "" },
        { "Aux .tar.gz", "" },
        { "nul.", "" },
        { "COM1", "" },
        { "lpt9.exe", "" },
        { "COM\u00b9", "" },
        { "com\u00b2.txt", "" },
        { "LPT\u00b3 .exe", "" },
        { "COM\u2074", juce::String (juce::CharPointer_UTF8 ("COM\u2074")) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (safeProgramName (juce::CharPointer_UTF8 (c.name)), c.safe);
    }

    EXPECT_EQ (safeProgramName (juce::CharPointer_UTF8 ("Grüße")), juce::String (juce::CharPointer_UTF8 ("Grüße")));
}

TEST (ProgramFolder, ANameLongerThanAWindowsFileNameMakesNoFolder)
{
    // Windows counts UTF-16 units: a character beyond the first 65,536 counts twice.
    const struct
    {
        const char* what;
        juce::String name;
        bool kept;
    } cases[] = {
        { "255 units of ASCII", juce::String::repeatedString ("a", 255), true },
        { "256 units of ASCII", juce::String::repeatedString ("a", 256), false },
        { "255 units of umlauts", juce::String::repeatedString (utf8 ("ä"), 255), true },
        { "255 units with pairs of surrogates", juce::String::repeatedString (utf8 ("🎵"), 127) + "a", true },
        { "256 units with pairs of surrogates", juce::String::repeatedString (utf8 ("🎵"), 128), false },
        { "258 units, 255 without the trailing dots", juce::String::repeatedString ("a", 255) + "...", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (programFolder (juce::File::getSpecialLocation (juce::File::tempDirectory), c.name) != juce::File(),
                   c.kept);
    }
}

TEST_F (ProgramInstallerTest, ARefusedNameTouchesNothing)
{
    write (staging.getChildFile ("earlier.txt"), "kept");

    for (const auto* name : { "", "..", "CON", "com3.zip", " . " })
    {
        SCOPED_TRACE (name);
        const auto result = install ({ { "Tool.exe", "x" } }, name);

        EXPECT_EQ (result.message, nameRefused);
        EXPECT_FALSE (result.ok);
        EXPECT_TRUE (staging.getChildFile ("earlier.txt").existsAsFile());
        EXPECT_FALSE (root.exists());
    }
}

TEST_F (ProgramInstallerTest, TheTargetAndTheShortcutStayDirectChildren)
{
    for (const auto* start : { "../../escape", "~", "~root", "/etc" })
    {
        const auto name = start + ownPart;
        SCOPED_TRACE (name);
        const auto result = install ({ { "Tool.exe", "x" } }, name);

        ASSERT_TRUE (result.ok) << result.message;
        EXPECT_EQ (result.location.getParentDirectory().getParentDirectory(), root);
        EXPECT_EQ (result.location.getParentDirectory().getFileName(), safeProgramName (name));
        EXPECT_TRUE (shell::shortcutFile (shell::startMenuFolder(), safeProgramName (name)).existsAsFile());
    }

#if JUCE_WINDOWS
    EXPECT_EQ (
        shell::startMenuFolder().findChildFiles (juce::File::findFilesAndDirectories, true, "*" + ownPart + "*").size(),
        4);
#else
    EXPECT_EQ (shell::startMenuFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 4);
#endif
}

TEST_F (ProgramInstallerTest, TheShortcutNamesTheProgramAndItsPath)
{
    SKIP_ON_WINDOWS ("Desktop Entry file");
    const auto result = install ({ { "Tool.exe", "x" } }, "Tool \"Beta\" $1 100%");
    const auto link = shell::startMenuFolder().getChildFile ("halvorn-Tool _Beta_ $1 100%.desktop");

    ASSERT_TRUE (result.ok) << result.message;
    EXPECT_EQ (shell::startMenuFolder(), temp / "share/applications");
    EXPECT_EQ (link.loadFileAsString(), "[Desktop Entry]\nType=Application\nName=Tool \"Beta\" $1 100%\nExec=\"" +
                                            root.getFullPathName() +
                                            "/Tool _Beta_ \\\\$1 100%%/Tool.exe\"\nX-Halvorn-Center=true\n");
}

TEST_F (ProgramInstallerTest, MenuEntriesThatThisSystemDidNotWriteAreNeverReplaced)
{
    SKIP_ON_WINDOWS ("Desktop Entry file");
    const auto applications = shell::startMenuFolder();
    const auto elsewhere = temp / "elsewhere.desktop";
    write (elsewhere, "[Desktop Entry]\nName=Woanders\n");

    // The system's browser by its own id, the user's own entry at the name this system would
    // use, and a link there: each stays as it was, and the install still succeeds.
    const auto browser = applications.getChildFile ("firefox-esr.desktop");
    const auto own = shell::shortcutFile (applications, "Tool");
    const auto linked = shell::shortcutFile (applications, "Verweis");
    write (browser, "[Desktop Entry]\nName=Firefox ESR\nExec=/usr/lib/firefox-esr/firefox-esr %u\n");
    write (own, "[Desktop Entry]\nName=Mein Tool\n");
    ASSERT_TRUE (linked.getParentDirectory().createDirectory());
    ASSERT_TRUE (elsewhere.createSymbolicLink (linked, false));

    for (const auto* name : { "firefox-esr", "Tool", "Verweis" })
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (install ({ { "Tool.exe", "x" } }, name).ok);
    }

    EXPECT_EQ (browser.loadFileAsString(),
               "[Desktop Entry]\nName=Firefox ESR\nExec=/usr/lib/firefox-esr/firefox-esr %u\n");
    EXPECT_TRUE (shell::shortcutFile (applications, "firefox-esr").loadFileAsString().contains ("Name=firefox-esr"));
    EXPECT_EQ (own.loadFileAsString(), "[Desktop Entry]\nName=Mein Tool\n");
    EXPECT_TRUE (linked.isSymbolicLink());
    EXPECT_EQ (elsewhere.loadFileAsString(), "[Desktop Entry]\nName=Woanders\n");

    // Nor does retiring a renamed program's folder delete an entry of its old name that is not one.
    const auto result = install ({ { "Tool.exe", "y" } }, "Tool Pro", root.getChildFile ("Tool/Tool.exe"));
    ASSERT_TRUE (result.ok) << result.message;
    EXPECT_FALSE (root.getChildFile ("Tool").exists());
    EXPECT_EQ (own.loadFileAsString(), "[Desktop Entry]\nName=Mein Tool\n");
}

TEST_F (ProgramInstallerTest, AFreshInstallSendsAFolderOfTheSameNameToTheTrash)
{
    SKIP_ON_WINDOWS ("freedesktop Trash");
    placeOldVersion ("Tool");

    const auto result = install ({ { "Tool.exe", "new" } }, "Tool");

    ASSERT_TRUE (result.ok) << result.message;
    EXPECT_EQ (result.location.loadFileAsString(), "new");
    EXPECT_FALSE (root.getChildFile ("Tool/old.txt").exists());
    EXPECT_TRUE (oldVersionInTrash());
}

TEST_F (ProgramInstallerTest, AnUpdateUnderTheSameNameReplacesFolderAndShortcut)
{
    SKIP_ON_WINDOWS ("freedesktop Trash");
    const auto old = placeOldVersion ("Tool");

    const auto result = install ({ { "bin/Tool.exe", "new" } }, "Tool", old.getChildFile ("Tool.exe"));

    ASSERT_TRUE (result.ok) << result.message;
    EXPECT_EQ (result.location, old.getChildFile ("Tool.exe"));
    EXPECT_EQ (result.location.loadFileAsString(), "new");
    EXPECT_TRUE (oldVersionInTrash());
    EXPECT_TRUE (shell::shortcutFile (shell::startMenuFolder(), "Tool")
                     .loadFileAsString()
                     .contains (result.location.getFullPathName()));
}

TEST_F (ProgramInstallerTest, AnUpdateAfterARenameRetiresTheOldFolderAndShortcut)
{
    SKIP_ON_WINDOWS ("freedesktop Trash");
    const auto old = placeOldVersion ("Tool");

    const auto result = install ({ { "Tool.exe", "new" } }, "Tool Pro", old.getChildFile ("Tool.exe"));

    ASSERT_TRUE (result.ok) << result.message;
    EXPECT_EQ (result.location, root.getChildFile ("Tool Pro/Tool.exe"));
    EXPECT_TRUE (shell::shortcutFile (shell::startMenuFolder(), "Tool Pro").existsAsFile());
    EXPECT_FALSE (old.exists());
    EXPECT_TRUE (oldVersionInTrash());
    EXPECT_FALSE (shell::shortcutFile (shell::startMenuFolder(), "Tool").exists());
}

TEST_F (ProgramInstallerTest, PreviousLocationsThatAreNotAnotherProgramFolderAreLeftAlone)
{
    const struct
    {
        const char* what;
        juce::File previous;
        bool exists;
    } cases[] = {
        { "outside the programs root", temp / "elsewhere/Tool/Tool.exe", true },
        { "the programs root itself", root.getChildFile ("Tool.exe"), true },
        { "the target in other letter case", root.getChildFile ("TOOL PRO/Tool.exe"), true },
        { "a folder that is gone", root.getChildFile ("Gone/Tool.exe"), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.exists)
        {
            write (c.previous, "old");
            write (c.previous.getSiblingFile ("old.txt"), marker);
        }

        const auto link = shell::shortcutFile (shell::startMenuFolder(), c.previous.getParentDirectory().getFileName());
        write (link, "old link");

        const auto result = install ({ { "Tool.exe", "new" } }, "Tool Pro", c.previous);

        ASSERT_TRUE (result.ok) << result.message;
        EXPECT_EQ (result.location.loadFileAsString(), "new");
        EXPECT_EQ (c.previous.existsAsFile(), c.exists);
        EXPECT_TRUE (link.existsAsFile());
        EXPECT_FALSE (oldVersionInTrash());
    }
}

// Puts a file where the Trash folder belongs, so that nothing can go there, and puts the
// Trash back afterwards.
class UnusableTrash
{
public:
    explicit UnusableTrash (const juce::File& trashFolder)
        : trash (trashFolder)
        , aside (trashFolder.getSiblingFile ("Trash-aside"))
    {
        if (trash.exists())
            trash.moveFileTo (aside);

        trash.replaceWithText ("in the way");
    }

    ~UnusableTrash()
    {
        trash.deleteFile();

        if (aside.exists())
            aside.moveFileTo (trash);
    }

private:
    juce::File trash, aside;
};

TEST_F (ProgramInstallerTest, AnOldVersionTheTrashCannotTakeStaysAndStopsTheInstall)
{
    SKIP_ON_WINDOWS ("freedesktop Trash");
    const auto old = placeOldVersion ("Tool");
    const auto linkBefore = shell::shortcutFile (shell::startMenuFolder(), "Tool").loadFileAsString();
    const UnusableTrash unusable (trashFolder);

    const auto result = install ({ { "Tool.exe", "new" } }, "Tool", old.getChildFile ("Tool.exe"));

    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.message, replaceFailed (old));
    EXPECT_EQ (result.location, juce::File());
    EXPECT_EQ (old.getChildFile ("Tool.exe").loadFileAsString(), "old");
    EXPECT_EQ (old.getChildFile ("old.txt").loadFileAsString(), marker);
    EXPECT_EQ (shell::shortcutFile (shell::startMenuFolder(), "Tool").loadFileAsString(), linkBefore);
    EXPECT_FALSE (staging.exists());
}

TEST_F (ProgramInstallerTest, AnOldFolderUnderAnotherNameTheTrashCannotTakeDoesNotStopTheInstall)
{
    SKIP_ON_WINDOWS ("freedesktop Trash");
    const auto old = placeOldVersion ("Tool");
    const UnusableTrash unusable (trashFolder);

    const auto result = install ({ { "Tool.exe", "new" } }, "Tool Pro", old.getChildFile ("Tool.exe"));

    ASSERT_TRUE (result.ok) << result.message;
    EXPECT_EQ (result.location.loadFileAsString(), "new");
    EXPECT_EQ (old.getChildFile ("old.txt").loadFileAsString(), marker);
    EXPECT_TRUE (shell::shortcutFile (shell::startMenuFolder(), "Tool").existsAsFile());
}

TEST_F (ProgramInstallerTest, AProgramThatCannotBePlacedNamesTheProgramsRoot)
{
    write (root, "a file where the programs root belongs");

    const auto result = install ({ { "bin/Tool.exe", "x" } }, "Tool" + ownPart);

    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.message,
               juce::String::fromUTF8 ("Das Programm ließ sich nicht nach ") + root.getFullPathName() + " kopieren.");
    EXPECT_EQ (result.location, juce::File());
    EXPECT_FALSE (staging.exists());
    EXPECT_FALSE (shell::shortcutFile (shell::startMenuFolder(), "Tool" + ownPart).exists());
}

TEST_F (ProgramInstallerTest, AStopWhileUnpackingEndsTheInstallWithNothingPlaced)
{
    const auto old = placeOldVersion ("Tool" + ownPart);
    const auto megabyte = juce::String::repeatedString ("x", 1 << 20);
    makeArchive (zip, { { "Tool/Tool.exe", "new" }, { "Tool/data.bin", megabyte }, { "Tool/z.txt", "z" } });

    // The stop is asked before each entry and before each piece of one: the first ask, one in
    // the middle of the megabyte, one before the last entry.
    for (const auto stopAt : { 1, 8, 22 })
    {
        SCOPED_TRACE (stopAt);
        auto asked = 0;

        const auto result = installProgram (zip, "Tool" + ownPart, root, staging, old.getChildFile ("Tool.exe"),
                                            [&] { return ++asked >= stopAt; });

        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.message, "Abgebrochen.");
        EXPECT_FALSE (staging.exists());
        EXPECT_EQ (old.getChildFile ("Tool.exe").loadFileAsString(), "old");
        EXPECT_EQ (old.getChildFile ("old.txt").loadFileAsString(), marker);
    }

    // Stopped in the middle of an entry, the unpacking writes none of the rest of it.
    auto asked = 0;
    EXPECT_FALSE (unzipTo (zip, staging, [&] { return ++asked >= 8; }));
    EXPECT_LT (staging.getChildFile ("Tool/data.bin").getSize(), megabyte.length());
}

#if JUCE_LINUX

// A program of a megabyte that packing does not make smaller, and the notes beside it.
std::string incompressible (size_t size)
{
    juce::Random random (7);
    std::string bytes (size, '\0');

    for (auto& byte : bytes)
        byte = static_cast<char> (random.nextInt (256));

    return bytes;
}

TEST_F (ProgramInstallerTest, AProgramCutShortByAFullDiskWhileUnpackingIsNotInstalled)
{
    const auto old = placeOldVersion ("Tool");
    center::testing::writeArchive (
        zip, center::testing::zipBytes ({ { "Tool.exe", incompressible (1 << 20), 0100755 }, { "notes.txt", "n" } }));

    const auto attempt = [&]
    {
        const auto result = installProgram (zip, "Tool", root, staging, old.getChildFile ("Tool.exe"));
        return (result.ok ? "ok " : "failed ") + result.message.toStdString();
    };

    const struct
    {
        const char* what;
        std::function<std::optional<std::string>()> run;
    } fullDisks[] = {
        { "a file may not grow past 64 KiB",
          [&] { return center::testing::inChildWithFileSizeLimit (1 << 16, attempt); } },
        { "the staging folder holds 256 KiB", [&]
          { return center::testing::inChildWithSmallFileSystem (staging.getParentDirectory(), 1 << 18, attempt); } },
    };

    for (const auto& fullDisk : fullDisks)
    {
        SCOPED_TRACE (fullDisk.what);
        const auto report = fullDisk.run();

        if (report == center::testing::noSmallFileSystem)
            continue;

        EXPECT_EQ (report, "failed " + notUnpacked.toStdString());
        EXPECT_EQ (old.getChildFile ("Tool.exe").loadFileAsString(), "old");
        EXPECT_EQ (old.getChildFile ("old.txt").loadFileAsString(), marker);
        EXPECT_FALSE (oldVersionInTrash());
    }
}

TEST_F (ProgramInstallerTest, AProgramCutShortByAFullDiskWhileCopyingIsNotInstalled)
{
    // The programs root on a file system of its own: the staging folder cannot be renamed
    // there, and the program is copied instead, onto a disk that fills up on the way.
    center::testing::writeArchive (
        zip, center::testing::zipBytes ({ { "Tool/Tool.exe", incompressible (1 << 20) }, { "Tool/notes.txt", "n" } }));

    const auto report = center::testing::inChildWithSmallFileSystem (
        root.getParentDirectory(), 1 << 18,
        [&]
        {
            const auto result = installProgram (zip, "Tool", root, staging, {});
            return (result.ok ? "ok " : "failed ") + result.message.toStdString() +
                   (staging.exists() ? ", staged" : "");
        });

    if (report == center::testing::noSmallFileSystem)
        GTEST_SKIP() << "no file system can be made here";

    EXPECT_EQ (report, "failed " + (juce::String::fromUTF8 ("Das Programm ließ sich nicht nach ") +
                                    root.getFullPathName() + " kopieren.")
                                       .toStdString());
}

// Sets the process's umask for as long as it lives.
class ScopedUmask
{
public:
    explicit ScopedUmask (mode_t mask)
        : before (::umask (mask))
    {
    }

    ~ScopedUmask() { ::umask (before); }

private:
    mode_t before;
};

TEST_F (ProgramInstallerTest, ModesFromTheArchiveKeepToTheUsersUmask)
{
    const struct
    {
        mode_t umask;
        unsigned folder, program, notes;
    } cases[] = {
        { 022, 0755, 0755, 0644 },
        { 027, 0750, 0750, 0640 },
        { 077, 0700, 0700, 0600 },
        { 002, 0775, 0775, 0664 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.umask);
        root.deleteRecursively();
        const ScopedUmask mask (c.umask);

        const auto result = install ({ { "App/", {}, 040777 },
                                       { "App/lib/", {}, 040777 },
                                       { "App/Tool.exe", "x", 0100777 },
                                       { "App/notes.txt", "n", 0100666 } },
                                     "Tool");

        ASSERT_TRUE (result.ok) << result.message;
        const auto target = result.location.getParentDirectory();
        using center::testing::fileModeOf;
        EXPECT_EQ (fileModeOf (target), c.folder);
        EXPECT_EQ (fileModeOf (target.getChildFile ("lib")), c.folder);
        EXPECT_EQ (fileModeOf (result.location), c.program);
        EXPECT_EQ (fileModeOf (target.getChildFile ("notes.txt")), c.notes);
    }
}

TEST_F (ProgramInstallerTest, AProgramCopiedToAnotherFileSystemKeepsItsModes)
{
    // The programs root on a file system of its own: the program is copied there.
    const struct
    {
        mode_t umask;
        const char* modes; // folder, subfolder, program, notes
    } cases[] = {
        { 022, "755 755 755 644" },
        { 027, "750 750 750 640" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.umask);
        const ScopedUmask mask (c.umask);
        makeArchive (zip, { { "App/", {}, 040777 },
                            { "App/lib/", {}, 040777 },
                            { "App/lib/data.bin", "d", 0100666 },
                            { "App/Tool.exe", "x", 0100777 },
                            { "App/notes.txt", "n", 0100666 } });

        const auto report = center::testing::inChildWithSmallFileSystem (
            root.getParentDirectory(), 1 << 20,
            [&]
            {
                const auto result = installProgram (zip, "Tool", root, staging, {});
                const auto target = result.location.getParentDirectory();
                juce::String modes;

                for (const auto& file :
                     { target, target.getChildFile ("lib"), result.location, target.getChildFile ("notes.txt") })
                    modes << juce::String::formatted ("%o ", center::testing::fileModeOf (file));

                return (result.ok ? "ok " : "failed ") + modes.trimEnd().toStdString();
            });

        if (report == center::testing::noSmallFileSystem)
            GTEST_SKIP() << "no file system can be made here";

        EXPECT_EQ (report, std::string ("ok ") + c.modes);
    }
}

#endif

TEST_F (ProgramInstallerTest, LaunchStartsTheProgramWhateverItsPathHolds)
{
    juce::String folder ("Tool (Beta) & 'x' $HOME `id`; 100%");
#if ! JUCE_WINDOWS
    folder << " \"q\""; // Windows allows no quotes in a name
#endif
    const auto program = root.getChildFile (folder + "/Tool.exe");
    program.getParentDirectory().createDirectory();
    ASSERT_TRUE (center::testing::demoProgram().copyFileTo (program));
    program.setExecutePermission (true);

    EXPECT_TRUE (launchProgram (program));
    EXPECT_TRUE (center::testing::waitForDemoStart (home, "Tonstudio 1.0.0 gestartet"));
}

TEST_F (ProgramInstallerTest, AProgramFromAnArchiveMadeOnUnixStartsAsInstalled)
{
    const auto result = install ({ { "Tool/", {}, 040755 },
                                   { "Tool/Tool.exe", {}, 0100755, {}, center::testing::demoProgram() },
                                   { "Tool/notes.txt", "n", 0100644 } },
                                 "Tool");

    ASSERT_TRUE (result.ok) << result.message;
    EXPECT_TRUE (launchProgram (result.location));
    EXPECT_TRUE (center::testing::waitForDemoStart (home, "Tonstudio 1.0.0 gestartet"));
}

// An installed program that runs until the test ends, as one the user still has open.
class RunningProgram
{
public:
    explicit RunningProgram (const juce::File& program)
    {
        started = process.start (juce::StringArray { program.getFullPathName(), "60" }, 0);
    }

    ~RunningProgram() { process.kill(); }

    bool started = false;
    juce::ChildProcess process;
};

TEST_F (ProgramInstallerTest, AnUpdateWhileTheOldVersionRunsIsRefusedWhereTheSystemKeepsItsFolder)
{
    const auto name = "Tool" + ownPart;
    const auto first = install ({ { "Tool/Tool.exe", {}, 0100755, {}, center::testing::demoProgram() } }, name);
    ASSERT_TRUE (first.ok) << first.message;

    const RunningProgram running (first.location);
    ASSERT_TRUE (running.started);
    ASSERT_TRUE (center::testing::waitForDemoStart (home, "Tonstudio 1.0.0 gestartet"));

    const auto update =
        install ({ { "Tool/Tool.exe", {}, 0100755, {}, center::testing::demoProgramUpdate() } }, name, first.location);
    EXPECT_FALSE (staging.exists());
    EXPECT_TRUE (running.process.isRunning());

    // Windows keeps the folder of a running program in place, so the Recycle Bin cannot take it.
    // Wine moves it into the Linux Trash as Linux does, and the program runs on from there; only
    // without a usable Trash does Wine delete instead, which a running program stops.
#if JUCE_WINDOWS
    const auto refused = ! center::testing::runningUnderWine();
#else
    const auto refused = false;
#endif

    if (refused)
    {
        EXPECT_FALSE (update.ok);
        EXPECT_EQ (update.message, replaceFailed (root.getChildFile (name)));
        EXPECT_EQ (update.location, juce::File());
        EXPECT_TRUE (first.location.existsAsFile());
        return;
    }

    ASSERT_TRUE (update.ok) << update.message;
    EXPECT_EQ (update.location, first.location);
    EXPECT_TRUE (running.process.isRunning());
    EXPECT_TRUE (launchProgram (update.location));
    EXPECT_TRUE (center::testing::waitForDemoStart (home, "Tonstudio 1.1.0 gestartet"));
}

TEST_F (ProgramInstallerTest, LaunchingAProgramThatIsGoneFails)
{
    const auto result = install ({ { "Tool.exe", {}, 0100755, {}, center::testing::demoProgram() } }, "Tool");
    ASSERT_TRUE (result.ok) << result.message;
    result.location.deleteFile();

    EXPECT_FALSE (launchProgram (result.location));
    EXPECT_FALSE (launchProgram ({}));
}
} // namespace
