/*
 * Builds a Catalogue from the catalogue.json file in a folder. load checks that the folder and
 * file exist, parses the file as a JSON object with a products list, and turns each entry into a
 * product after checking that its id is present and not already taken. readRelease reads each
 * release, keeps its archive inside the catalogue folder, requires the archive to exist, and
 * records its size and lowercase SHA-256. The first problem stops loading and returns a catalogue
 * that holds only that error message. For each product, the ReleaseChoice picks either the newest
 * release or the one before it.
 */
#include "Catalogue.h"

#include "server/Json.h"

#include <juce_cryptography/juce_cryptography.h>

namespace center::tools
{
namespace
{
    // Carries the message of a failed release out of readRelease, whose return value only tells
    // whether it failed.
    struct Failure
    {
        juce::String message;
    };

    // A release entry; its archive must lie directly in the catalogue folder, so that a
    // catalogue cannot make the server hand out files from elsewhere.
    std::optional<CatalogueRelease> readRelease (const juce::var& entry, const juce::File& folder,
                                                 const juce::String& id, Failure& failure)
    {
        CatalogueRelease release;
        release.version = jsonString (entry, "version");
        release.notes = jsonString (entry, "notes");
        const auto archiveName = jsonString (entry, "archive");

        if (release.version.isEmpty())
        {
            failure.message = "Eine Ausgabe von \"" + id + "\" hat keine \"version\".";
            return std::nullopt;
        }

        // Refusing empty names, the two dot entries and either separator stops getChildFile from
        // leaving the folder; for example, ../x.zip and sub/x.zip both fail here.
        if (archiveName.isEmpty() || archiveName == "." || archiveName == ".." || archiveName.containsAnyOf ("/\\"))
        {
            failure.message = "Das Archiv von \"" + id + "\" " + release.version +
                              " muss ein Dateiname im Katalog-Ordner sein: \"" + archiveName + "\"";
            return std::nullopt;
        }

        release.archive = folder.getChildFile (archiveName);

        if (! release.archive.existsAsFile())
        {
            failure.message = "Das Archiv fehlt: " + release.archive.getFullPathName();
            return std::nullopt;
        }

        release.size = release.archive.getSize();
        // Every archive is read in full and hashed while the catalogue loads, not when it is
        // handed out.
        release.sha256 = juce::SHA256 (release.archive).toHexString().toLowerCase();
        return release;
    }

    Catalogue failed (const juce::String& message)
    {
        Catalogue catalogue;
        catalogue.error = message;
        return catalogue;
    }
} // namespace

// A linear search that returns a pointer into products; the pointer stays valid only until
// products is changed.
const CatalogueProduct* Catalogue::find (const juce::String& id) const
{
    for (const auto& product : products)
        if (product.id == id)
            return &product;

    return nullptr;
}

Catalogue Catalogue::load (const juce::File& folder, ReleaseChoice choice)
{
    if (! folder.isDirectory())
        return failed ("Den Katalog-Ordner gibt es nicht: " + folder.getFullPathName());

    const auto file = folder.getChildFile ("catalogue.json");

    if (! file.existsAsFile())
        return failed ("Im Katalog-Ordner fehlt " + file.getFullPathName());

    // JSON::parse returns a void var for malformed text, so a broken file fails the object check
    // below and gets no message of its own.
    const auto json = juce::JSON::parse (file.loadFileAsString());
    const auto* list = json.getProperty ("products", {}).getArray();

    if (! isJsonObject (json) || list == nullptr)
        return failed (file.getFullPathName() + " ist kein Objekt mit der Liste \"products\".");

    Catalogue catalogue;

    for (const auto& entry : *list)
    {
        CatalogueProduct product;
        product.id = jsonString (entry, "id");
        product.name = jsonString (entry, "name");
        product.description = jsonString (entry, "description");

        if (product.id.isEmpty())
            return failed ("Ein Programm in " + file.getFullPathName() + " hat keine \"id\".");

        // find searches only the products accepted so far, so the second entry with a given id
        // makes the whole load fail.
        if (catalogue.find (product.id) != nullptr)
            return failed ("Die Kennung \"" + product.id + "\" steht mehrfach im Katalog.");

        const auto releasesValue = entry.getProperty ("releases", {});
        const auto* releases = releasesValue.getArray();

        // A missing releases key is allowed and gives a product with no releases and no offered
        // release; any other value that is not a list fails.
        if (releases == nullptr && ! releasesValue.isVoid())
            return failed ("\"releases\" von \"" + product.id + "\" ist keine Liste.");

        // Every release is checked, so that a broken entry shows at start whichever is offered.
        std::vector<CatalogueRelease> checked;

        for (const auto& releaseEntry : releases != nullptr ? *releases : juce::Array<juce::var>())
        {
            Failure failure;
            const auto release = readRelease (releaseEntry, folder, product.id, failure);

            if (! release.has_value())
                return failed (failure.message);

            checked.push_back (*release);
        }

        // Oldest first: the last entry is the newest release.
        if (! checked.empty())
            product.offered =
                choice == ReleaseChoice::previous && checked.size() > 1 ? checked[checked.size() - 2] : checked.back();

        // With releases 1.0, 1.1 and 2.0, previous offers 1.1 and any other choice offers 2.0; a
        // single release is offered under either choice.
        catalogue.products.push_back (product);
    }

    return catalogue;
}
} // namespace center::tools
