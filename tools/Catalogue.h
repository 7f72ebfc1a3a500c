// The stand-in server's catalogue: the products and release archives read from a folder's
// "catalogue.json", with each offered archive's size and SHA-256 worked out once at start.

#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace center::tools
{
/** The release a product is offered at, with its archive on disk. */
struct CatalogueRelease
{
    juce::String version;
    juce::String notes;
    juce::File archive;
    juce::String sha256; // lower-case hexadecimal
    juce::int64 size = 0;
};

struct CatalogueProduct
{
    juce::String id;
    juce::String name;
    juce::String description;
    std::optional<CatalogueRelease> offered; // empty when the product lists no release
};

/** Which of a product's releases the server offers. */
enum class ReleaseChoice
{
    newest,
    previous // the one before the newest, where there is one: an earlier state to update from
};

struct Catalogue
{
    std::vector<CatalogueProduct> products;

    /** Empty when the folder was read; otherwise why not, in German, and `products` is empty. */
    juce::String error;

    const CatalogueProduct* find (const juce::String& id) const;

    /** Reads folder/catalogue.json; every listed archive must be a plain file name in the folder. */
    static Catalogue load (const juce::File& folder, ReleaseChoice choice);
};
} // namespace center::tools
