// Whether a catalogue product may be installed at all, decided on the message thread before
// anything is downloaded or moved.

#pragma once

#include "installer/InstalledRegistry.h"
#include "server/Product.h"

#include <juce_core/juce_core.h>

namespace center
{
/** The German reason that refuses installing the product into programsRoot, or an empty text:
    an id that cannot name its files and its download unchanged, or a program folder that the
    registry records for another product. */
juce::String installRefusal (const Product& product, const InstalledRegistry& registry, const juce::File& programsRoot);
} // namespace center
