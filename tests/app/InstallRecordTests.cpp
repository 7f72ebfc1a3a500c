// What a start removes of what a killed run left in the data folder: what the record of running
// installs names, made as the install made it, and nothing else of a folder that may be the
// user's own.

#include <gtest/gtest.h>

#include "app/InstallRecord.h"
#include "support/TempFolder.h"

using namespace center;
using namespace center::testing;

namespace
{
void write (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
}

// A data folder that is also where the user keeps files of their own.
class InstallRecord : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto* path : userFiles)
            write (data / path, path);
    }

    void expectUserFilesKept()
    {
        for (const auto* path : userFiles)
            EXPECT_EQ ((data / path).loadFileAsString(), path);
    }

    // What a killed install of the product left: its archive and a half-filled staging folder.
    void leaveUnfinished (const juce::String& id)
    {
        write (data / ("Downloads/" + id + ".zip"), "archive");
        write (data / ("Staging/" + id + "/bin/Tool.exe"), "program");
    }

    TempFolder data;
    static constexpr const char* userFiles[] = { "Downloads/Urlaub 2026.zip",    "Downloads/Rechnung.pdf",
                                                 "Staging/webseite/index.html",  "Staging/webseite/bilder/logo.png",
                                                 "Downloads/tonstudio.zip.part", "Staging/tonstudio.zip" };
};
} // namespace

TEST_F (InstallRecord, WithoutARecordNothingIsRemoved)
{
    leaveUnfinished ("tonstudio");

    removeUnfinishedInstalls (data.file());

    expectUserFilesKept();
    EXPECT_TRUE ((data / "Downloads/tonstudio.zip").existsAsFile());
    EXPECT_TRUE ((data / "Staging/tonstudio/bin/Tool.exe").existsAsFile());
}

TEST_F (InstallRecord, WhatTheRecordedInstallsLeftGoesWithTheRecord)
{
    leaveUnfinished ("tonstudio");
    leaveUnfinished ("malstudio");
    leaveUnfinished ("fertig");
    recordRunningInstalls (data.file(), { { "tonstudio", {} }, { "malstudio", {} } });
    ASSERT_TRUE ((data / "installing.json").existsAsFile());

    removeUnfinishedInstalls (data.file());

    expectUserFilesKept();
    EXPECT_FALSE ((data / "installing.json").exists());

    for (const auto* id : { "tonstudio", "malstudio" })
    {
        EXPECT_FALSE ((data / ("Downloads/" + juce::String (id) + ".zip")).exists()) << id;
        EXPECT_FALSE ((data / ("Staging/" + juce::String (id))).exists()) << id;
    }

    EXPECT_TRUE ((data / "Downloads/fertig.zip").existsAsFile());
    EXPECT_TRUE ((data / "Staging/fertig/bin/Tool.exe").existsAsFile());
}

TEST_F (InstallRecord, TheRecordFollowsTheRunningInstalls)
{
    recordRunningInstalls (data.file(), { { "tonstudio", {} }, { "malstudio", {} } });
    EXPECT_EQ ((data / "installing.json").loadFileAsString(), "[\r\n  \"tonstudio\",\r\n  \"malstudio\"\r\n]");

    recordRunningInstalls (data.file(), { { "malstudio", {} } });
    EXPECT_EQ ((data / "installing.json").loadFileAsString(), "[\r\n  \"malstudio\"\r\n]");

    recordRunningInstalls (data.file(), {});
    EXPECT_FALSE ((data / "installing.json").exists());
}

TEST_F (InstallRecord, ARecordThatNamesAnythingElseRemovesNothing)
{
    const char* const records[] = {
        R"(["..", ".", "", "../Downloads", "Urlaub 2026", "webseite/bilder", "/tmp", 42, null, ["webseite"]])",
        R"({"products": ["webseite"]})",
        "[\"webseite\"",
    };

    for (const auto* record : records)
    {
        SCOPED_TRACE (record);
        (data / "installing.json").replaceWithText (record);

        removeUnfinishedInstalls (data.file());

        expectUserFilesKept();
        EXPECT_FALSE ((data / "installing.json").exists());
    }
}

#if ! JUCE_WINDOWS
TEST_F (InstallRecord, NothingIsRemovedThroughALink)
{
    // "Downloads" and "Staging" leading elsewhere, and a product's staging folder that is a link.
    TempFolder elsewhere;
    write (elsewhere / "Downloads/tonstudio.zip", "not ours");
    write (elsewhere / "Staging/tonstudio/index.html", "not ours");
    write (elsewhere / "Seite/index.html", "not ours");

    for (const auto& folder : { data / "Downloads", data / "Staging" })
    {
        folder.moveFileTo (elsewhere / ("aside-" + folder.getFileName()));
        ASSERT_TRUE ((elsewhere / folder.getFileName()).createSymbolicLink (folder, false));
    }

    recordRunningInstalls (data.file(), { { "tonstudio", {} } });
    removeUnfinishedInstalls (data.file());

    EXPECT_EQ ((elsewhere / "Downloads/tonstudio.zip").loadFileAsString(), "not ours");
    EXPECT_EQ ((elsewhere / "Staging/tonstudio/index.html").loadFileAsString(), "not ours");

    // With real folders again, a staging folder that is a link stays a link to what it was.
    for (const auto* name : { "Downloads", "Staging" })
    {
        (data / name).deleteFile();
        (data / name).createDirectory();
    }

    ASSERT_TRUE ((elsewhere / "Seite").createSymbolicLink (data / "Staging/tonstudio", false));
    recordRunningInstalls (data.file(), { { "tonstudio", {} } });
    removeUnfinishedInstalls (data.file());

    EXPECT_TRUE ((data / "Staging/tonstudio").isSymbolicLink());
    EXPECT_EQ ((elsewhere / "Seite/index.html").loadFileAsString(), "not ours");
}
#endif
