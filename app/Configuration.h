// The whole configuration: the product's name, the server's base URL and the data folder
// from the environment, and the one-time move of an earlier version's data folder.

#pragma once

#include <juce_core/juce_core.h>

namespace center
{
extern const juce::String applicationName;
extern const juce::String legacyFolderName;

/** Used when SOFTWARE_CENTER_SERVER is unset or empty; a reserved name, so that no real
    host ever receives a token from a build that was not pointed at a server. */
extern const juce::String builtInServerUrl;

/** SOFTWARE_CENTER_SERVER without its trailing "/", else the built-in base URL. */
juce::String serverUrlFromEnvironment();

/** The user's roaming application-data folder; empty when the shell cannot name it. */
juce::File appDataFolder();

/** SOFTWARE_CENTER_DATA, else the folder named applicationName in appDataFolder(). */
juce::File dataFolder();

/** Renames the legacy data folder to the current name when only the legacy one exists. */
bool migrateLegacyDataFolder (const juce::File& appData);
} // namespace center
