#include "InstallCheck.h"

#include "installer/ProgramInstaller.h"

namespace center
{
juce::String installRefusal (const Product& product, const InstalledRegistry& registry,
                             const std::vector<RunningInstall>& running, const juce::File& programsRoot)
{
    if (! isValidProductId (product.id))
        return invalidProductIdText;

    // Refused before the download, which such a name would only waste.
    if (programFolderName (product.name).isEmpty())
        return programNameRefusedText;

    // Without a programs root no folder is shared; that is the installer's to report.
    const auto folder = programFolder (programsRoot, product.name);

    if (folder == juce::File())
        return {};

    // Display names that differ only in characters a folder cannot hold, or in letter case,
    // share a folder; the installer would send the other product's program to the Recycle Bin.
    const auto taken = "Der Ordner " + folder.getFullPathName() +
                       juce::String (juce::CharPointer_UTF8 (" gehört schon zu einem anderen Programm."));

    for (const auto& entry : registry.entries)
        if (entry.product != product.id && sameFile (entry.location.getParentDirectory(), folder))
            return taken;

    for (const auto& install : running)
        if (install.product != product.id && sameFile (install.folder, folder))
            return taken;

    return {};
}
} // namespace center
