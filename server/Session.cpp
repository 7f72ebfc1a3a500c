/*
 * Reads and writes the sign-in state as one JSON object of three texts; clearToken goes through
 * load and save, so it rewrites the whole file.
 */
#include "Session.h"

#include "Json.h"
#include "platform/TextFile.h"

namespace center
{
namespace
{
    const char* const fileName = "session.json";
} // namespace

Session Session::load (const juce::File& dataFolder)
{
    const auto json = readJsonFile (dataFolder.getChildFile (fileName));
    // A missing or malformed file gives void json, and every member of void reads as an empty
    // text.
    return { jsonString (json, "email"), jsonString (json, "token"), jsonString (json, "server") };
}

void Session::save (const juce::File& dataFolder) const
{
    dataFolder.createDirectory();
    saveTextFile (dataFolder.getChildFile (fileName),
                  toJsonText (makeJsonObject ({ { "email", email }, { "token", token }, { "server", server } })),
                  FileAccess::ownerOnly);
}

void Session::clearToken (const juce::File& dataFolder)
{
    auto session = load (dataFolder);
    session.token = {};
    session.save (dataFolder);
}
} // namespace center
