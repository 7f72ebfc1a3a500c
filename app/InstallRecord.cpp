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

void recordRunningInstalls (const juce::File& dataFolder, const std::vector<RunningInstall>& running)
{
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
    const auto downloads = dataFolder.getChildFile ("Downloads");
    const auto staging = dataFolder.getChildFile ("Staging");

    if (const auto* products = recorded.getArray())
    {
        for (const auto& product : *products)
        {
            const auto id = product.toString();

            if (! product.isString() || ! isValidProductId (id))
                continue;

            const auto archive = downloads.getChildFile (id + ".zip");
            const auto unpacked = staging.getChildFile (id);

            if (isOwnFolder (downloads) && archive.existsAsFile() && ! archive.isSymbolicLink())
                archive.deleteFile();

            // deleteRecursively never follows a link below the folder.
            if (isOwnFolder (staging) && isOwnFolder (unpacked))
                unpacked.deleteRecursively();
        }
    }

    record.deleteFile();
}
} // namespace center
