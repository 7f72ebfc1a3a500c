// A folder of its own for one test, deleted with everything in it when the test ends.

#pragma once

#include <juce_core/juce_core.h>

namespace center::testing
{
class TempFolder
{
public:
    // A random part in the name: test processes that start at the same moment (ctest -j) would
    // otherwise all pick the same first free name and share, and delete, one folder.
    TempFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("center-test-" + juce::String::toHexString (juce::Random().nextInt64()),
                                                {}, false))
    {
        folder.createDirectory();
    }

    ~TempFolder() { folder.deleteRecursively(); }

    const juce::File& file() const { return folder; }
    juce::File operator/ (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TempFolder)
};
} // namespace center::testing
