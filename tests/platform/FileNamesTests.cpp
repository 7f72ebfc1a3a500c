/*
 * Tests the name helpers: foldedName must make equal exactly the pairs that Windows treats as one
 * name, must keep text that has no case at its length, and must give the same result when applied
 * twice. isReservedDeviceName is checked on COM and LPT ports, including ones written with
 * superscript digits. foldedName and safeProgramName are each timed on a name and on one twice as
 * long, which shows whether their cost grows faster than the length. Each table case runs under
 * SCOPED_TRACE, so a failure names its input.
 */
#include <gtest/gtest.h>

#include "platform/FileNames.h"
#include "support/Timing.h"
#include "support/Utf8.h"

#include <algorithm>

using namespace center;
using center::testing::utf8;

// The table also holds pairs that must stay apart. "ß" against "ss" differs because a one-for-one
// folding cannot turn one character into two, and "Tool " keeps its trailing blank.
TEST (FileNames, NamesAreOneWhereWindowsTakesThemAsOne)
{
    // Pairs that Windows' file system and Unicode's simple case folding agree on.
    const struct
    {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        { "Tool", "TOOL", true },   { "Äpfel", "äpfel", true },
        { "ÉCOLE", "école", true }, { "Σ", "σ", true },
        { "ΑΒΓΔ", "αβγδ", true },   { "П", "п", true },
        { "ЖУК", "жук", true },     { "Ǆ", "ǆ", true },
        { "Ａ", "ａ", true },       { "C:/Programme/Äpfel/Äpfel.exe", "c:/programme/äpfel/äpfel.EXE", true },
        { "Tool", "Tool ", false }, { "Äpfel", "Apfel", false },
        { "ß", "ss", false },       { "Σ", "Ο", false },
        { "п", "н", false },        { "", "", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.a) + " / " + c.b);
        // The two folded forms are compared with each other, not with a fixed spelling, so the
        // test holds whichever case the folding settles on.
        EXPECT_EQ (foldedName (utf8 (c.a)) == foldedName (utf8 (c.b)), c.same);
    }
}

TEST (FileNames, FoldingKeepsWhatHasNoCase)
{
    for (const auto* text : { "", "1234 _-.~", "日本語", "😀 x" })
    {
        SCOPED_TRACE (text);
        // Equal length shows that digits, punctuation, CJK text and an emoji are neither dropped
        // nor widened; the second check asks that folding an already folded name changes nothing.
        EXPECT_EQ (foldedName (utf8 (text)).length(), utf8 (text).length());
        EXPECT_EQ (foldedName (utf8 (text)), foldedName (foldedName (utf8 (text))));
    }
}

TEST (FileNames, DevicePortsAreReservedWithSuperscriptDigitsToo)
{
    // Only the digits 1 to 9 and the superscripts ¹²³ count: "COM⁴", "COM¹0" and "COM10" are free
    // names. An extension or a blank before it ("COM³ .log") does not free a port name.
    const struct
    {
        const char* name;
        bool reserved;
    } cases[] = {
        { "COM1", true },   { "lpt9", true },     { "COM¹", true },      { "com²", true },
        { "LPT³", true },   { "lpt¹.txt", true }, { "COM³ .log", true }, { "COM⁴", false },
        { "COM¹0", false }, { "COMx", false },    { "LPT", false },      { "COM10", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (isReservedDeviceName (utf8 (c.name)), c.reserved);
    }
}

TEST (FileNames, FoldingAndSafeNamesTakeTimeInProportionToTheLength)
{
    const struct
    {
        const char* what;
        juce::String (*function) (const juce::String&);
    } cases[] = {
        { "foldedName", foldedName },
        { "safeProgramName", safeProgramName },
    };

    // Upper case to fold, forbidden characters to replace, and characters of two, three and
    // four bytes in UTF-8.
    const auto piece = utf8 ("Äpfel: ΣΑΛΑΤΑ? Ǆ日本😀 ");
    // The piece is 20 characters, so half is 131072 / 20 = 6553 copies (131060 characters) and
    // whole is 13107 copies (262140 characters), close to twice as many.
    const auto makeName = [&piece] (int size) { return juce::String::repeatedString (piece, size / piece.length()); };
    const auto half = makeName (128 * 1024);
    const auto whole = makeName (256 * 1024);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        const auto fastest = [&c] (const juce::String& name)
        { return center::testing::bestSecondsOf ([&] { c.function (name); }); };

        // Twice the length: twice the time when the cost is linear, four times when quadratic.
        const auto ratio = fastest (whole) / std::max (fastest (half), 1.0e-6);
        // 3.0 leaves room above the linear 2 for timing noise while staying below the quadratic 4.
        EXPECT_LT (ratio, 3.0);
    }
}
