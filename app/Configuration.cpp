/*
 * Reads the server's base URL and the data folder from environment variables, falling back to
 * built-in values, and moves a data folder kept under the legacy name to the current name when
 * only the legacy one exists.
 */
#include "Configuration.h"

namespace center
{
const juce::String applicationName ("Halvorn Center");
const juce::String legacyFolderName ("Vuzevuru Vezudu");
const juce::String builtInServerUrl ("https://api.halvorn.example");

juce::String serverUrlFromEnvironment()
{
    const auto value = juce::SystemStats::getEnvironmentVariable ("SOFTWARE_CENTER_SERVER", {});

    if (value.isNotEmpty())
        return value.trimCharactersAtEnd ("/");

    return builtInServerUrl;
}

juce::File appDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File dataFolder()
{
    const auto value = juce::SystemStats::getEnvironmentVariable ("SOFTWARE_CENTER_DATA", {});

    // A relative value is resolved against the working folder at the time of the call; an absolute
    // one stays as it is.
    if (value.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile (value);

    return appDataFolder().getChildFile (applicationName);
}

bool migrateLegacyDataFolder (const juce::File& appData)
{
    const auto legacy = appData.getChildFile (legacyFolderName);
    const auto current = appData.getChildFile (applicationName);

    // Nothing moves when a folder under the current name exists, so its data is never overwritten;
    // the result is whether the move succeeded.
    if (legacy.isDirectory() && ! current.exists())
        return legacy.moveFileTo (current);

    return false;
}
} // namespace center
