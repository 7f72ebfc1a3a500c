// A stop fired from another thread ends a request or a download under way at once, against the
// stand-in server program trickling its bodies, and keeps any later call from connecting.

#include <gtest/gtest.h>

#include "server/ApiClient.h"
#include "server/Json.h"
#include "support/ServerProgram.h"
#include "support/StandInServer.h"
#include "support/TempFolder.h"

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
