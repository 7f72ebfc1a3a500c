// The Windows branch of the shell layer doing its work on Windows (under Wine in CI): the
// per-user folders, a real shortcut that leads to the program, the Recycle Bin, native paths
// in the registry of installed programs, and the program naming its own .exe at start.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#if JUCE_WINDOWS

#include "app/Configuration.h"
#include "installer/InstalledRegistry.h"
#include "installer/ProgramInstaller.h"
#include "platform/Shell.h"
#include "support/Environment.h"
#include "support/MessageLoop.h"
#include "support/TempFolder.h"

#include <windows.h>

#include <shlobj.h>
#include <shlwapi.h>

namespace center::testing
{
namespace
{
    /** The names the shell shows for the items in the Recycle Bin, read through the shell itself. */
    juce::StringArray recycleBinNames()
    {
        // Each shell call can fail. A failure skips every step that depends on it, and the
        // function returns the names gathered so far, an empty list if the bin cannot be reached,
        // so a test then fails on a missing name instead of crashing.
        juce::StringArray names;
        IShellFolder* desktop = nullptr;

        if (FAILED (SHGetDesktopFolder (&desktop)))
            return names;

        LPITEMIDLIST binLocation = nullptr;

        // The Recycle Bin is a virtual folder with no file path, so it is reached by its item ID
        // list and bound through the desktop folder.
        if (SUCCEEDED (SHGetSpecialFolderLocation (nullptr, CSIDL_BITBUCKET, &binLocation)))
        {
            IShellFolder* bin = nullptr;

            if (SUCCEEDED (desktop->BindToObject (binLocation, nullptr, IID_IShellFolder, (void**) &bin)))
            {
                IEnumIDList* items = nullptr;

                // Only S_OK counts here, because EnumObjects may also return S_FALSE without
                // handing back an enumerator. Hidden items are listed too.
                if (bin->EnumObjects (nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, &items) ==
                    S_OK)
                {
                    LPITEMIDLIST item = nullptr;

                    // Items are fetched one at a time; Next returns S_FALSE once the list is
                    // exhausted, which ends the loop.
                    while (items->Next (1, &item, nullptr) == S_OK)
                    {
                        STRRET name {};
                        wchar_t* text = nullptr;

                        // The shell returns the display name as a STRRET, whose form varies.
                        // StrRetToStrW turns it into an allocated wide string, which is freed once
                        // it has been copied.
                        if (SUCCEEDED (bin->GetDisplayNameOf (item, SHGDN_NORMAL, &name)) &&
                            SUCCEEDED (StrRetToStrW (&name, item, &text)))
                        {
                            names.add (juce::String (text));
                            CoTaskMemFree (text);
                        }

                        // Each item ID is freed whether or not its name could be read.
                        CoTaskMemFree (item);
                    }

                    // The enumerator, the bin folder, its location and the desktop folder are each
                    // released in reverse order of acquisition.
                    items->Release();
                }

                bin->Release();
            }

            CoTaskMemFree (binLocation);
        }

        desktop->Release();
        return names;
    }

    /** A zip holding one program in a folder, as the vendor ships it. */
    juce::File makeProgramArchive (const juce::File& zip, const juce::String& text)
    {
        // The unpacked files go in a folder beside the zip, named after it, so alt.zip and neu.zip
        // in one temp folder get separate sources.
        const auto source = zip.getSiblingFile (zip.getFileNameWithoutExtension() + "-quelle");
        source.getChildFile ("bin/Werkzeug.exe").create();
        source.getChildFile ("bin/Werkzeug.exe").replaceWithText (text);

        juce::ZipFile::Builder builder;
        // Level 0 stores the file uncompressed, nested under Werkzeug/bin inside the archive.
        builder.addFile (source.getChildFile ("bin/Werkzeug.exe"), 0, "Werkzeug/bin/Werkzeug.exe");
        // The stream would append to an archive of the same name.
        zip.deleteFile();
        juce::FileOutputStream out (zip);
        builder.writeToStream (out, nullptr);
        return zip;
    }

    /** A product name no other test process uses at the same time: the Start menu is shared. */
    juce::String uniqueProductName (const juce::String& base)
    {
        return base + " " + juce::String::toHexString (juce::Random().nextInt64()).substring (0, 8);
    }

    // Compares without regard to case, as Windows paths do.
    bool endsWithPath (const juce::File& file, const juce::String& tail)
    {
        return file.getFullPathName().endsWithIgnoreCase (tail);
    }
} // namespace

TEST (WindowsShell, UsesTheUsersAppDataFolders)
{
    // Checks that the Start menu and the programs root are derived from the local and roaming
    // folders.
    const auto local = shell::localAppDataFolder();
    const auto roaming = appDataFolder();

    EXPECT_TRUE (endsWithPath (local, "\\AppData\\Local")) << local.getFullPathName();
    EXPECT_TRUE (endsWithPath (roaming, "\\AppData\\Roaming")) << roaming.getFullPathName();
    EXPECT_TRUE (local.isDirectory());
    EXPECT_EQ (shell::startMenuFolder().getFullPathName(),
               roaming.getFullPathName() + "\\Microsoft\\Windows\\Start Menu\\Programs");
    EXPECT_EQ (programsRoot().getFullPathName(), local.getFullPathName() + "\\Programs\\Halvorn Center");
}

class WindowsInstall : public ::testing::Test
{
protected:
    // Runs even after a failed ASSERT. It removes the Start menu shortcut and the program folder
    // of every name the test used, because both live in shared places outside the temp folder.
    ~WindowsInstall() override
    {
        for (const auto& name : names)
        {
            shell::shortcutFile (shell::startMenuFolder(), name).deleteFile();
            shell::childNamed (programsRoot(), name).deleteRecursively();
        }
    }

    // Every product name a test installs under must come from here, so that the destructor removes
    // it.
    juce::String newProductName (const juce::String& base)
    {
        names.add (uniqueProductName (base));
        return names.strings.getLast();
    }

    TempFolder folder;
    juce::StringArray names;
};

TEST_F (WindowsInstall, PlacesTheProgramUnderLocalAppDataWithARealShortcut)
{
    const auto name = newProductName ("Werkzeug");
    const auto zip = makeProgramArchive (folder / "werkzeug.zip", "1.0");

    // The empty last argument means there is no earlier install to replace.
    const auto result = installProgram (zip, name, programsRoot(), folder / "staging", {});
    ASSERT_TRUE (result.ok) << result.message;

    // The archive's Werkzeug/bin nesting is not kept: the .exe is expected directly in the folder
    // named after the product.
    EXPECT_EQ (result.location, programsRoot().getChildFile (name).getChildFile ("Werkzeug.exe"));
    EXPECT_TRUE (
        endsWithPath (result.location, "\\AppData\\Local\\Programs\\Halvorn Center\\" + name + "\\Werkzeug.exe"));
    EXPECT_EQ (result.location.loadFileAsString(), "1.0");

    // The shortcut is named after the product, and its target must resolve to the installed .exe.
    const auto link = shell::startMenuFolder().getChildFile (name + ".lnk");
    ASSERT_TRUE (link.existsAsFile());
    EXPECT_TRUE (link.isShortcut());
    EXPECT_EQ (link.getLinkedTarget(), result.location);
}

TEST_F (WindowsInstall, AnUpdateSendsTheOldVersionToTheRecycleBin)
{
    struct Case
    {
        const char* what;
        bool renamed;
    };

    // Both cases run in one test, each with fresh names. The two zips are rebuilt under the same
    // file names each time, which works because makeProgramArchive deletes the old zip first.
    for (const auto& c : { Case { "the same name", false }, Case { "a new name on the server", true } })
    {
        SCOPED_TRACE (c.what);
        const auto oldName = newProductName ("Werkzeug");
        const auto newName = c.renamed ? newProductName ("Werkzeug Neu") : oldName;

        const auto first = installProgram (makeProgramArchive (folder / "alt.zip", "1.0"), oldName, programsRoot(),
                                           folder / "staging", {});
        ASSERT_TRUE (first.ok) << first.message;
        // A stray file beside the old .exe marks the old folder, so its absence after the update
        // shows that the folder was replaced rather than overwritten in place.
        first.location.getSiblingFile ("alt.txt").replaceWithText ("1.0");

        // The first install's location is passed in as the install that this one replaces.
        const auto second = installProgram (makeProgramArchive (folder / "neu.zip", "2.0"), newName, programsRoot(),
                                            folder / "staging", first.location);
        ASSERT_TRUE (second.ok) << second.message;

        EXPECT_EQ (second.location.loadFileAsString(), "2.0");
        EXPECT_FALSE (second.location.getSiblingFile ("alt.txt").exists());
        // After a rename the old shortcut must be gone; under the same name it remains and now
        // points at the new version.
        EXPECT_EQ (shell::startMenuFolder().getChildFile (oldName + ".lnk").exists(), ! c.renamed);
        EXPECT_EQ (shell::startMenuFolder().getChildFile (newName + ".lnk").getLinkedTarget(), second.location);

        // The old version must appear in the bin under the old product name, whatever name the
        // update uses.
        const auto bin = recycleBinNames();
        EXPECT_TRUE (bin.contains (oldName)) << bin.joinIntoString (", ");
    }
}

TEST_F (WindowsInstall, TheRegistryKeepsTheNativePathWithBackslashes)
{
    const auto name = newProductName ("Werkzeug");
    const auto result = installProgram (makeProgramArchive (folder / "werkzeug.zip", "1.0"), name, programsRoot(),
                                        folder / "staging", {});
    ASSERT_TRUE (result.ok) << result.message;

    // The registry file is placed in the temp folder, so the test writes nowhere else.
    InstalledRegistry registry;
    registry.file = folder / "installed.json";
    registry.set ({ "werkzeug", "1.0.0", result.location });

    const auto text = registry.file.loadFileAsString();
    const auto path = result.location.getFullPathName();
    EXPECT_TRUE (path.containsChar ('\\') && ! path.containsChar ('/')) << path;
    // JSON escapes each backslash as two, so a path a\b appears in the file as a\\b.
    EXPECT_TRUE (text.contains (path.replace ("\\", "\\\\"))) << text;

    // A second registry reads the same file, which shows that the native path survives a round
    // trip unchanged.
    InstalledRegistry reread;
    reread.file = registry.file;
    reread.load();
    ASSERT_EQ (reread.entries.size(), 1u);
    EXPECT_EQ (reread.entries[0].location, result.location);
}

#ifdef CENTER_PROGRAM
TEST (WindowsProgram, NamesItsOwnExeInManagerTxt)
{
    const TempFolder folder;
    // The data folder is redirected into the temp folder, so manager.txt is written there.
    const ScopedEnvironment environment ({ { "SOFTWARE_CENTER_DATA", (folder / "daten").getFullPathName() },
                                           { "SOFTWARE_CENTER_SERVER", "http://127.0.0.1:9" } });
    const juce::File program (CENTER_PROGRAM);
    const auto manager = folder / "daten/manager.txt";

    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { program.getFullPathName() }, 0));

    // Waits up to 30000 ms for a non-empty manager.txt, then kills the program and waits up to
    // 5000 ms for it to end before the file is read.
    runMessageLoopUntil ([&] { return manager.getSize() > 0; }, 30000);
    process.kill();
    process.waitForProcessToFinish (5000);

    const auto named = manager.loadFileAsString();
    // The name must be the program's full path exactly as it was started, compared without regard
    // to case.
    EXPECT_TRUE (named.endsWithIgnoreCase (".exe")) << named;
    EXPECT_TRUE (named.equalsIgnoreCase (program.getFullPathName())) << named;
}
#endif
} // namespace center::testing

#endif
