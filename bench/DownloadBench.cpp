// Downloads archives of 16 MiB and 512 MiB from the stand-in server through
// ApiClient::download and with `curl -o`, and prints throughput and peak memory side by side.
// Each ApiClient::download runs in a fresh child process of this program, so that every peak
// resident size (VmHWM) belongs to one download alone. Run by hand; CI does not run it.
//
//   DownloadBench [rounds]

#include <juce_cryptography/juce_cryptography.h>

#include "server/ApiClient.h"
#include "support/StandInServer.h"

#include <iostream>

using namespace center;

namespace
{
// 1 048 576 bytes. Archive sizes, write blocks and the MiB figures all use this unit.
constexpr juce::int64 mebibyte = 1024 * 1024;

// Only differences of this value are used, as durations measured from a start taken with the same
// clock.
double seconds()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

// Reads a Linux /proc field such as "VmHWM:    10240 kB". The text after ":" is trimmed to "10240
// kB", and getLargeIntValue reads the leading digits, giving 10240. The result is -1 when no line
// starts with the field.
juce::int64 kibFromStatus (const char* field)
{
    juce::StringArray lines;
    juce::File ("/proc/self/status").readLines (lines);

    for (const auto& line : lines)
        if (line.startsWith (field))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

    return -1;
}

//==============================================================================
// The child: one download, then one line of figures on stdout.
int runChild (const juce::StringArray& args)
{
    // The arguments are laid out as executable, "--child", server URL, product id and target path,
    // as runApiClient passes them.
    const ApiClient client { args[2], "bench-token" };
    const juce::File target (args[4]);
    // The peak before the call is kept, so the parent can tell the process's baseline apart from
    // what the download added.
    const auto hwmBefore = kibFromStatus ("VmHWM:");

    const auto start = seconds();
    auto firstChunk = 0.0, lastChunk = 0.0;
    juce::int64 chunks = 0;

    // The callback ignores its fraction. It counts calls and records the time of the first and the
    // latest call, and always returns true.
    const auto reply = client.download (args[3], "windows", target,
                                        [&] (double)
                                        {
                                            lastChunk = seconds();
                                            if (chunks++ == 0)
                                                firstChunk = lastChunk;
                                            return true;
                                        });
    const auto end = seconds();

    // Prints seven space-separated fields in the order runApiClient parses them: status, total,
    // first chunk, last chunk, chunk count, peak before and peak after, times in seconds from the
    // call's start.
    std::cout << reply.status << ' ' << (end - start) << ' ' << (firstChunk - start) << ' ' << (lastChunk - start)
              << ' ' << chunks << ' ' << hwmBefore << ' ' << kibFromStatus ("VmHWM:") << std::endl;
    return reply.status == 200 ? 0 : 1;
}

//==============================================================================
struct Archive
{
    juce::String id;
    juce::int64 size;
    juce::File file;
    juce::String sha256;
};

// Seeding with the size makes each archive's bytes the same on every run. It is written in whole
// MiB blocks of random 64-bit values, so 16 MiB means 16 writes of data that hardly compresses.
Archive makeArchive (const juce::File& folder, const juce::String& id, juce::int64 size)
{
    Archive archive { id, size, folder.getChildFile (id + ".zip"), {} };

    {
        juce::FileOutputStream out (archive.file, (size_t) mebibyte);
        juce::Random random (size);
        juce::HeapBlock<juce::int64> block ((size_t) mebibyte / sizeof (juce::int64));

        for (juce::int64 written = 0; written < size; written += mebibyte)
        {
            for (size_t i = 0; i < (size_t) mebibyte / sizeof (juce::int64); ++i)
                block[i] = random.nextInt64();

            out.write (block.get(), (size_t) mebibyte);
        }
    }

    juce::FileInputStream in (archive.file);
    juce::BufferedInputStream buffered (in, 65536);
    archive.sha256 = juce::SHA256 (buffered).toHexString();
    return archive;
}

struct Figures
{
    double total = 0, firstChunk = 0, lastChunk = 0;
    juce::int64 chunks = 0, hwmBeforeKib = 0, hwmKib = 0;
};

std::optional<Figures> runApiClient (const juce::String& url, const Archive& archive, const juce::File& target)
{
    // Deleting the target first makes the size check below reflect this run alone, not a file left
    // from the last one.
    target.deleteFile();

    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    // Runs this same executable in child mode, so the child's VmHWM covers only one download.
    if (! child.start (juce::StringArray { self, "--child", url, archive.id, target.getFullPathName() }))
        return std::nullopt;

    // readAllProcessOutput waits for the child to finish, so the total time is on the line by the
    // time it is split.
    const auto output = juce::StringArray::fromTokens (child.readAllProcessOutput().trim(), " ", {});

    // A run counts only with all seven fields, status 200 and a target exactly the archive's size.
    // Anything else prints the raw fields and fails the round.
    if (output.size() != 7 || output[0] != "200" || target.getSize() != archive.size)
    {
        std::cerr << "ApiClient::download failed: " << output.joinIntoString (" ") << std::endl;
        return std::nullopt;
    }

    return Figures { output[1].getDoubleValue(),   output[2].getDoubleValue(),   output[3].getDoubleValue(),
                     output[4].getLargeIntValue(), output[5].getLargeIntValue(), output[6].getLargeIntValue() };
}

struct CurlFigures
{
    double download = 0, thenSha256sum = 0;
};

// curl's own time_total for the download, then the wall time of `sha256sum` on the file: the
// same job as ApiClient::download's, checksum included.
std::optional<CurlFigures> runCurl (const juce::String& url, const Archive& archive, const juce::File& target)
{
    target.deleteFile();

    juce::ChildProcess curl;
    const juce::StringArray command { "curl",
                                      "-s",
                                      "-o",
                                      target.getFullPathName(),
                                      "-w",
                                      "%{time_total}",
                                      url + "/api/products/" + archive.id + "/download?platform=windows" };

    if (! curl.start (command))
        return std::nullopt;

    const auto output = curl.readAllProcessOutput().trim();

    if (curl.getExitCode() != 0 || target.getSize() != archive.size)
    {
        std::cerr << "curl failed: " << output << std::endl;
        return std::nullopt;
    }

    juce::ChildProcess sha256sum;
    // The hash time includes starting the sha256sum process, as a user running it after curl would
    // pay.
    const auto start = seconds();

    if (! sha256sum.start (juce::StringArray { "sha256sum", target.getFullPathName() }))
        return std::nullopt;

    // sha256sum prints the digest, then spaces and the path. The first word is the lowercase hex
    // digest compared with archive.sha256.
    const auto digest = sha256sum.readAllProcessOutput().upToFirstOccurrenceOf (" ", false, false);
    const auto hashTime = seconds() - start;

    if (digest != archive.sha256)
    {
        std::cerr << "sha256sum disagrees: " << digest << std::endl;
        return std::nullopt;
    }

    return CurlFigures { output.getDoubleValue(), hashTime };
}

double mibPerSecond (juce::int64 bytes, double time)
{
    // For example, 512 MiB in 4 s gives 128 MiB/s. A time of zero or less gives 0 instead of
    // dividing.
    return time > 0 ? (double) bytes / (double) mebibyte / time : 0.0;
}

// The element with the smallest key.
template <typename T, typename Key>
T best (const std::vector<T>& values, Key key)
{
    // Returns a value-initialised T for an empty vector. Otherwise the first element seeds the
    // result, and on equal keys the earlier element stays.
    T result {};

    for (size_t i = 0; i < values.size(); ++i)
        if (i == 0 || key (values[i]) < key (result))
            result = values[i];

    return result;
}

int runParent (int rounds)
{
    // A fresh folder per run keeps two benches, or a leftover folder, from sharing archives.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("center-download-bench", {}, false);
    folder.createDirectory();

    std::cout << "Generating archives in " << folder.getFullPathName() << " ..." << std::endl;
    const std::vector<Archive> archives { makeArchive (folder, "bench16", 16 * mebibyte),
                                          makeArchive (folder, "bench512", 512 * mebibyte) };

    // The server lives until the end of runParent. Each archive gets its own GET route carrying
    // its file and digest.
    testing::StandInServer server;

    for (const auto& archive : archives)
    {
        testing::ScriptedReply reply;
        reply.contentType = "application/zip";
        reply.bodyFile = archive.file.getFullPathName().toStdString();
        reply.headers = { { "x-sha256", archive.sha256.toStdString() }, { "x-version", "1.0.0" } };
        server.reply ("GET", ("/api/products/" + archive.id + "/download").toStdString(), reply);
    }

    std::cout << "Stand-in server " << server.url() << ", " << rounds
              << " rounds, curl and ApiClient::download alternating.\n"
              << "Columns: time, throughput, and then this throughput as a share of curl -o's, and of curl -o's\n"
              << "followed by sha256sum (the same job as the whole call, checksum included).\n\n";

    auto ok = true;

    for (const auto& archive : archives)
    {
        std::vector<Figures> ours;
        std::vector<CurlFigures> curls;
        const auto target = folder.getChildFile ("target.zip");

        // Each round runs curl first and then ApiClient on the same target. A failure ends this
        // archive's rounds and fails the exit code, but the rounds already done are still
        // reported.
        for (int round = 0; round < rounds; ++round)
        {
            const auto c = runCurl (server.url(), archive, target);
            const auto o = runApiClient (server.url(), archive, target);

            if (! c || ! o)
            {
                ok = false;
                break;
            }

            curls.push_back (*c);
            ours.push_back (*o);
        }

        if (ours.empty())
            continue;

        const auto size = archive.size;
        // Each figure is picked from its own best round, so the lines of one table may come from
        // different rounds.
        const auto curl = best (curls, [] (const CurlFigures& f) { return f.download; }).download;
        const auto curlThenHash = best (curls, [] (const CurlFigures& f) { return f.download + f.thenSha256sum; });
        const auto whole = best (ours, [] (const Figures& f) { return f.total; });
        const auto transfer = best (ours, [] (const Figures& f) { return f.lastChunk; });
        const auto streaming = best (ours, [] (const Figures& f) { return f.lastChunk - f.firstChunk; });
        const auto hash = best (ours, [] (const Figures& f) { return f.total - f.lastChunk; });
        // Negating the peak makes the smallest key the highest VmHWM, so the printed figure is the
        // worst run, as its text says.
        const auto peak = best (ours, [] (const Figures& f) { return -f.hwmKib; });

        const auto curlThenSha256sum = curlThenHash.download + curlThenHash.thenSha256sum;

        // One line: what, time, throughput, and the share of curl's throughput (curl's time over this time).
        const auto row = [size] (const char* what, double time, std::initializer_list<double> references = {})
        {
            // Each reference is divided by this line's time. For example, curl at 2.0 s against a
            // whole call of 2.5 s prints 0.80, the share of curl's throughput.
            auto line = juce::String::formatted ("  %-38s %7.3f s %8.1f MiB/s", what, time, mibPerSecond (size, time));

            for (const auto reference : references)
                line << juce::String::formatted ("   %5.2f", reference / time);

            return line + "\n";
        };

        // KiB per chunk is size over progress calls: 16 MiB in 256 calls gives 64.0 KiB.
        std::cout << juce::String (size / mebibyte) << " MiB, the best round of each\n"
                  << row ("curl -o", curl) << row ("curl -o, then sha256sum", curlThenSha256sum)
                  << row ("ApiClient::download, whole call", whole.total, { curl, curlThenSha256sum })
                  << juce::String::formatted ("  %-38s %7.3f s\n", "  call to first chunk (connect)",
                                              transfer.firstChunk)
                  << row ("  call to last chunk (body on disk)", transfer.lastChunk, { curl })
                  << row ("  first chunk to last", streaming.lastChunk - streaming.firstChunk)
                  << row ("  SHA-256 read back (juce::SHA256)", hash.total - hash.lastChunk) << "    " << whole.chunks
                  << " progress calls, " << juce::String ((double) size / (double) whole.chunks / 1024.0, 1)
                  << " KiB per chunk\n"
                  << juce::String::formatted ("  peak resident memory (VmHWM)           %7.1f MiB   (%.1f MiB before "
                                              "the download; the highest of %d runs)\n\n",
                                              (double) peak.hwmKib / 1024.0, (double) peak.hwmBeforeKib / 1024.0,
                                              (int) ours.size())
                  << std::flush;
    }

    // The archives, often over half a GiB, are removed even when a round failed.
    folder.deleteRecursively();
    return ok ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 0; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Child mode needs exactly five arguments. Anything else runs as parent.
    if (args[1] == "--child" && args.size() == 5)
        return runChild (args);

    // Rounds come from the first argument, at least 1: "0" or "abc" read as 0 and become 1. With
    // no argument there are 3 rounds.
    return runParent (args.size() > 1 ? juce::jmax (1, args[1].getIntValue()) : 3);
}
