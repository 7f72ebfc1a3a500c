// Times installProgram on an archive of many small files and on one of a few large files,
// beside Info-ZIP's unzip followed by mv of the same archive in the same run.

#include <juce_core/juce_core.h>

#include "installer/ProgramInstaller.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <vector>

#include <unistd.h>

namespace
{
// The fixed seed gives the same archive every run. It holds Tool/Tool.exe plus files − 1 text
// files of 2 to 41 lines, 100 to a folder: file 4321 lands in Tool/data/43/file4321.txt.
juce::File makeSmallFilesArchive (const juce::File& zip, int files)
{
    juce::ZipFile::Builder builder;
    juce::Random random (1);

    builder.addEntry (new juce::MemoryInputStream (juce::String ("program").toUTF8(), 7, true), 6, "Tool/Tool.exe",
                      juce::Time::getCurrentTime());

    for (int i = 0; i < files - 1; ++i)
    {
        juce::String text;

        // nextInt (40) gives 0 to 39, so line starts at 2 to 41, and the pre-decrement loop writes
        // exactly that many lines.
        for (int line = random.nextInt (40) + 2; --line >= 0;)
            text << "line " << random.nextInt() << " of file " << i << "\n";

        builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 6,
                          "Tool/data/" + juce::String (i / 100) + "/file" + juce::String (i) + ".txt",
                          juce::Time::getCurrentTime());
    }

    juce::FileOutputStream out (zip);
    builder.writeToStream (out, nullptr);
    return zip;
}

// Writes four 64 MiB files to scratch and adds them by path. The builder reads them only in
// writeToStream, so scratch must stay until this returns.
juce::File makeLargeFilesArchive (const juce::File& zip, const juce::File& scratch)
{
    juce::ZipFile::Builder builder;
    juce::Random random (2);
    scratch.createDirectory();

    // Half of each file compresses well, half hardly at all, as program files tend to.
    for (int i = 0; i < 4; ++i)
    {
        const auto file = scratch.getChildFile ("part" + juce::String (i) + ".bin");
        juce::FileOutputStream out (file);
        juce::HeapBlock<char> block (1 << 20);

        for (int mb = 0; mb < 64; ++mb)
        {
            for (size_t b = 0; b < (1u << 20); ++b)
                block[b] = mb % 2 == 0 ? static_cast<char> (random.nextInt (256)) : static_cast<char> ('a' + b % 7);

            out.write (block, 1 << 20);
        }

        builder.addFile (file, 6, "Tool/" + file.getFileName());
    }

    builder.addEntry (new juce::MemoryInputStream (juce::String ("program").toUTF8(), 7, true), 6, "Tool/Tool.exe",
                      juce::Time::getCurrentTime());

    juce::FileOutputStream out (zip);
    builder.writeToStream (out, nullptr);
    return zip;
}

// A failed run ends the whole bench with exit code 1, so no timing of a failed install is ever
// reported.
double secondsFor (const std::function<bool()>& run)
{
    const auto start = juce::Time::getHighResolutionTicks();

    if (! run())
    {
        std::cerr << "run failed\n";
        std::exit (1);
    }

    return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
}

juce::int64 totalSize (const juce::File& folder)
{
    juce::int64 size = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true))
        size += entry.getFileSize();

    return size;
}

// Sorts a copy and takes the middle element, or the upper middle for an even count. values must
// not be empty, and the rounds used here are odd.
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

// Both sides unpack into a Staging folder and end with Tool in a Programs folder under work, so
// each round measures the same placement.
void compare (const juce::String& what, const juce::File& zip, const juce::File& work, int rounds)
{
    const auto root = work.getChildFile ("ours/Programs");
    const auto staging = work.getChildFile ("ours/Staging/tool");
    const auto theirRoot = work.getChildFile ("unzip/Programs");
    const auto theirStaging = work.getChildFile ("unzip/Staging/tool");
    theirRoot.createDirectory();
    theirStaging.getParentDirectory().createDirectory();

    // Paths are quoted for the shell. The && chain makes std::system return non-zero if the unzip,
    // the mv or the rm fails.
    const auto command = "unzip -q " + zip.getFullPathName().quoted() + " -d " +
                         theirStaging.getFullPathName().quoted() + " && mv " +
                         theirStaging.getChildFile ("Tool").getFullPathName().quoted() + " " +
                         theirRoot.getChildFile ("Tool").getFullPathName().quoted() + " && rm -rf " +
                         theirStaging.getFullPathName().quoted();

    std::vector<double> ours, theirs;

    for (int round = 0; round < rounds; ++round)
    {
        // Each round starts with no Tool folder on either side. sync flushes the last round's
        // writes so they are not paid for inside the next timing.
        root.getChildFile ("Tool").deleteRecursively();
        theirRoot.getChildFile ("Tool").deleteRecursively();
        ::sync();

        // Alternating which goes first spreads what the page cache and the disk do over both.
        const auto runOurs = [&]
        { ours.push_back (secondsFor ([&] { return center::installProgram (zip, "Tool", root, staging, {}).ok; })); };
        const auto runTheirs = [&]
        { theirs.push_back (secondsFor ([&] { return std::system (command.toRawUTF8()) == 0; })); };

        // Even rounds run installProgram first and odd rounds run unzip first.
        if (round % 2 == 0)
        {
            runOurs();
            runTheirs();
        }
        else
        {
            runTheirs();
            runOurs();
        }
    }

    // Both must have placed the same bytes, or the figures compare nothing.
    if (totalSize (root.getChildFile ("Tool")) != totalSize (theirRoot.getChildFile ("Tool")))
    {
        // Only the total bytes of the last round's installs are compared, not the file contents.
        std::cerr << what << ": the two installs differ\n";
        std::exit (1);
    }

    const auto ourMedian = median (ours);
    const auto theirMedian = median (theirs);

    // A ratio below 1 means installProgram's median was faster than unzip followed by mv.
    std::cout << what << ": installProgram " << juce::String (ourMedian * 1000.0, 1) << " ms, unzip -q + mv "
              << juce::String (theirMedian * 1000.0, 1) << " ms, ratio " << juce::String (ourMedian / theirMedian, 2)
              << " (medians of " << rounds << ")\n";
}
} // namespace

int main()
{
    const auto work = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("center-install-bench", {}, false);
    work.createDirectory();

    // The shortcut and anything the Trash needs stay inside the bench's own folder.
    for (auto [name, folder] : { std::pair { "HOME", "home" }, std::pair { "XDG_DATA_HOME", "home/.local/share" },
                                 std::pair { "XDG_CONFIG_HOME", "home/.config" } })
    {
        // Each folder is created and exported before any installProgram call, so everything
        // installProgram derives from these variables points inside work.
        work.getChildFile (folder).createDirectory();
        ::setenv (name, work.getChildFile (folder).getFullPathName().toRawUTF8(), 1);
    }

    // 5000 and 50000 entries, each including the one Tool.exe.
    const auto small = makeSmallFilesArchive (work.getChildFile ("small.zip"), 5000);
    const auto many = makeSmallFilesArchive (work.getChildFile ("many.zip"), 50000);
    const auto large = makeLargeFilesArchive (work.getChildFile ("large.zip"), work.getChildFile ("scratch"));
    // Removed only now, after makeLargeFilesArchive has written the archive that reads these
    // files.
    work.getChildFile ("scratch").deleteRecursively();

    std::cout << "small.zip: 5000 files, " << small.getSize() / 1024 << " KiB; many.zip: 50000 files, "
              << many.getSize() / 1024 << " KiB; large.zip: 5 files, " << large.getSize() / (1024 * 1024) << " MiB\n";

    // More rounds for the quickest case, where a single round's noise weighs most.
    compare ("5000 small files", small, work, 9);
    compare ("50000 small files", many, work, 5);
    compare ("4 large files of 64 MiB", large, work, 5);

    // The archives and both install trees are removed on success. A failed run exits earlier and
    // leaves them.
    work.deleteRecursively();
    return 0;
}
