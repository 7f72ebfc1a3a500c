#include "Product.h"

#include "Json.h"
#include "platform/FileNames.h"

#include <cmath>
#include <limits>

namespace center
{
const juce::String invalidProductIdText (juce::CharPointer_UTF8 ("Dieses Programm hat eine ungültige Kennung."));

namespace
{
    // "id.zip" must stay a file name on every file system, and the whole path short enough
    // for Windows.
    constexpr int maxProductIdLength = 100;

    // Truncation toward zero; values beyond the signed 64-bit range are clamped to it, and NaN
    // (which JSON cannot carry, but a text "nan" converts to) counts as a size not sent.
    juce::int64 truncateToInt64 (double value)
    {
        constexpr auto limit = 9223372036854775808.0; // 2^63, exact as a double

        if (std::isnan (value))
            return 0;

        if (value >= limit)
            return std::numeric_limits<juce::int64>::max();

        if (value <= -limit)
            return std::numeric_limits<juce::int64>::min();

        return (juce::int64) value;
    }

    Release decodeRelease (const juce::var& latest)
    {
        Release release;
        release.version = jsonString (latest, "version");
        release.notes = jsonString (latest, "notes");
        release.sha256 = jsonString (latest, "sha256");
        release.size = truncateToInt64 (latest.getProperty ("size", 0));
        return release;
    }
} // namespace

bool isValidProductId (const juce::String& id)
{
    // Only characters that no file system and no URL reads in a way of its own; anything else
    // would be escaped, cut off at "#" or "?", or decoded by the server into another path.
    return id.isNotEmpty() && id.length() <= maxProductIdLength &&
           id.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.") &&
           ! id.endsWithChar ('.') && ! isReservedDeviceName (id);
}

std::vector<Product> decodeProducts (const juce::var& json)
{
    std::vector<Product> products;
    const auto list = json.getProperty ("products", {});

    if (! list.isArray())
        return products;

    for (const auto& element : *list.getArray())
    {
        Product product;
        product.id = jsonString (element, "id");
        product.name = jsonString (element, "name");
        product.description = jsonString (element, "description");

        if (const auto latest = jsonObject (element, "latest"); isJsonObject (latest))
            product.latest = decodeRelease (latest);

        if (product.id.isNotEmpty())
            products.push_back (std::move (product));
    }

    return products;
}
} // namespace center
