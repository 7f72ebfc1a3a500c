/*
 * Checks the configuration functions: the fixed names, the built-in server address, the server URL
 * and data folder taken from environment variables, the application data folder, and the one-time
 * move of a legacy data folder. ScopedEnvironment sets or unsets variables for a scope, and each
 * test works in its own TempFolder. RenameBlocker makes the legacy move fail wherever the system
 * offers a way, so the failure path can be checked too; where none takes hold, that test is
 * skipped.
 */
#include <gtest/gtest.h>

#include "app/Configuration.h"
#include "support/Environment.h"
#include "support/TempFolder.h"

#if JUCE_LINUX
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif
#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

using namespace center;
using namespace center::testing;

TEST (Configuration, NamesAndTheBuiltInServer)
{
    EXPECT_EQ (applicationName, "Halvorn Center");
    EXPECT_EQ (legacyFolderName, "Vuzevuru Vezudu");

    // An HTTPS URL of scheme and host only, under a name reserved so that it never resolves.
    EXPECT_EQ (builtInServerUrl, "https://api.halvorn.example");
    // An empty sub path and no trailing slash together mean the constant holds a scheme and host
    // only.
    const juce::URL url (builtInServerUrl);
    EXPECT_EQ (url.getScheme(), "https");
    EXPECT_EQ (url.getSubPath(), "");
    EXPECT_FALSE (builtInServerUrl.endsWithChar ('/'));
    EXPECT_TRUE (url.getDomain().endsWith (".example"));
}

TEST (Configuration, ServerUrlFromTheEnvironment)
{
    struct Case
    {
        std::optional<juce::String> value;
        juce::String expected;
    };

    // Unset and empty both give the built-in server. Trailing slashes are removed, all of them, so
    // "base///" gives "base". Nothing else is changed: blanks, a backslash and a non-ASCII host
    // pass through. "/" and "///" become empty rather than the default.
    const Case cases[] = {
        { std::nullopt, "https://api.halvorn.example" },
        { "", "https://api.halvorn.example" },
        { "http://127.0.0.1:8080", "http://127.0.0.1:8080" },
        { "http://127.0.0.1:8080/", "http://127.0.0.1:8080" },
        { "https://h.example/base///", "https://h.example/base" },
        { "https://h.example/a/b", "https://h.example/a/b" },
        { " ", " " },
        { " http://x/ ", " http://x/ " },
        { "/", "" },
        { "///", "" },
        { "http://x\\", "http://x\\" },
        { juce::String (juce::CharPointer_UTF8 ("https://bücher.example/")),
          juce::String (juce::CharPointer_UTF8 ("https://bücher.example")) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value.value_or ("(unset)"));
        // A nullopt value unsets the variable for this scope.
        const ScopedEnvironment environment ({ { "SOFTWARE_CENTER_SERVER", c.value } });

        EXPECT_EQ (serverUrlFromEnvironment(), c.expected);
    }
}

// Nothing is cached between calls. Changing a variable changes the next result, and unsetting the
// data variable falls back to the named child of the application data folder.
TEST (Configuration, EveryCallReadsTheEnvironmentAfresh)
{
    const TempFolder a, b;
    ScopedEnvironment environment (
        { { "SOFTWARE_CENTER_SERVER", "http://a" }, { "SOFTWARE_CENTER_DATA", a.file().getFullPathName() } });
    EXPECT_EQ (serverUrlFromEnvironment(), "http://a");
    EXPECT_EQ (dataFolder(), a.file());

    environment.set ("SOFTWARE_CENTER_SERVER", "http://b");
    environment.set ("SOFTWARE_CENTER_DATA", b.file().getFullPathName());
    EXPECT_EQ (serverUrlFromEnvironment(), "http://b");
    EXPECT_EQ (dataFolder(), b.file());

    environment.set ("SOFTWARE_CENTER_DATA", std::nullopt);
    EXPECT_EQ (dataFolder(), appDataFolder().getChildFile ("Halvorn Center"));
}

TEST (Configuration, AppDataFolderIsJucesRoamingFolder)
{
    // The function must agree with JUCE's own special location on every platform.
    EXPECT_EQ (appDataFolder(), juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));

#if JUCE_LINUX
    // JUCE 7 names "$HOME/.config" (it reads XDG_CONFIG_HOME only from user-dirs.dirs), so the
    // case of a folder that the shell cannot name does not arise here.
    const TempFolder home;
    const ScopedEnvironment environment ({ { "HOME", home.file().getFullPathName() } });
    EXPECT_EQ (appDataFolder(), home / ".config");
#endif
}

// An unset and an empty variable lead to the same fallback path.
TEST (Configuration, DataFolderWithoutTheVariableIsTheNamedChildOfTheAppDataFolder)
{
    for (const auto& value : { std::optional<juce::String>(), std::optional<juce::String> ("") })
    {
        const ScopedEnvironment environment ({ { "SOFTWARE_CENTER_DATA", value } });

        EXPECT_EQ (dataFolder(), appDataFolder().getChildFile ("Halvorn Center"));

#if JUCE_LINUX
        const TempFolder home;
        const ScopedEnvironment homeEnvironment ({ { "HOME", home.file().getFullPathName() } });
        EXPECT_EQ (dataFolder(), home / ".config/Halvorn Center");
        // dataFolder only computes the path; the folder is left uncreated.
        EXPECT_FALSE (dataFolder().exists()); // neither created nor checked
#endif
    }
}

#if JUCE_LINUX
// With the data variable set, a legacy folder under HOME is neither moved nor copied, and no
// current folder appears there.
TEST (Configuration, DataFolderFromTheVariableTouchesNoLegacyFolder)
{
    const TempFolder home, data;
    (home / ".config/Vuzevuru Vezudu/session.json").create();
    const ScopedEnvironment environment (
        { { "HOME", home.file().getFullPathName() }, { "SOFTWARE_CENTER_DATA", data.file().getFullPathName() } });

    EXPECT_EQ (dataFolder(), data.file());
    EXPECT_TRUE ((home / ".config/Vuzevuru Vezudu/session.json").existsAsFile());
    EXPECT_FALSE ((home / ".config/Halvorn Center").exists());
}
#endif

// Each value is taken as a path. Relative ones resolve against the working directory, a trailing
// slash is dropped and blanks are kept. The result is always absolute and never gets the
// application name appended.
TEST (Configuration, DataFolderFromTheVariableIsExactlyThatPath)
{
    const TempFolder folder;
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    struct Case
    {
        juce::String value;
        juce::File expected;
    };

    const Case cases[] = {
        { folder.file().getFullPathName(), folder.file() },
        { (folder / "Daten mit Leerzeichen").getFullPathName() + "/", folder / "Daten mit Leerzeichen" },
        { "relative/data", cwd.getChildFile ("relative/data") },
        { "./here", cwd.getChildFile ("here") },
        { " ", cwd.getChildFile (" ") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        const ScopedEnvironment environment ({ { "SOFTWARE_CENTER_DATA", c.value } });

        EXPECT_EQ (dataFolder(), c.expected);
        EXPECT_TRUE (dataFolder().isAbsolutePath (dataFolder().getFullPathName()));
        EXPECT_NE (dataFolder().getFileName(), applicationName);
    }
}

namespace
{
// The parent is created first so that files can be written at any depth below the temporary
// folder.
void writeFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
}
} // namespace

// Makes renaming entries of a folder fail while it lives: on Windows a file held open inside the
// folder to be moved, elsewhere a folder that may not be written to, and for root, whom no
// permission stops, the immutable attribute where the file system has it.
class RenameBlocker
{
public:
    // On Windows the file inside is held open, and blocking is true only if a probe shows renames
    // are refused. Elsewhere the folder is set to 0500, so the owner may list and enter it but not
    // write. On Linux, if a file can still be created, as root can, the immutable flag is tried as
    // well.
    RenameBlocker (const juce::File& parent, const juce::File& fileInside)
        : folder (parent)
    {
#if JUCE_WINDOWS
        held = std::make_unique<juce::FileInputStream> (fileInside);
        blocking = held->openedOk() && renameIsRefusedWithAnOpenFileIn (parent);
#else
        juce::ignoreUnused (fileInside);
        ::chmod (path(), 0500);
        blocking = ! canCreateIn (folder);
#if JUCE_LINUX
        if (! blocking)
            blocking = setImmutable (true) && ! canCreateIn (folder);
#endif
#endif
    }

    // The immutable flag must be cleared before chmod can restore 0700, and both must happen
    // before TempFolder removes the folder.
    ~RenameBlocker()
    {
#if ! JUCE_WINDOWS
#if JUCE_LINUX
        setImmutable (false);
#endif
        ::chmod (path(), 0700);
#endif
    }

    bool blocks() const
    {
        return blocking;
    }

private:
#if JUCE_WINDOWS
    // Windows refuses to rename a folder while a file in it is open; Wine, for one, does not.
    static bool renameIsRefusedWithAnOpenFileIn (const juce::File& parent)
    {
        // probe/held is created and held open while probe is moved. The rename counts as refused
        // only when the file opened and the move failed, and both names are deleted afterwards.
        const auto probe = parent.getChildFile ("probe"), moved = parent.getChildFile ("probe-moved");
        probe.getChildFile ("held").create();
        auto refused = false;

        {
            juce::FileInputStream open (probe.getChildFile ("held"));
            refused = open.openedOk() && ! probe.moveFileTo (moved);
        }

        probe.deleteRecursively();
        moved.deleteRecursively();
        return refused;
    }
#else
    const char* path() const
    {
        return folder.getFullPathName().toRawUTF8();
    }

    // A folder counts as blocking when no file can be created in it. A probe that was created is
    // deleted at once.
    static bool canCreateIn (const juce::File& folder)
    {
        const auto probe = folder.getChildFile ("probe");
        const auto created = probe.create().wasOk();
        probe.deleteFile();
        return created;
    }
#endif

#if JUCE_LINUX
    // Reads the folder's flags, sets or clears only the immutable bit, and writes them back. It
    // returns false when the folder cannot be opened or either ioctl fails, for instance without
    // the privilege or on a file system without the flag.
    bool setImmutable (bool on) const
    {
        const auto fd = ::open (path(), O_RDONLY | O_DIRECTORY);

        if (fd < 0)
            return false;

        int flags = 0;
        auto ok = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close (fd);
        return ok;
    }
#endif

    juce::File folder;
    bool blocking = false;
#if JUCE_WINDOWS
    std::unique_ptr<juce::FileInputStream> held;
#endif
};

// appData is a fresh temporary folder standing in for the application data folder, and legacy()
// and current() name its two children.
class LegacyFolder : public ::testing::Test
{
protected:
    juce::File legacy() const { return appData / "Vuzevuru Vezudu"; }
    juce::File current() const { return appData / "Halvorn Center"; }

    TempFolder appData;
};

// Nested content moves along and the call returns true. A second call finds only the current
// folder, returns false and changes nothing.
TEST_F (LegacyFolder, IsMovedWholeWhenOnlyItExistsAndOnlyOnce)
{
    writeFile (legacy().getChildFile ("session.json"), "{}");
    legacy().getChildFile ("Downloads/a.zip").create();

    EXPECT_TRUE (migrateLegacyDataFolder (appData.file()));

    EXPECT_FALSE (legacy().exists());
    EXPECT_EQ (current().getChildFile ("session.json").loadFileAsString(), "{}");
    EXPECT_TRUE (current().getChildFile ("Downloads/a.zip").existsAsFile());

    EXPECT_FALSE (migrateLegacyDataFolder (appData.file()));
    EXPECT_TRUE (current().getChildFile ("session.json").existsAsFile());
}

// When the current folder already exists, nothing is moved or merged, and each folder keeps its
// own file.
TEST_F (LegacyFolder, StaysWhenTheCurrentFolderExists)
{
    writeFile (legacy().getChildFile ("session.json"), "old");
    writeFile (current().getChildFile ("session.json"), "new");

    EXPECT_FALSE (migrateLegacyDataFolder (appData.file()));

    EXPECT_EQ (legacy().getChildFile ("session.json").loadFileAsString(), "old");
    EXPECT_EQ (current().getChildFile ("session.json").loadFileAsString(), "new");
}

// A file with the current name blocks the move just as a folder does.
TEST_F (LegacyFolder, StaysWhenAFileHasTheCurrentName)
{
    legacy().createDirectory();
    current().replaceWithText ("a file");

    EXPECT_FALSE (migrateLegacyDataFolder (appData.file()));

    EXPECT_TRUE (legacy().isDirectory());
    EXPECT_EQ (current().loadFileAsString(), "a file");
}

// Only a directory counts as a legacy folder.
TEST_F (LegacyFolder, AFileWithTheLegacyNameIsNotMoved)
{
    legacy().replaceWithText ("not a folder");

    EXPECT_FALSE (migrateLegacyDataFolder (appData.file()));

    EXPECT_TRUE (legacy().existsAsFile());
    EXPECT_FALSE (current().exists());
}

TEST_F (LegacyFolder, NothingToMoveWhenNeitherExists)
{
    EXPECT_FALSE (migrateLegacyDataFolder (appData.file()));
    // A missing application data folder is reported as nothing to move, not as an error.
    EXPECT_FALSE (migrateLegacyDataFolder (appData / "missing"));
    EXPECT_FALSE (current().exists());
}

// A failed move returns false, leaves the legacy content untouched and creates no current folder.
TEST_F (LegacyFolder, AFailedMoveLeavesBothAsTheyWereAndReportsNothing)
{
    writeFile (legacy().getChildFile ("session.json"), "old");

    {
        const RenameBlocker blocker (appData.file(), legacy().getChildFile ("session.json"));

        if (! blocker.blocks())
            GTEST_SKIP() << "this system offers no way to make the rename fail";

        EXPECT_FALSE (migrateLegacyDataFolder (appData.file()));
    }

    EXPECT_EQ (legacy().getChildFile ("session.json").loadFileAsString(), "old");
    EXPECT_FALSE (current().exists());
}
