// What a program card shows and which action its button runs, computed from a catalogue
// product and its install state; and the comparison of dotted version texts.

#pragma once

#include "installer/InstalledRegistry.h"
#include "server/Product.h"

#include <cstdint>
#include <optional>

namespace center
{
enum class CardAction : std::int32_t
{
    none = 0,
    install = 1,
    update = 2,
    open = 4
};

struct CardModel
{
    CardAction action = CardAction::none;
    juce::String buttonLabel;
    juce::String statusLine;
    juce::String versionLine;
    juce::String whatsNew;
};

/** The card of a product; the entry is the registry's for the product's id, if any. An entry
    whose program file has gone counts as not installed. */
CardModel cardModelFor (const Product& product, const std::optional<InstalledEntry>& entry);

/** -1, 0 or +1 as a is lower, equal or higher; components read like atoi, missing ones are 0. */
int compareVersions (const juce::String& a, const juce::String& b);
} // namespace center
