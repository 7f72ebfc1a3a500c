// Stops downloads at random moments, from a thread of its own, while the stand-in server program
// sends them as fast as it can: on connecting, in the transfer, in the read-back. Each download
// must end whole or as cancelled with nothing left at its target. Under ThreadSanitizer a race
// between the stop and the download fails the run; the moments spread over a whole download, so
// that every run reaches each part of it many times.
//
//   center_stop_stress [STOPS]    at least STOPS downloads ended by a stop (40 unless given)

#include <juce_core/juce_core.h>

#include "server/ApiClient.h"
#include "server/Json.h"
#include "support/ServerProgram.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

using namespace center;

namespace
{
// The time a download takes when nothing stops it, in microseconds; 0 when it failed.
juce::int64 timeOneDownload (const ApiClient& client, const juce::File& target, juce::int64 size)
{
    const auto started = juce::Time::getHighResolutionTicks();
    const auto reply = client.download ("gross", "windows", target, {});

    if (reply.status != 200 || target.getSize() != size)
    {
        std::cerr << "Der Download ohne Stopp misslingt: " << reply.status << " " << reply.message << "\n";
        return 0;
    }

    const auto took = juce::Time::getHighResolutionTicks() - started;
    return std::max<juce::int64> (1, (juce::int64) (juce::Time::highResolutionTicksToSeconds (took) * 1e6));
}
} // namespace

int main (int argc, char* argv[])
{
    const auto wantedStops = argc > 1 ? juce::String (argv[1]).getIntValue() : 40;

    testing::TempFolder folder;
    const auto catalogue = folder / "katalog";
    const auto archive = catalogue.getChildFile ("gross-1.0.zip");
    catalogue.createDirectory();

    {
        // 2 MB: a download takes long enough for many reads, and a read-back of its own.
        juce::FileOutputStream out (archive);
        juce::Random random (1);
        juce::HeapBlock<char> piece (65536);

        for (int i = 0; i < 32; ++i)
        {
            random.fillBitsRandomly (piece.get(), 65536);
            out.write (piece.get(), 65536);
        }
    }

    catalogue.getChildFile ("catalogue.json")
        .replaceWithText (R"({ "products": [ { "id": "gross", "name": "Gross", "description": "",
            "releases": [ { "version": "1.0", "notes": "", "archive": "gross-1.0.zip" } ] } ] })");

    testing::ServerProgram server ({ "--catalogue", catalogue.getFullPathName(), "--user", "anna@example.org:geheim" });
    ApiClient client;
    client.server = server.url;
    client.token = jsonString (client.login ("anna@example.org", "geheim").json, "token");

    if (client.token.isEmpty())
    {
        std::cerr << "Keine Anmeldung am Server " << server.url << "\n";
        return 1;
    }

    const auto target = folder / "Downloads/gross.zip";
    const auto size = archive.getSize();
    const auto whole = timeOneDownload (client, target, size);

    if (whole == 0)
        return 1;

    target.deleteFile();

    const auto seed = juce::Time::currentTimeMillis();
    juce::Random random (seed);
    auto stopped = 0, ranThrough = 0;

    // A download that a stop no longer reaches counts as whole; the run goes on until enough were stopped.
    while (stopped < wantedStops && ranThrough < 4 * wantedStops)
    {
        auto caller = client;
        caller.stop = std::make_shared<StopSignal>();
        const auto moment = (juce::int64) (random.nextDouble() * 1.2 * (double) whole);
        Reply reply;

        std::thread downloading ([&] { reply = caller.download ("gross", "windows", target, {}); });
        std::this_thread::sleep_for (std::chrono::microseconds (moment));
        caller.stop->fire();
        downloading.join();

        if (reply.status == 200 && target.getSize() == size)
        {
            ++ranThrough;
            target.deleteFile();
        }
        else if (reply.error == "cancelled" && ! target.exists())
        {
            ++stopped;
        }
        else
        {
            std::cerr << "Gestoppt nach " << moment << " µs: Status " << reply.status << ", " << reply.message
                      << ", Ziel " << (target.exists() ? "noch da" : "weg") << " (Startwert " << seed << ")\n";
            return 1;
        }
    }

    std::cout << stopped << " Downloads gestoppt, " << ranThrough << " ganz geladen; ein Download dauert "
              << whole / 1000 << " ms (Startwert " << seed << ")\n";
    return stopped >= wantedStops ? 0 : 1;
}
