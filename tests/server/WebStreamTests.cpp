// The body of a response read in paced pieces: whole and unchanged from a fast source, and a
// read from a source that fills every buffer it is given, as Wine's WinINet does, ends soon
// after the stop fires. And redirects, followed alike on every platform against stand-in servers
// on two loopback hosts and ports: the token and the password never reach another host.

#include <gtest/gtest.h>

#include "server/ApiClient.h"
#include "server/Json.h"
#include "server/Product.h"
#include "server/WebStream.h"
#include "support/StandInServer.h"
#include "support/TempFolder.h"

#include <future>
#include <thread>

using namespace center;
using namespace center::testing;

namespace
{
/** Sends 25 bytes every tenth of a second, and returns from a read only once its whole buffer
    is filled or the source is through, whatever happens meanwhile. */
class TricklingSource final : public juce::InputStream
{
public:
    explicit TricklingSource (juce::int64 length)
        : total (length)
    {
    }

    juce::int64 getTotalLength() override { return total; }
    bool isExhausted() override { return position == total; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64) override { return false; }

    int read (void* destination, int size) override
    {
        auto done = 0;

        while (done < size && position < total)
        {
            juce::Thread::sleep (100);
            const auto n = (int) std::min ({ (juce::int64) 25, (juce::int64) (size - done), total - position });
            std::fill_n (static_cast<char*> (destination) + done, n, 'x');
            done += n;
            position += n;
        }

        return done;
    }

private:
    const juce::int64 total;
    juce::int64 position = 0;
};
} // namespace

TEST (PacedInput, ReadsAFastSourceWholeInFullReads)
{
    juce::MemoryBlock bytes (3 * 1024 * 1024 + 17);

    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = (char) (i * 7 + i / 251);

    juce::MemoryInputStream source (bytes, false);
    const StopSignal stop;
    PacedInput input (source, stop);

    juce::MemoryOutputStream copy;
    juce::HeapBlock<char> buffer (65536);
    int reads = 0;

    for (int n; (n = input.read (buffer.get(), 65536)) > 0; ++reads)
    {
        copy.write (buffer.get(), (size_t) n);

        if (input.getPosition() < input.getTotalLength())
        {
            ASSERT_EQ (n, 65536) << "a short read before the end";
        }
    }

    EXPECT_EQ (reads, 49);
    EXPECT_TRUE (copy.getMemoryBlock() == bytes);
}

TEST (PacedInput, AReadFromASourceThatFillsEveryBufferEndsSoonAfterTheStop)
{
    TricklingSource source (1000000);
    StopSignal stop;
    PacedInput input (source, stop);

    std::promise<int> promise;
    auto read = promise.get_future();
    std::thread reader (
        [&]
        {
            juce::HeapBlock<char> buffer (4096);
            promise.set_value (input.read (buffer.get(), 4096));
        });

    juce::Thread::sleep (1500);
    stop.fire();
    const auto inTime = read.wait_for (std::chrono::milliseconds (1500)) == std::future_status::ready;

    // Unpaced, the read would take 16 s: it is let run out, so that the test fails instead of
    // leaving its thread behind.
    reader.join();
    EXPECT_TRUE (inTime) << "the read went on after the stop";
    const auto got = read.get();
    EXPECT_GT (got, 0);
    EXPECT_LT (got, 1000);
}

TEST (Origin, ComparesSchemeAndHostIgnoringCaseAndAMissingPortAsTheSchemesOwn)
{
    const struct
    {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        { "http://127.0.0.1:8080/api/products", "HTTP://127.0.0.1:8080/cdn?sig=1", true },
        { "https://Vendor.Example/api", "https://vendor.example:443/", true },
        { "http://vendor.example", "http://vendor.example:80/x", true },
        { "http://[::1]:8080/a", "http://[::1]:8080/b", true },
        { "http://vendor.example/", "https://vendor.example/", false },
        { "https://vendor.example/", "https://vendor.example:8443/", false },
        { "http://127.0.0.1:8080/", "http://127.0.0.2:8080/", false },
        { "http://127.0.0.1:8080/", "http://127.0.0.1:8081/", false },
        { "http://vendor.example/", "http://vendor.example.cdn.example/", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.a) + " " + c.b);
        const auto a = Origin::of (c.a);
        const auto b = Origin::of (c.b);
        ASSERT_TRUE (a.has_value() && b.has_value());
        EXPECT_EQ (*a == *b, c.same);
        EXPECT_EQ (*b == *a, c.same);
    }
}

TEST (Origin, NoneForAnAddressThatATransportCouldReadAsAnotherHost)
{
    for (const auto* address :
         { "ftp://vendor.example/", "file:///C:/x", "vendor.example/api", "http:///api",
           "http://user:pw@vendor.example/", "http://127.0.0.1:8080@127.0.0.2/", "http://127.0.0.1:8080\\@127.0.0.2/",
           "http://127.0.0.1:8080?@127.0.0.2/", "http://127.0.0.1\\.127.0.0.2/", "http://ven dor.example/",
           "http://vendor.example:99999/", "http://vendor.example:8o/", "http://[::1/", "http://vendor.example/a b",
           "" })
    {
        SCOPED_TRACE (address);
        EXPECT_FALSE (Origin::of (address).has_value());
    }
}

TEST (RedirectTarget, ReadsTheLocationAgainstTheAddressAskedAndNeverStepsDownFromHttps)
{
    const auto asked = juce::String ("http://127.0.0.1:8080/api/products/tonstudio/download?platform=windows");
    const auto secure = juce::String ("https://vendor.example/api/products?platform=windows");

    const struct
    {
        juce::String from;
        const char* location;
        const char* target; // empty: not followed
    } cases[] = {
        { asked, "http://127.0.0.2:9000/a/b?sig=a%2Fb%2Bc~d&x=", "http://127.0.0.2:9000/a/b?sig=a%2Fb%2Bc~d&x=" },
        { asked, "HTTPS://CDN.example/t.zip", "HTTPS://CDN.example/t.zip" },
        { asked, "//127.0.0.2:9000/x", "http://127.0.0.2:9000/x" },
        { asked, "/files/t.zip?x=1", "http://127.0.0.1:8080/files/t.zip?x=1" },
        { asked, "t.zip", "http://127.0.0.1:8080/api/products/tonstudio/t.zip" },
        { asked, "../v2/./download", "http://127.0.0.1:8080/api/products/v2/download" },
        { asked, "../../../../x", "http://127.0.0.1:8080/x" },
        { asked, "?platform=linux", "http://127.0.0.1:8080/api/products/tonstudio/download?platform=linux" },
        { asked, " /a#part ", "http://127.0.0.1:8080/a" },
        { "http://vendor.example", "x", "http://vendor.example/x" },
        { secure, "/cdn/t.zip", "https://vendor.example/cdn/t.zip" },
        { secure, "//cdn.example/t.zip", "https://cdn.example/t.zip" },
        { secure, "https://cdn.example/t.zip", "https://cdn.example/t.zip" },
        { asked, "https://cdn.example/t.zip", "https://cdn.example/t.zip" },
        { secure, "http://cdn.example/t.zip", "" },
        { secure, "HTTP://vendor.example/api/products", "" },
        { asked, "", "" },
        { asked, "#top", "" },
        { asked, "ftp://127.0.0.2/t.zip", "" },
        { asked, "mailto:anna@beispiel.example", "" },
        { asked, "http://anna@127.0.0.2/", "" },
        { asked, "http://127.0.0.1:8080\\@127.0.0.2/", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.from + " + '" + c.location + "'");
        EXPECT_EQ (redirectTarget (c.from, c.location), c.target);
    }
}

namespace
{
const juce::String token = "tok-geheim";
const std::string password = "pass-geheim";
const std::string signature = "sig=a%2Fb%2Bc~d&expires=99";

ScriptedReply redirect (int status, const juce::String& location)
{
    auto reply = ScriptedReply::json (status, R"({"error":"moved"})");
    reply.headers = { { "Location", location.toStdString() } };
    return reply;
}

/** The vendor's server on 127.0.0.1, another host on 127.0.0.2 and another port on 127.0.0.1,
    the latter two as storage hosts that refuse any request with an Authorization header, as a
    presigned address does. */
class Redirects : public ::testing::Test
{
protected:
    enum class Where
    {
        sameOrigin,
        otherPort,
        otherHost
    };

    static const char* nameOf (Where where)
    {
        return where == Where::sameOrigin ? "same origin" : where == Where::otherPort ? "other port" : "other host";
    }

    StandInServer& serverAt (Where where)
    {
        return where == Where::sameOrigin ? vendor : where == Where::otherPort ? otherPort : otherHost;
    }

    /** Where a redirect to `path` on that server points: relative on the vendor's own. */
    juce::String locationOf (Where where, const juce::String& path)
    {
        return where == Where::sameOrigin ? path : serverAt (where).url() + path;
    }

    /** Serves `reply` on the path of `where`: the vendor's own server wants the token, a
        storage host refuses it. */
    void serve (Where where, const std::string& method, const std::string& path, const ScriptedReply& reply)
    {
        const auto own = where == Where::sameOrigin;
        serverAt (where).handle (method, path,
                                 [own, reply] (const RecordedRequest& request)
                                 {
                                     if (own && request.header ("Authorization") != "Bearer " + token.toStdString())
                                         return ScriptedReply::json (401, R"({"error":"unauthorized"})");

                                     if (! own && request.hasHeader ("Authorization"))
                                     {
                                         auto refused = ScriptedReply::json (400, "<Error>InvalidArgument</Error>");
                                         refused.contentType = "application/xml";
                                         return refused;
                                     }

                                     return reply;
                                 });
    }

    /** Nothing that reached another host carries the token or the password. */
    void expectNoSecretsElsewhere()
    {
        for (auto* server : { &otherPort, &otherHost })
        {
            for (const auto& request : server->requests())
            {
                for (const auto& [name, value] : request.headers)
                {
                    EXPECT_FALSE (juce::String (name).equalsIgnoreCase ("Authorization")) << value;
                    EXPECT_EQ (value.find (token.toStdString()), std::string::npos) << name;
                }

                EXPECT_EQ (request.body.find (password), std::string::npos);
                EXPECT_EQ (request.body, "");
            }
        }
    }

    StandInServer vendor;
    StandInServer otherPort;
    StandInServer otherHost { "127.0.0.2" };
    const ApiClient client { vendor.url(), token };
    TempFolder folder;
};
} // namespace

TEST_F (Redirects, TheCatalogueAndTheDownloadFollowEveryRedirectAndTheTokenStaysWithTheVendor)
{
    const std::string archiveBytes (70000, 'z');
    auto archive = ScriptedReply::json (200, archiveBytes);
    archive.contentType = "application/zip";
    archive.headers = { { "x-sha256", sha256Of (archiveBytes) }, { "x-version", "1.2.0" } };
    const auto target = folder / "Downloads/tonstudio.zip";

    for (const auto status : { 301, 302, 303, 307, 308 })
    {
        for (const auto where : { Where::sameOrigin, Where::otherPort, Where::otherHost })
        {
            SCOPED_TRACE (juce::String (status) + ", " + nameOf (where));
            auto& landing = serverAt (where);
            const auto before = landing.requestCount();

            vendor.reply ("GET", "/api/products", redirect (status, locationOf (where, "/cdn/products?" + signature)));
            serve (where, "GET", "/cdn/products", ScriptedReply::json (200, R"({"products": [{"id": "tonstudio"}]})"));

            // The redirect names a digest and a version of its own: those of the body count.
            auto toArchive = redirect (status, locationOf (where, "/cdn/tonstudio.zip?" + signature));
            toArchive.headers.emplace_back ("x-sha256", sha256Of ("other"));
            toArchive.headers.emplace_back ("x-version", "9.9");
            vendor.reply ("GET", "/api/products/tonstudio/download", toArchive);
            serve (where, "GET", "/cdn/tonstudio.zip", archive);

            const auto catalogue = client.products ("windows");
            EXPECT_EQ (catalogue.status, 200) << catalogue.message;
            EXPECT_EQ (decodeProducts (catalogue.json).size(), 1u);

            const auto download = client.download ("tonstudio", "windows", target, {});
            EXPECT_EQ (download.status, 200) << download.message;
            EXPECT_EQ (jsonString (download.json, "version"), "1.2.0");
            EXPECT_EQ (target.getSize(), (juce::int64) archiveBytes.size());
            target.deleteFile();

            const auto requests = landing.requests();
            EXPECT_EQ (requests.size(), before + (where == Where::sameOrigin ? 4u : 2u));

            for (auto i = before; i < requests.size(); ++i)
            {
                const auto& request = requests[i];

                if (request.path.rfind ("/cdn/", 0) != 0)
                    continue;

                EXPECT_EQ (request.method, "GET");
                EXPECT_EQ (request.query, signature);
                EXPECT_EQ (request.body, "");
                EXPECT_EQ (request.header ("Accept"), "application/json");
            }
        }
    }

    expectNoSecretsElsewhere();
}

TEST_F (Redirects, ARequestWithABodyGoesNowhereElseAndIsNotSentAgainWithoutIt)
{
    const struct
    {
        const char* name;
        std::function<Reply (const ApiClient&)> call;
        std::string path;
    } calls[] = {
        { "login", [] (const ApiClient& c) { return c.login ("anna@beispiel.example", password); }, "/api/login" },
        { "register", [] (const ApiClient& c) { return c.registerAccount ("anna@beispiel.example", password); },
          "/api/register" },
        { "forgot", [] (const ApiClient& c) { return c.forgotPassword ("anna@beispiel.example"); },
          "/api/password/forgot" },
        { "logout", [] (const ApiClient& c) { return c.logout(); }, "/api/logout" },
    };

    for (const auto& call : calls)
    {
        for (const auto status : { 301, 302, 303, 307, 308 })
        {
            for (const auto where : { Where::sameOrigin, Where::otherPort, Where::otherHost })
            {
                // Each of the other calls once per status, to another host.
                if (call.path != "/api/login" && where != Where::otherHost)
                    continue;

                SCOPED_TRACE (juce::String (call.name) + ", " + juce::String (status) + ", " + nameOf (where));
                auto& landing = serverAt (where);
                const auto before = landing.requestCount();
                const auto vendorBefore = vendor.requestCount();

                vendor.reply ("POST", call.path, redirect (status, locationOf (where, "/api/moved")));
                serve (where, "POST", "/api/moved", ScriptedReply::json (200, R"({"token":"t-2","message":"ok"})"));

                const auto reply = call.call (client);

                ASSERT_GT (vendor.requestCount(), vendorBefore);
                const auto firstBody = vendor.requests()[vendorBefore].body;
                const auto followed = where == Where::sameOrigin && (status == 307 || status == 308);

                if (followed)
                {
                    // The same request again, body and token included, on the vendor's own server.
                    EXPECT_EQ (reply.status, 200);
                    EXPECT_EQ (jsonString (reply.json, "token"), "t-2");
                    EXPECT_EQ (landing.requestCount(), before + 2);
                    const auto again = landing.requests().back();
                    EXPECT_EQ (again.method, "POST");
                    EXPECT_EQ (again.path, "/api/moved");
                    EXPECT_EQ (again.body, firstBody);
                    EXPECT_EQ (again.header ("Authorization"), "Bearer " + token.toStdString());
                }
                else
                {
                    // The redirect is the answer, completed as any answer outside 2xx is.
                    EXPECT_EQ (reply.status, status);
                    EXPECT_EQ (reply.error, "moved");
                    EXPECT_EQ (reply.message,
                               "Der Server antwortet nicht wie erwartet (" + juce::String (status) + ").");
                    EXPECT_EQ (jsonString (reply.json, "token"), "");
                    EXPECT_EQ (landing.requestCount(), before + (where == Where::sameOrigin ? 1u : 0u));
                }
            }
        }
    }

    expectNoSecretsElsewhere();
}

TEST_F (Redirects, FiveAreFollowedAndTheSixthIsTheAnswer)
{
    // /api/hop/0 → /api/hop/1 → …, each a redirect of another kind, relative and absolute.
    const int statuses[] = { 301, 302, 303, 307, 308 };

    for (int i = 0; i < 5; ++i)
    {
        const auto next = "/api/hop/" + juce::String (i + 1);
        vendor.reply ("GET", ("/api/hop/" + juce::String (i)).toStdString(),
                      redirect (statuses[i], i % 2 == 0 ? next : vendor.url() + next));
    }

    vendor.reply ("GET", "/api/hop/6", ScriptedReply::json (200, R"({"hops": 6})"));
    vendor.reply ("GET", "/api/hop/5", ScriptedReply::json (200, R"({"hops": 5})"));

    const auto five = client.request ("GET", "/api/hop/0", {}, {});
    EXPECT_EQ (five.status, 200);
    EXPECT_EQ (jsonString (five.json, "hops"), "5");
    EXPECT_EQ (vendor.requestCount(), 6u);

    vendor.reply ("GET", "/api/hop/5", redirect (302, "/api/hop/6"));

    const auto six = client.request ("GET", "/api/hop/0", {}, {});
    EXPECT_EQ (six.status, 302);
    EXPECT_EQ (six.error, "moved");
    EXPECT_EQ (six.message, "Der Server antwortet nicht wie erwartet (302).");
    EXPECT_EQ (vendor.requestCount(), 12u);
    EXPECT_EQ (vendor.requests().back().path, "/api/hop/5");

    for (const auto& request : vendor.requests())
        EXPECT_EQ (request.header ("Authorization"), "Bearer " + token.toStdString());

    // A redirect without a Location, or to an address of another scheme, is the answer too.
    for (const auto* location : { "", "ftp://127.0.0.2/t.zip" })
    {
        SCOPED_TRACE (location);
        vendor.reply ("GET", "/api/products", redirect (307, location));

        const auto reply = client.products ("windows");
        EXPECT_EQ (reply.status, 307);
        EXPECT_EQ (reply.message, "Der Server antwortet nicht wie erwartet (307).");
    }
}
