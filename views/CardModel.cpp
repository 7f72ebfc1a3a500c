/*
 * Works out what a program card shows from a catalogue product and its optional install entry, and
 * compares dotted version texts. compareVersions reads each dot-separated component as atoi would
 * but saturates out-of-range values, pads the shorter text with zeros, and decides at the first
 * difference; cardModelFor uses it to choose between update, open and install.
 */
#include "CardModel.h"

#include <limits>

namespace center
{
namespace
{
    bool isCSpace (juce::juce_wchar c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    // Reads like atoi; a value beyond int's range saturates instead of being undefined.
    int componentValue (const juce::String& component)
    {
        auto p = component.getCharPointer();

        while (isCSpace (*p))
            ++p;

        const auto negative = *p == '-';

        if (*p == '-' || *p == '+')
            ++p;

        juce::int64 value = 0;
        // The negative limit is one larger, so that "-2147483648" gives int's minimum after
        // negation.
        const juce::int64 limit =
            negative ? -(juce::int64) std::numeric_limits<int>::min() : std::numeric_limits<int>::max();

        for (; *p >= '0' && *p <= '9'; ++p)
            value = juce::jmin (limit, value * 10 + (juce::int64) (*p - '0'));

        return (int) (negative ? -value : value);
    }
} // namespace

int compareVersions (const juce::String& a, const juce::String& b)
{
    const auto left = juce::StringArray::fromTokens (a, ".", "");
    const auto right = juce::StringArray::fromTokens (b, ".", "");

    // For example, "1.10" against "1.9" compares 1 with 1, then 10 with 9, giving 1; "1.0" against
    // "1" pads a 0 and gives 0; "2b" reads as 2.
    for (int i = 0; i < juce::jmax (left.size(), right.size()); ++i)
    {
        const auto l = i < left.size() ? componentValue (left[i]) : 0;
        const auto r = i < right.size() ? componentValue (right[i]) : 0;

        if (l != r)
            return l < r ? -1 : 1;
    }

    return 0;
}

CardModel cardModelFor (const Product& product, const std::optional<InstalledEntry>& entry)
{
    CardModel model;

    // An entry whose location is unset or no longer exists counts as not installed.
    const auto installed = entry.has_value() && entry->location != juce::File() && entry->location.exists();
    const auto newer =
        installed && product.latest.has_value() && compareVersions (product.latest->version, entry->version) > 0;

    if (installed)
    {
        model.versionLine = "Installiert: " + entry->version;

        if (newer)
            model.versionLine << juce::String::fromUTF8 (" · Neu: ") << product.latest->version;
    }
    else if (product.latest.has_value())
    {
        model.versionLine = "Aktuell: " + product.latest->version;
    }

    // Update wins over open, and open over install; with no install and no release, the action
    // stays none and only the status line is set.
    if (newer)
    {
        model.action = CardAction::update;
        model.buttonLabel = "Aktualisieren";
        model.whatsNew = product.latest->notes;
    }
    else if (installed)
    {
        model.action = CardAction::open;
        model.buttonLabel = juce::String::fromUTF8 ("Öffnen");
    }
    else if (product.latest.has_value())
    {
        model.action = CardAction::install;
        model.buttonLabel = "Installieren";
    }
    else
    {
        model.statusLine << juce::String::fromUTF8 (" · noch keine Fassung für diesen Rechner");
    }

    return model;
}
} // namespace center
