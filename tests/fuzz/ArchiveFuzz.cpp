// Fuzzing of the archive check and the unpacking behind it: for any bytes, checkArchive must
// neither crash nor trip a sanitizer; what it accepts must unpack or fail without either, and
// what unpacks must lie where its entries name it, inside the folder.

#include "installer/ArchiveCheck.h"
#include "installer/ProgramInstaller.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const juce::TemporaryFile zip (".zip");
    const auto folder = zip.getFile().withFileExtension ("unpacked");

    require (zip.getFile().replaceWithData (data, size));

    if (const auto entries = center::checkArchive (zip.getFile()))
    {
        if (center::unzipTo (zip.getFile(), folder))
        {
            for (const auto& entry : *entries)
            {
                const auto placed = folder.getChildFile (entry.name.replaceCharacter ('\\', '/'));
                require (placed.isAChildOf (folder) && (entry.isFolder ? placed.isDirectory() : placed.existsAsFile()));
                require (entry.isFolder || placed.getSize() == entry.size);
            }
        }
    }

    folder.deleteRecursively();
    return 0;
}
