#include "Session.h"

#include <sys/stat.h>

#include "Json.h"

namespace center
{
namespace
{
    const char* const fileName = "session.json";

    // What File::replaceWithText does (a hidden temporary file beside the target, then a rename),
    // except that the temporary file is made owner-only before the token goes into it: the
    // rename carries that mode over to the target. Where chmod cannot set it (Windows, where the
    // profile protects the file) the text is written all the same.
    void writeOwnerOnly (const juce::File& target, const juce::String& text)
    {
        const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
        const auto& file = temporary.getFile();

        if (! file.create().wasOk())
            return;

        ::chmod (file.getFullPathName().toRawUTF8(), S_IRUSR | S_IWUSR);

        if (file.appendText (text, false, false, "\r\n"))
            temporary.overwriteTargetFileWithTemporary();
    }
} // namespace

Session Session::load (const juce::File& dataFolder)
{
    const auto json = parseJson (dataFolder.getChildFile (fileName).loadFileAsString());
    return { jsonString (json, "email"), jsonString (json, "token"), jsonString (json, "server") };
}

void Session::save (const juce::File& dataFolder) const
{
    dataFolder.createDirectory();
    writeOwnerOnly (dataFolder.getChildFile (fileName),
                    toJsonText (makeJsonObject ({ { "email", email }, { "token", token }, { "server", server } })));
}

void Session::clearToken (const juce::File& dataFolder)
{
    auto session = load (dataFolder);
    session.token = {};
    session.save (dataFolder);
}
} // namespace center
