#include <gtest/gtest.h>

#include "installer/InstalledRegistry.h"
#include "server/ApiClient.h"
#include "server/Json.h"
#include "server/Product.h"
#include "server/Session.h"
#include "support/NotJson.h"
#include "support/StandInServer.h"
#include "support/TempFolder.h"

#if ! JUCE_WINDOWS
#include <sys/resource.h>
#endif

using namespace center;
using namespace center::testing;

namespace
{
const auto tooLarge = juce::String (juce::CharPointer_UTF8 ("Die Antwort des Servers ist zu groß."));

// Runs the work on a thread with the 1 MiB stack that every thread has on Windows.
void onOneMebibyteStack (std::function<void()> work)
{
    struct Worker : juce::Thread
    {
        explicit Worker (std::function<void()> w)
            : juce::Thread ("small stack", 1024 * 1024)
            , work (std::move (w))
        {
        }

        void run() override { work(); }

        std::function<void()> work;
    };

    Worker worker (std::move (work));
    ASSERT_TRUE (worker.startThread());
    ASSERT_TRUE (worker.waitForThreadToExit (60000));
}

class ReplyLimits : public ::testing::Test
{
protected:
    StandInServer server;
    ApiClient client { server.url(), "tok" };
    TempFolder folder;
};
} // namespace

// Texts that are not JSON, among them some that once reached JUCE's recursion (this deep it
// overflows the stack and ends the program) or its integer overflow. Every way JSON comes in
// reads them as text that is not JSON, also on the 1 MiB stack of a thread on Windows.
TEST_F (ReplyLimits, TextThatIsNotJsonIsNoJsonOnEveryPathIn)
{
    const auto target = folder / "synth.zip";

    for (const auto& c : textsThatAreNotJson())
    {
        SCOPED_TRACE (c.what);

        server.reply ("GET", "/api/products", ScriptedReply::json (200, c.text));
        server.reply ("POST", "/api/login", ScriptedReply::json (400, c.text));
        server.reply ("GET", "/api/products/synth/download", ScriptedReply::json (404, c.text));
        target.replaceWithText ("earlier");
        (folder / "session.json").replaceWithData (c.text.data(), c.text.size());
        (folder / "installed.json").replaceWithData (c.text.data(), c.text.size());

        onOneMebibyteStack (
            [&]
            {
                SCOPED_TRACE (c.what); // a trace holds on its own thread only
                const auto catalogue = client.products ("windows");
                EXPECT_EQ (catalogue.status, 200);
                EXPECT_TRUE (catalogue.json.isVoid());
                EXPECT_TRUE (decodeProducts (catalogue.json).empty());

                const auto login = client.login ("a@b.de", "pw");
                EXPECT_EQ (login.status, 400);
                EXPECT_TRUE (login.json.isVoid());
                EXPECT_EQ (login.message, "Der Server antwortet nicht wie erwartet (400).");

                const auto download = client.download ("synth", "windows", target, {});
                EXPECT_EQ (download.status, 404);
                EXPECT_TRUE (download.json.isVoid());
                EXPECT_EQ (download.message, "Der Server antwortet nicht wie erwartet (404).");
                EXPECT_EQ (target.loadFileAsString(), "earlier");

                const auto session = Session::load (folder.file());
                EXPECT_EQ (session.token, "");
                EXPECT_EQ (session.email, "");

                InstalledRegistry registry;
                registry.file = folder / "installed.json";
                registry.load();
                EXPECT_TRUE (registry.entries.empty());
            });
    }
}

// A reply without end: reading stops at the limit, as a failed reply, in bounded memory.
TEST_F (ReplyLimits, ABodyWithoutEndIsAFailedReplyAndReadingStopsAtTheLimit)
{
    ScriptedReply endless;
    endless.body = std::string (65536, ' ');
    endless.repeatUpTo = (size_t) 256 * 1024 * 1024;
    server.reply ("GET", "/api/products", endless);
    endless.status = 500;
    server.reply ("GET", "/api/products/synth/download", endless);

    // AddressSanitizer holds freed blocks back for a while: the peak tells nothing in its builds.
#if ! JUCE_WINDOWS && ! defined(__SANITIZE_ADDRESS__)
    const auto peakMemory = []
    {
        rusage usage {};
        ::getrusage (RUSAGE_SELF, &usage);
        return (juce::int64) usage.ru_maxrss * 1024;
    };
    const auto peakBefore = peakMemory();
#endif

    const auto target = folder / "synth.zip";
    const Reply replies[] = { client.products ("windows"), client.download ("synth", "windows", target, {}) };

    for (const auto& reply : replies)
    {
        EXPECT_EQ (reply.status, -1);
        EXPECT_EQ (reply.error, "too_large");
        EXPECT_EQ (reply.message, tooLarge);
        EXPECT_TRUE (reply.json.isVoid());
    }

    EXPECT_FALSE (target.exists());
#if ! JUCE_WINDOWS && ! defined(__SANITIZE_ADDRESS__)
    EXPECT_LT (peakMemory() - peakBefore, (juce::int64) 4 * maxJsonBytes);
#endif
}

TEST_F (ReplyLimits, ABodyUpToTheLimitIsRead)
{
    const auto body = "{\"message\": \"Gesperrt.\"}" + std::string (maxJsonBytes - 24, ' ');
    server.reply ("POST", "/api/login", ScriptedReply::json (403, body));

    const auto reply = client.login ("a@b.de", "pw");

    EXPECT_EQ (reply.status, 403);
    EXPECT_EQ (reply.message, "Gesperrt.");
}

TEST_F (ReplyLimits, ADataFileBeyondTheLimitIsNotReadAsJson)
{
    const auto text = "{\"token\": \"t\"}" + std::string (maxJsonBytes, ' ');
    (folder / "session.json").replaceWithData (text.data(), text.size());

    EXPECT_EQ (Session::load (folder.file()).token, "");
}
