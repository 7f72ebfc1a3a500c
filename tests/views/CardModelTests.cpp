/*
 * Tests two things: compareVersions, which orders dotted version strings, and cardModelFor, which
 * turns a product's optional latest release and an optional installed entry into what a product
 * card shows. The version cases expect each component to be read like atoi: leading blanks and a
 * sign are allowed, reading stops at the first non-digit, an empty or missing component counts as
 * zero, and values are clamped to the int range. The card cases cover every mix of release present
 * or absent and install entry absent, unusable or present with lower, equal or higher versions.
 */
#include "support/TempFolder.h"
#include "support/Utf8.h"
#include "views/CardModel.h"

#include <gtest/gtest.h>

using namespace center;
using center::testing::utf8;

// Each pair is also checked with its sides swapped, so the comparison must be antisymmetric. For
// example, "1.0-beta" reads as 1 and 0, which equals "1.0"; "x2" reads as 0 and so is below "1".
TEST (CompareVersions, ReadsEachComponentLikeAtoi)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };

    const Case cases[] = {
        { "1.2", "1.2", 0 },
        { "1.2", "1.2.0", 0 },
        { "1.10", "1.9", 1 },
        { "1.9", "1.10", -1 },
        { "2.0", "1.9", 1 },
        { "1.0-beta", "1.0", 0 },
        { "x2", "1", -1 },
        { "1..2", "1.0.2", 0 },
        { "", "0", 0 },
        { "", "0.0.1", -1 },
        { "1.-1", "1.0", -1 },
        { "1.+3", "1.3", 0 },
        { " 7", "7", 0 },
        { "1.2.", "1.2", 0 },
        { "1.0", "", 1 },
        { "10", "9.99", 1 },
        { "99999999999999", "2147483647", 0 }, // saturates instead of overflowing
        { "-99999999999999", "-2147483648", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.a) + " vs " + c.b);
        EXPECT_EQ (compareVersions (c.a, c.b), c.expected);
        // With the sides swapped the result must be negated, so returning only 0 or ±1
        // consistently is required.
        EXPECT_EQ (compareVersions (c.b, c.a), -c.expected);
    }
}

// A default model has no action and empty texts. The enum values are checked because code may
// store or combine them as numbers; open is 4, not 3.
TEST (CardModel, DefaultShowsNothing)
{
    const CardModel model;
    EXPECT_EQ (model.action, CardAction::none);
    EXPECT_TRUE (model.buttonLabel.isEmpty() && model.statusLine.isEmpty() && model.versionLine.isEmpty() &&
                 model.whatsNew.isEmpty());

    EXPECT_EQ ((int) CardAction::none, 0);
    EXPECT_EQ ((int) CardAction::install, 1);
    EXPECT_EQ ((int) CardAction::update, 2);
    EXPECT_EQ ((int) CardAction::open, 4);
}

TEST (CardModel, FollowsInstallStateAndVersions)
{
    // The program file must really exist, because an entry whose file is missing is treated as not
    // installed.
    const center::testing::TempFolder folder;
    const auto program = folder / "Programm";
    ASSERT_TRUE (program.replaceWithText ("x"));

    // none means no entry, present points at the real file, emptyLocation uses a default
    // juce::File, and fileGone names a path in the folder that was never created.
    enum class Entry
    {
        none,
        present,
        emptyLocation,
        fileGone
    };

    struct Case
    {
        const char* name;
        std::optional<const char*> latest;
        Entry entry;
        const char* installed;
        CardAction action;
        const char* label;
        const char* versionLine;
        const char* statusLine;
        const char* whatsNew;
    };

    // Its leading separator belongs to the text.
    const auto* noRelease = " · noch keine Fassung für diesen Rechner";

    // With an unusable entry, the card offers an install if a release exists, and otherwise no
    // action plus the noRelease status. An installed version that is higher than the release keeps
    // open, so no downgrade is offered. An empty installed version compares below "1.0", so it
    // offers an update, and the version line keeps the empty slot between the two spaces.
    const Case cases[] = {
        { "not installed", "1.4", Entry::none, "", CardAction::install, "Installieren", "Aktuell: 1.4", "", "" },
        { "nothing to offer", std::nullopt, Entry::none, "", CardAction::none, "", "", noRelease, "" },
        { "empty location", "1.4", Entry::emptyLocation, "1.0", CardAction::install, "Installieren", "Aktuell: 1.4", "",
          "" },
        { "program deleted", "1.4", Entry::fileGone, "1.0", CardAction::install, "Installieren", "Aktuell: 1.4", "",
          "" },
        { "program deleted, no release", std::nullopt, Entry::fileGone, "1.0", CardAction::none, "", "", noRelease,
          "" },
        { "equal", "1.2.0", Entry::present, "1.2", CardAction::open, "Öffnen", "Installiert: 1.2", "", "" },
        { "newer", "1.10", Entry::present, "1.9", CardAction::update, "Aktualisieren", "Installiert: 1.9 · Neu: 1.10",
          "", "Neue Hallräume" },
        { "no downgrade", "1.9", Entry::present, "2.0", CardAction::open, "Öffnen", "Installiert: 2.0", "", "" },
        { "installed, no release", std::nullopt, Entry::present, "3.1", CardAction::open, "Öffnen", "Installiert: 3.1",
          "", "" },
        { "installed without version", "1.0", Entry::present, "", CardAction::update, "Aktualisieren",
          "Installiert:  · Neu: 1.0", "", "Neue Hallräume" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        Product product { "tonstudio", "Tonstudio", "", std::nullopt };

        // The release's notes become whatsNew, which is shown only in the update cases.
        if (c.latest)
            product.latest = Release { *c.latest, utf8 ("Neue Hallräume"), "ab", 10 };

        std::optional<InstalledEntry> entry;

        if (c.entry == Entry::present)
            entry = InstalledEntry { "tonstudio", c.installed, program };
        else if (c.entry == Entry::emptyLocation)
            entry = InstalledEntry { "tonstudio", c.installed, juce::File() };
        else if (c.entry == Entry::fileGone)
            entry = InstalledEntry { "tonstudio", c.installed, folder / "Fehlt" };

        const auto model = cardModelFor (product, entry);

        EXPECT_EQ (model.action, c.action);
        EXPECT_EQ (model.buttonLabel, utf8 (c.label));
        EXPECT_EQ (model.versionLine, utf8 (c.versionLine));
        EXPECT_EQ (model.statusLine, utf8 (c.statusLine));
        EXPECT_EQ (model.whatsNew, utf8 (c.whatsNew));
    }
}
