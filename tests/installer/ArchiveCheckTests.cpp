/*
 * Checks that checkArchive refuses entry names that cannot be placed. A 65,535-byte name, the most
 * a ZIP name-length field holds, must be refused within a second, whether it is one part or 32,768
 * nested parts. Names are measured against the Windows path limit in UTF-16 units, not in bytes or
 * characters. Each case writes a one-entry archive into a temporary folder and looks only at
 * whether a result comes back.
 */
#include <gtest/gtest.h>

#include "Archive.h"
#include "installer/ArchiveCheck.h"
#include "support/TempFolder.h"

using namespace center;
using center::testing::RawEntry;

namespace
{
// A name of `depth` folders "a" and the given last part.
std::string deepName (size_t depth, const std::string& last)
{
    std::string name;

    for (size_t i = 0; i < depth; ++i)
        name += "a/";

    // deepName (2, "x") gives "a/a/x": each folder adds two bytes in front of the last part.
    return name + last;
}

// `count` copies of a UTF-8 character.
std::string repeated (const char* character, size_t count)
{
    std::string text;

    for (size_t i = 0; i < count; ++i)
        text += character;

    return text;
}

TEST (ArchiveCheckTest, ANameOf64KiBIsRefusedAtOnce)
{
    const center::testing::TempFolder temp;

    // 32,767 folders of two bytes each, plus the final "a", make 65,535 bytes: the same length as
    // the single-part name.
    const struct
    {
        const char* what;
        std::string name;
    } cases[] = {
        { "32,768 parts deep", deepName (32767, "a") },
        { "in one part", std::string (65535, 'a') },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto zip = center::testing::writeArchive (temp / "deep.zip", center::testing::zipBytes ({ { c.name } }));

        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto checked = checkArchive (zip);
        // The one-second bound rules out work that grows steeply with the number of parts before
        // the name is refused.
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

        EXPECT_FALSE (checked.has_value());
        EXPECT_LT (seconds, 1.0);
    }
}

TEST (ArchiveCheckTest, ANameLongerThanAWindowsPathIsRefused)
{
    const center::testing::TempFolder temp;

    // Windows counts UTF-16 units: a character beyond the first 65,536 counts twice.
    const struct
    {
        const char* what;
        std::string name;
        bool accepted;
    } cases[] = {
        { "259 units of ASCII", deepName (100, std::string (59, 'b')), true },
        { "260 units of ASCII", deepName (100, std::string (60, 'b')), false },
        { "259 units of two-byte UTF-8", repeated ("\xc3\xa4", 200) + "/" + repeated ("\xc3\xb6", 58), true },
        { "a folder of 259 units, its separator not counted", std::string (259, 'b') + "/", true },
        { "259 units with a pair of surrogates", repeated ("\xf0\x9f\x8e\xb5", 129) + "b", true },
        { "260 units with pairs of surrogates", repeated ("\xf0\x9f\x8e\xb5", 130), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto zip = center::testing::writeArchive (temp / "long.zip", center::testing::zipBytes ({ { c.name } }));

        EXPECT_EQ (checkArchive (zip).has_value(), c.accepted);
    }
}
} // namespace
