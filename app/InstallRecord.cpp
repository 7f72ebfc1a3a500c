/*
 * Keeps a JSON list of the product ids of running installs in the data folder, and at start
 * deletes each recorded product's downloaded archive and staging folder, then the record itself.
 * recordRunningInstalls is called whenever the set of running installs changes, and
 * removeUnfinishedInstalls before any install starts. The record can then only name installs that
 * a killed run left behind.
 */
#include "InstallRecord.h"

#include "platform/TextFile.h"
#include "server/Json.h"
#include "server/Product.h"

namespace center
{
namespace
{
    juce::File recordFile (const juce::File& dataFolder)
    {
        return dataFolder.getChildFile ("installing.json");
    }

    // A real folder in the data folder, not a link to one elsewhere.
    bool isOwnFolder (const juce::File& folder)
    {
        return folder.isDirectory() && ! folder.isSymbolicLink();
    }
} // namespace

juce::File downloadedArchive (const juce::File& dataFolder, const juce::String& productId)
{
    return dataFolder.getChildFile ("Downloads").getChildFile (productId + ".zip");
}

juce::File stagingFolder (const juce::File& dataFolder, const juce::String& productId)
{
    return dataFolder.getChildFile ("Staging").getChildFile (productId);
}

void recordRunningInstalls (const juce::File& dataFolder, const std::vector<RunningInstall>& running)
{
    // With no running installs the file is deleted rather than written as an empty list, so a
    // normal end leaves no record.
    if (running.empty())
    {
        recordFile (dataFolder).deleteFile();
        return;
    }

    juce::Array<juce::var> products;

    for (const auto& install : running)
        products.add (install.product);

    saveTextFile (recordFile (dataFolder), toJsonText (products));
}

void removeUnfinishedInstalls (const juce::File& dataFolder)
{
    const auto record = recordFile (dataFolder);
    const auto recorded = readJsonFile (record);

    // A missing record, or one that does not hold an array, skips the loop; only the record's
    // removal below runs.
    if (const auto* products = recorded.getArray())
    {
        for (const auto& product : *products)
        {
            const auto id = product.toString();

            // An entry that is not a string, or whose id fails the check, is never turned into a
            // path.
            if (! product.isString() || ! isValidProductId (id))
                continue;

            const auto archive = downloadedArchive (dataFolder, id);
            const auto unpacked = stagingFolder (dataFolder, id);

            // The archive goes only when "Downloads" is a real folder and the archive a plain
            // file, never a link.
            if (isOwnFolder (archive.getParentDirectory()) && archive.existsAsFile() && ! archive.isSymbolicLink())
                archive.deleteFile();

            // deleteRecursively never follows a link below the folder.
            if (isOwnFolder (unpacked.getParentDirectory()) && isOwnFolder (unpacked))
                unpacked.deleteRecursively();
        }
    }

    // Deleted in every case, even when it could not be read, so a later start does not try again.
    record.deleteFile();
}
} // namespace center
