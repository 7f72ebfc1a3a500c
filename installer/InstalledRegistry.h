// The registry of installed programs, kept in "installed.json" in the data folder.

#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace center
{
struct InstalledEntry
{
    juce::String product;
    juce::String version;
    juce::File location;
};

struct InstalledRegistry
{
    juce::File file;
    std::vector<InstalledEntry> entries;

    /** Replaces the entries with the file's; anything unreadable gives an empty registry. */
    void load();

    /** Writes every entry to the file; when that fails, the file stays as it was. */
    void save() const;

    /** Replaces the first entry of the same product in place, or appends; then saves. */
    void set (const InstalledEntry& entry);

    /** A copy of the first entry of the product. */
    std::optional<InstalledEntry> find (const juce::String& product) const;
};
} // namespace center
