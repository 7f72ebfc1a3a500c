/*
 * Keeps the installed programs as a JSON array of product, version and location objects: load
 * fills the entries from the file, set changes one product's entry and writes all of them back,
 * and find looks a product up in memory.
 */
#include "InstalledRegistry.h"

#include "platform/TextFile.h"
#include "server/Json.h"

#include <algorithm>

namespace center
{
namespace
{
    // A path written on another system is kept as text, so that saving writes it back unchanged
    // instead of turning it into a path below the working folder.
    juce::File locationFrom (const juce::String& path)
    {
        // An empty location reads back as the empty File.
        if (path.isEmpty())
            return {};

        if (juce::File::isAbsolutePath (path))
            return juce::File (path);

        return juce::File::createFileWithoutCheckingPath (path);
    }
} // namespace

void InstalledRegistry::load()
{
    // Cleared first, so a file whose text is not an array leaves no stale entries.
    entries.clear();

    const auto json = readJsonFile (file);

    if (const auto* array = json.getArray())
    {
        for (const auto& element : *array)
            entries.push_back ({ jsonString (element, "product"), jsonString (element, "version"),
                                 locationFrom (jsonString (element, "location")) });
    }
}

void InstalledRegistry::save() const
{
    juce::Array<juce::var> array;

    for (const auto& entry : entries)
        array.add (makeJsonObject ({ { "product", entry.product },
                                     { "version", entry.version },
                                     { "location", entry.location.getFullPathName() } }));

    // The data folder may not exist yet on the first save.
    file.getParentDirectory().createDirectory();
    saveTextFile (file, toJsonText (array));
}

void InstalledRegistry::set (const InstalledEntry& entry)
{
    // Only the first entry of the product is replaced; later duplicates read from the file stay.
    const auto match =
        std::find_if (entries.begin(), entries.end(), [&] (const auto& e) { return e.product == entry.product; });

    if (match != entries.end())
        *match = entry;
    else
        entries.push_back (entry);

    // Each call rewrites the whole file.
    save();
}

std::optional<InstalledEntry> InstalledRegistry::find (const juce::String& product) const
{
    for (const auto& entry : entries)
        if (entry.product == product)
            return entry;

    return std::nullopt;
}
} // namespace center
