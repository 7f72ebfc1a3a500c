// One catalogue entry and its newest release, and the decoding of a catalogue reply.

#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace center
{
struct Release
{
    juce::String version;
    juce::String notes;
    juce::String sha256;
    juce::int64 size = 0;
};

struct Product
{
    juce::String id;
    juce::String name;
    juce::String description;
    std::optional<Release> latest;
};

/** What the user is told when a product's id fails isValidProductId. */
extern const juce::String invalidProductIdText;

/** An id that names the product's archive and staging folder on Windows and the path segment
    of its download address unchanged: 1 to 100 ASCII letters, digits, "-", "_" and ".", not
    ending in ".", and no device name that Windows reserves. */
bool isValidProductId (const juce::String& id);

/** The products of a successful catalogue reply's JSON, in order; malformed parts are left out. */
std::vector<Product> decodeProducts (const juce::var& json);
} // namespace center
