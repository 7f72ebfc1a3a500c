// The record of the installs under way, kept in the data folder's "installing.json" from before
// a job starts until its completion has run: what a start after a killed run may remove of
// theirs, and the only thing it removes.

#pragma once

#include "app/InstallCheck.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace center
{
/** Where a product's install keeps its downloaded archive while it runs: "Downloads/<id>.zip". */
juce::File downloadedArchive (const juce::File& dataFolder, const juce::String& productId);

/** Where a product's install unpacks its archive while it runs: "Staging/<id>". */
juce::File stagingFolder (const juce::File& dataFolder, const juce::String& productId);

/** Rewrites the record with the products of the running installs; with none it goes. */
void recordRunningInstalls (const juce::File& dataFolder, const std::vector<RunningInstall>& running);

/** Removes what the recorded installs left half done, then the record: each one's archive and
    staging folder, as the install made them (a file, a folder) and never through a link. A product id that could name
   anything else is passed over. Call it before any install starts. */
void removeUnfinishedInstalls (const juce::File& dataFolder);
} // namespace center
