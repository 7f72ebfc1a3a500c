// A stop fired from another thread ends a request or a download under way at once, against the
// stand-in server program trickling its bodies or a host that a redirect led to, and keeps any
// later call from connecting.

#include <gtest/gtest.h>

#include "server/ApiClient.h"
#include "server/Json.h"
#include "support/Environment.h"
#include "support/ServerProgram.h"
#include "support/StandInServer.h"
#include "support/TempFolder.h"

#include <atomic>
#include <future>
#include <thread>

using namespace center;
using namespace center::testing;

namespace
{
void expectCancelled (const Reply& reply)
{
    EXPECT_EQ (reply.status, -1);
    EXPECT_EQ (reply.error, "cancelled");
    EXPECT_EQ (reply.message, "Abgebrochen.");
    EXPECT_TRUE (reply.json.isVoid());
}
} // namespace

class StopSignalWithATricklingServer : public ::testing::Test
{
protected:
    // 250 bytes a second: the demo catalogue takes seconds, an archive half a minute.
    ServerProgram server { { "--catalogue", juce::File (CENTER_DEMO_FOLDER).getFullPathName(), "--user",
                             "anna@beispiel.example:geheim", "--trickle", "250" } };
    TempFolder folder;
    ApiClient client;

    void SetUp() override
    {
        ASSERT_TRUE (server.url.startsWith ("http://127.0.0.1:")) << server.url;
        client.server = server.url;
        client.token = jsonString (client.login ("anna@beispiel.example", "geheim").json, "token");
        ASSERT_TRUE (client.token.isNotEmpty());
    }

    /** Runs the call on a thread of its own and fires its stop half a second in. The reply, and
        whether it came within two seconds of the fire; if not, the server goes, which ends any
        connection, so that a call the stop does not end fails the test instead of hanging it. */
    std::pair<Reply, bool> fireDuring (const std::function<Reply (const ApiClient&)>& call)
    {
        auto caller = client;
        caller.stop = std::make_shared<StopSignal>();

        std::promise<Reply> promise;
        auto reply = promise.get_future();
        std::thread thread ([&] { promise.set_value (call (caller)); });

        juce::Thread::sleep (500);
        EXPECT_NE (reply.wait_for (std::chrono::seconds (0)), std::future_status::ready) << "ended before the stop";
        caller.stop->fire();
        const auto inTime = reply.wait_for (std::chrono::seconds (2)) == std::future_status::ready;

        if (! inTime)
            server.stop();

        thread.join();
        return { reply.get(), inTime };
    }
};

TEST_F (StopSignalWithATricklingServer, EndsARequestOrADownloadUnderWayAtOnce)
{
    const auto archive = folder / "Downloads/tonstudio.zip";

    const struct
    {
        const char* what;
        std::function<Reply (const ApiClient&)> call;
    } cases[] = {
        { "catalogue", [] (const ApiClient& c) { return c.products ("windows"); } },
        { "download", [&archive] (const ApiClient& c) { return c.download ("tonstudio", "windows", archive, {}); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto [reply, inTime] = fireDuring (c.call);

        EXPECT_TRUE (inTime) << "the call went on after the stop";
        expectCancelled (reply);
        EXPECT_FALSE (archive.exists());
    }
}

TEST (StopSignal, ACallAfterTheFireDoesNotConnect)
{
    StandInServer server;
    server.reply ("GET", "/api/products", ScriptedReply::json (200, R"({"products": []})"));
    TempFolder folder;
    const auto archive = folder / "Downloads/tonstudio.zip";

    ApiClient client { server.url(), "token" };
    client.stop->fire();
    client.stop->fire();

    expectCancelled (client.products ("windows"));
    expectCancelled (client.login ("anna@beispiel.example", "geheim"));
    expectCancelled (client.download ("tonstudio", "windows", archive, {}));

    EXPECT_EQ (server.requestCount(), 0u);
    EXPECT_FALSE (archive.exists());

    // A copy made before the fire shares it; a client of its own does not.
    EXPECT_TRUE (ApiClient (client).stop->fired());
    const ApiClient another { server.url(), "token" };
    EXPECT_EQ (another.products ("windows").status, 200);
}

TEST (StopSignal, EndsACallAtOnceOnTheHostARedirectSentItTo)
{
    TempFolder folder;
    const auto archive = folder / "Downloads/tonstudio.zip";

    const struct
    {
        const char* what;
        std::function<Reply (const ApiClient&)> call;
        std::string path;
    } calls[] = {
        { "catalogue", [] (const ApiClient& c) { return c.products ("windows"); }, "/api/products" },
        { "download", [&archive] (const ApiClient& c) { return c.download ("tonstudio", "windows", archive, {}); },
          "/api/products/tonstudio/download" },
    };

    for (const auto held : { true, false })
    {
        // Wine's WinINet lets a request wait for its answer even after its handle was closed,
        // redirected or not; a body coming in pieces it leaves.
        if (held && runningUnderWine())
            continue;

        for (const auto& call : calls)
        {
            SCOPED_TRACE (juce::String (call.what) + (held ? ", answer held" : ", body trickling"));

            StandInServer vendor;
            StandInServer storage ("127.0.0.2");

            // At most 20 s held, or 6 MiB trickled in 64 KiB pieces, so that a call the stop does
            // not end fails the test instead of hanging it.
            std::atomic<bool> release { false };
            auto slow = ScriptedReply::json (200, std::string (6 * 1024 * 1024, 'x'));
            slow.beforePiece = [&release] (size_t offset)
            {
                if (offset > 0 && ! release)
                    juce::Thread::sleep (300);
            };

            storage.handle ("GET", "/cdn/file",
                            [&release, held, slow] (const RecordedRequest&)
                            {
                                for (int i = 0; held && i < 200 && ! release; ++i)
                                    juce::Thread::sleep (100);

                                return slow;
                            });

            auto toStorage = ScriptedReply::json (302, "");
            toStorage.headers = { { "Location", (storage.url() + "/cdn/file").toStdString() } };
            vendor.reply ("GET", call.path, toStorage);
            const ApiClient client { vendor.url(), "token" };

            std::promise<Reply> promise;
            auto reply = promise.get_future();
            std::thread thread ([&] { promise.set_value (call.call (client)); });

            for (int i = 0; i < 100 && storage.requestCount() == 0; ++i)
                juce::Thread::sleep (50);

            EXPECT_EQ (storage.requestCount(), 1u) << "the redirect was not followed";

            if (storage.requestCount() > 0)
            {
                EXPECT_FALSE (storage.requests().front().hasHeader ("Authorization"));
            }

            juce::Thread::sleep (500);
            client.stop->fire();
            const auto inTime = reply.wait_for (std::chrono::seconds (2)) == std::future_status::ready;
            release = true;
            thread.join();

            EXPECT_TRUE (inTime) << "the call went on after the stop";
            expectCancelled (reply.get());
            EXPECT_FALSE (archive.exists());
        }
    }
}
