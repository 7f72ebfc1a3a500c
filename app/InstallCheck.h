// Whether a catalogue product may be installed at all, decided on the message thread before
// anything is downloaded or moved.

#pragma once

#include "installer/InstalledRegistry.h"
#include "server/Product.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace center
{
/** An install that has begun and not ended yet: its product and the program folder it fills. */
struct RunningInstall
{
    juce::String product;
    juce::File folder;
};

/** The German reason that refuses installing the product into programsRoot, or an empty text:
    an id that cannot name its files and its download unchanged, a display name that makes no
    program folder, or a program folder that the registry records for another product or that
    another product's running install fills. */
juce::String installRefusal (const Product& product, const InstalledRegistry& registry,
                             const std::vector<RunningInstall>& running, const juce::File& programsRoot);
} // namespace center
