/*
 * Tests ApiClient against a StandInServer that records each request it takes. The tests cover the
 * header text that headers() builds and the exact headers on the wire, split into those the client
 * writes and those its transport adds. They also cover the body sent with POST and its absence
 * with GET, query escaping, how the server address and path are joined, and how every kind of
 * reply becomes a Reply. That includes HTML, plain text, empty and array bodies, a refused
 * connection, a body cut short, a silent server, and the account calls. In the ApiClientWire
 * fixture a tokenless client points at the fixture's server, and each test scripts replies with
 * server.reply before it calls.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "server/ApiClient.h"
#include "server/Json.h"
#include "support/SilentServer.h"
#include "support/StandInServer.h"
#include "support/Utf8.h"

using namespace center;
using namespace center::testing;

namespace
{
// Every header as it arrived, "Name: value", in the stand-in server's order (by name, ignoring
// case). The user agent carries curl's version, which is not ours to pin.
std::vector<std::string> headerLines (const RecordedRequest& request)
{
    std::vector<std::string> lines;

    for (const auto& [name, value] : request.headers)
        lines.push_back (name + ": " + (name == "User-Agent" && value.rfind ("curl/", 0) == 0 ? "curl/*" : value));

    return lines;
}

bool isOwnHeader (const std::string& line)
{
    // The name is the text before the first colon, compared ignoring case, so "content-type" would
    // count as the client's own header too.
    const auto name = juce::String (line).upToFirstOccurrenceOf (":", false, false);
    return name.equalsIgnoreCase ("Content-Type") || name.equalsIgnoreCase ("Accept") ||
           name.equalsIgnoreCase ("Authorization");
}

// The headers the client writes itself, each as often as it arrived. The rest is the platform's
// transport: curl on Linux, WinINet (with its own user agent and cache headers) on Windows.
std::vector<std::string> ownHeaderLines (const RecordedRequest& request)
{
    auto lines = headerLines (request);
    // Keeps the client's own lines in the server's order, and a header sent twice shows up twice.
    lines.erase (std::remove_if (lines.begin(), lines.end(), [] (const auto& line) { return ! isOwnHeader (line); }),
                 lines.end());
    return lines;
}

#if ! JUCE_WINDOWS
std::vector<std::string> transportHeaderLines (const RecordedRequest& request)
{
    auto lines = headerLines (request);
    // The complement of ownHeaderLines: everything the client did not write itself.
    lines.erase (std::remove_if (lines.begin(), lines.end(), isOwnHeader), lines.end());
    return lines;
}
#endif

class ApiClientWire : public ::testing::Test
{
protected:
    // If there is not exactly one request, the check fails, and an empty record is returned rather
    // than reading from an empty list.
    RecordedRequest onlyRequest() const
    {
        const auto requests = server.requests();
        EXPECT_EQ (requests.size(), 1u);
        return requests.empty() ? RecordedRequest() : requests.front();
    }

    // The Host line as curl writes it for the loopback address and the fixture server's port.
    std::string host() const { return "Host: 127.0.0.1:" + std::to_string (server.port()); }

    StandInServer server;
    // No token, so Authorization appears only when a test builds a client with one.
    ApiClient client { server.url(), {} };
};
} // namespace

TEST (ApiClientHeaders, WithoutTokenTwoLinesAndNoLineEndAtTheEnd)
{
    // Lines are joined by "\r\n", and nothing follows the last one.
    EXPECT_EQ (ApiClient().headers(), "Content-Type: application/json\r\nAccept: application/json");
}

TEST (ApiClientHeaders, WithTokenAThirdLineWithTheTokenAsStored)
{
    EXPECT_EQ ((ApiClient { "https://x.example", "abc.DEF-123" }).headers(),
               "Content-Type: application/json\r\nAccept: application/json\r\nAuthorization: Bearer abc.DEF-123");

    // The token goes in verbatim, with no trimming or escaping: the leading blank gives two spaces
    // after "Bearer", and the quote and "%20" stay as they are.
    EXPECT_EQ ((ApiClient { {}, " t\"%20 " }).headers(),
               "Content-Type: application/json\r\nAccept: application/json\r\nAuthorization: Bearer  t\"%20 ");
}

TEST_F (ApiClientWire, HeadersOnTheWireAreExactlyTheseWithAndWithoutToken)
{
    struct Case
    {
        const char* method;
        const char* token;
        std::vector<std::string> own; // in the server's order
    };

    // The header lists are sorted by name as the server records them; Authorization is added only
    // for a non-empty token.
    const Case cases[] = {
        { "GET", "", { "Accept: application/json", "Content-Type: application/json" } },
        { "GET",
          "tok-1",
          { "Accept: application/json", "Authorization: Bearer tok-1", "Content-Type: application/json" } },
        { "POST", "", { "Accept: application/json", "Content-Type: application/json" } },
        { "POST",
          "tok-2",
          { "Accept: application/json", "Authorization: Bearer tok-2", "Content-Type: application/json" } },
    };

    server.reply ("GET", "/api/x", ScriptedReply::json (200, "{}"));
    server.reply ("POST", "/api/x", ScriptedReply::json (200, "{}"));
    server.reply ("POST", "/api/login", ScriptedReply::json (200, "{}"));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.method) + " token '" + c.token + "'");

        // A void body with POST still sends "{}", which is why the Content-length below is 2.
        ApiClient { server.url(), c.token }.request (c.method, "/api/x", {}, {});
        const auto request = server.requests().back();

        EXPECT_EQ (request.method, c.method);
        EXPECT_EQ (ownHeaderLines (request), c.own);

#if ! JUCE_WINDOWS
        // JUCE adds the body's length itself; curl then adds no Content-Length, Content-Type or Expect of its own.
        auto transport = std::vector<std::string> { host(), "User-Agent: curl/*" };
        // Only POST carries a body length, spelled "Content-length" as the server records it.
        if (std::string (c.method) == "POST")
            transport.insert (transport.begin(), "Content-length: 2");
        EXPECT_EQ (transportHeaderLines (request), transport);
#endif
    }

    // A long body brings no "Expect: 100-continue" either; curl adds that only above 1 MiB.
    const auto password = std::string (64 * 1024, 'p');
    client.login ("a@b.de", password);
    const auto request = server.requests().back();
    // For example, 33 bytes before the password, 65536 of password and 2 after give the 65571 that
    // Content-length must report.
    const auto body = R"({"email": "a@b.de", "password": ")" + password + "\"}";

    EXPECT_EQ (request.body, body);
    EXPECT_EQ (ownHeaderLines (request),
               (std::vector<std::string> { "Accept: application/json", "Content-Type: application/json" }));
    EXPECT_FALSE (request.hasHeader ("Expect"));
#if ! JUCE_WINDOWS
    EXPECT_EQ (
        transportHeaderLines (request),
        (std::vector<std::string> { "Content-length: " + std::to_string (body.size()), host(), "User-Agent: curl/*" }));
#endif
}

TEST_F (ApiClientWire, PostBodyIsTheOneLineJsonOfAnObjectElseTheEmptyObject)
{
    juce::Array<juce::var> array { 1, 2 };

    struct Case
    {
        const char* name;
        juce::var body;
        std::string expected;
    };

    // Any body that is not an object becomes "{}". Objects keep their insertion order, use ", "
    // and ": ", stay on one line, escape quotes, backslashes and newlines, and write non-ASCII as
    // raw UTF-8.
    const Case cases[] = {
        { "void", {}, "{}" },
        { "array", array, "{}" },
        { "text", "text", "{}" },
        { "number", 42, "{}" },
        { "empty object", makeJsonObject(), "{}" },
        { "pairs in order", makeJsonObject ({ { "zeta", "1" }, { "alpha", 2 }, { "mid", true } }),
          R"({"zeta": "1", "alpha": 2, "mid": true})" },
        { "umlaut as UTF-8, blanks kept",
          makeJsonObject ({ { "email", utf8 ("jürgen@beispiel.de") }, { "password", " p w " } }),
          "{\"email\": \"jürgen@beispiel.de\", \"password\": \" p w \"}" },
        { "nested and escaped",
          makeJsonObject ({ { "list", array }, { "inner", makeJsonObject ({ { "q", "a\"b\\c\nd" } }) } }),
          R"({"list": [1, 2], "inner": {"q": "a\"b\\c\nd"}})" },
    };

    server.reply ("POST", "/api/echo", ScriptedReply::json (200, "{}"));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        client.request ("POST", "/api/echo", c.body, {});
        const auto request = server.requests().back();

        EXPECT_EQ (request.method, "POST");
        EXPECT_EQ (request.body, c.expected);
        // The header counts bytes, not characters: the umlaut adds two.
        EXPECT_EQ (request.header ("Content-Length"), std::to_string (c.expected.size()));
    }
}

TEST_F (ApiClientWire, GetWithABodyObjectSendsNoBody)
{
    server.reply ("GET", "/api/products", ScriptedReply::json (200, "{}"));

    // GET drops the body object: no body, and no Content-Length or chunked Transfer-Encoding.
    client.request ("GET", "/api/products", makeJsonObject ({ { "email", "a@b.de" } }), {});

    const auto request = onlyRequest();
    EXPECT_EQ (request.method, "GET");
    EXPECT_EQ (request.body, "");
    EXPECT_FALSE (request.hasHeader ("Content-Length"));
    EXPECT_FALSE (request.hasHeader ("Transfer-Encoding"));
}

TEST_F (ApiClientWire, QueryPairsStandInTheAddressInInsertionOrderAndEscaped)
{
    server.reply ("GET", "/api/products", ScriptedReply::json (200, "{}"));

    juce::StringPairArray query;
    query.set ("zeta", "1");
    query.set ("alpha", utf8 ("a b&c=d/ü"));
    query.set ("mi d", "(x)~*");

    client.request ("GET", "/api/products", {}, query);

    const auto request = onlyRequest();
    EXPECT_EQ (request.path, "/api/products");
    // Worked escaping: space becomes %20, "&" %26, "=" %3D, "/" %2F, "ü" %C3%BC and "*" %2A, while
    // "(", ")" and "~" stay. Keys are escaped too, and the pairs keep the order in which they were
    // set, not alphabetical order.
    EXPECT_EQ (request.query, "zeta=1&alpha=a%20b%26c%3Dd%2F%C3%BC&mi%20d=(x)~%2A");
}

TEST_F (ApiClientWire, ServerAndPathAreJoinedAsPlainText)
{
    server.reply ("GET", "/base/api/ping", ScriptedReply::json (200, "{}"));

    // The server address ends in "/base" and the path is appended as text, so the prefix stays in
    // the requested path.
    ApiClient { server.url() + "/base", {} }.request ("GET", "/api/ping", {}, {});

    EXPECT_EQ (onlyRequest().path, "/base/api/ping");
}

TEST_F (ApiClientWire, EveryOutcomeBecomesAReply)
{
    auto html = ScriptedReply::json (502, "<html><body><h1>502 Bad Gateway</h1></body></html>");
    html.contentType = "text/html";

    auto text = ScriptedReply::json (200, "OK, but no JSON");
    text.contentType = "text/plain";

    struct Case
    {
        const char* name;
        ScriptedReply reply;
        int status;
        const char* json; // "object", "void" or "array"
        juce::String error, message;
    };

    // The rules the table fixes: message is the server's "message" when it is not empty, and a
    // number becomes its text ("42"). Otherwise a non-2xx status gets the fixed text with the
    // status in brackets, and a 2xx status gets "". error comes from the object's "error" even
    // with 200. An array body is not an object, so it gets the fixed text.
    const Case cases[] = {
        { "502 with HTML", html, 502, "void", "", "Der Server antwortet nicht wie erwartet (502)." },
        { "404 with error, no message", ScriptedReply::json (404, R"({"error":"not_found"})"), 404, "object",
          "not_found", "Der Server antwortet nicht wie erwartet (404)." },
        { "400 with message", ScriptedReply::json (400, "{\"error\":\"invalid\",\"message\":\"Passwort ungültig.\"}"),
          400, "object", "invalid", utf8 ("Passwort ungültig.") },
        { "200 not JSON", text, 200, "void", "", "" },
        { "204 without body", ScriptedReply::json (204, ""), 204, "void", "", "" },
        { "200 with JSON", ScriptedReply::json (200, R"({"token":"t","error":"e"})"), 200, "object", "e", "" },
        { "500 numeric message", ScriptedReply::json (500, R"({"message":42})"), 500, "object", "", "42" },
        { "500 empty message", ScriptedReply::json (500, R"({"message":""})"), 500, "object", "",
          "Der Server antwortet nicht wie erwartet (500)." },
        { "401 array body", ScriptedReply::json (401, R"([{"message":"x"}])"), 401, "array", "",
          "Der Server antwortet nicht wie erwartet (401)." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server.reply ("GET", "/api/case", c.reply);

        const auto reply = client.request ("GET", "/api/case", {}, {});

        EXPECT_EQ (reply.status, c.status);
        EXPECT_EQ (isJsonObject (reply.json), juce::String (c.json) == "object");
        EXPECT_EQ (reply.json.isArray(), juce::String (c.json) == "array");
        EXPECT_EQ (reply.json.isVoid(), juce::String (c.json) == "void");
        EXPECT_EQ (reply.error, c.error);
        EXPECT_EQ (reply.message, c.message);
        // succeeded() follows the status alone: every 2xx, including 204 with no body.
        EXPECT_EQ (reply.succeeded(), c.status >= 200 && c.status <= 299);

        // jsonString on a void or array body gives an empty string.
        if (! isJsonObject (reply.json))
        {
            EXPECT_EQ (jsonString (reply.json, "message"), "");
            EXPECT_EQ (jsonString (reply.json, "token"), "");
        }
    }
}

TEST (ApiClientUnreachable, NoConnectionGivesStatusZeroAndTheOfflineText)
{
    // No one listens on that port. Both a plain request and login become status 0 with void JSON,
    // an empty error and the offline text.
    const ApiClient client { "http://127.0.0.1:" + juce::String (StandInServer::closedPort()), "tok" };

    for (const auto& reply : { client.request ("GET", "/api/products", {}, {}), client.login ("a@b.de", "pw") })
    {
        EXPECT_EQ (reply.status, 0);
        EXPECT_TRUE (reply.json.isVoid());
        EXPECT_EQ (reply.error, "");
        EXPECT_EQ (reply.message, "Keine Verbindung zum Server. Bist du online?");
        EXPECT_FALSE (reply.succeeded());
    }
}

TEST_F (ApiClientWire, A200WhoseConnectionClosesBeforeTheBodyIsNoConnection)
{
    // The headers announce a body that never comes whole: curl ends the exchange with an error
    // after JUCE has written the 200 into its status, WinINet hands over what came as the body.
    for (const size_t sent : { 0u, 9u })
    {
        SCOPED_TRACE (sent);
        auto cut = ScriptedReply::json (200, R"({"token":"t"})");
        cut.cutAfter = sent;
        server.reply ("POST", "/api/login", cut);

        const auto reply = client.login ("a@b.de", "pw");

        EXPECT_EQ (reply.status, 0);
        EXPECT_TRUE (reply.json.isVoid());
        EXPECT_EQ (reply.message, "Keine Verbindung zum Server. Bist du online?");
        EXPECT_FALSE (reply.succeeded());
    }

    // One request for each of the two cases, so each login went to the server once.
    EXPECT_EQ (server.requestCount(), 2u);
}

TEST (ApiClientTimeout, AServerThatTakesTheRequestAndNeverAnswersIsGivenUpAfterTenSeconds)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "curl's limits: Wine's WinINet waits for a silent server beyond them";
#endif
    SilentServer silent;
    const ApiClient client { silent.url(), "tok" };

    // If the call has not returned after 25 seconds, result is empty. Otherwise the call must end
    // between 9 and 15 seconds, around the ten-second limit.
    const auto call = timeCallAgainst (silent, 25.0, [&] { return client.request ("GET", "/api/products", {}, {}); });

    ASSERT_TRUE (call.result.has_value()) << "still waiting after " << call.seconds << " s";
    EXPECT_GE (call.seconds, 9.0);
    EXPECT_LE (call.seconds, 15.0);
    EXPECT_EQ (call.result->status, 0);
    EXPECT_EQ (call.result->message, "Keine Verbindung zum Server. Bist du online?");
}

TEST_F (ApiClientWire, AccountCallsSendTheirPathsAndBodies)
{
    struct Case
    {
        const char* name;
        std::function<Reply (const ApiClient&)> call;
        std::string path, body;
    };

    // Email and password go out unchanged, with blanks kept and a tab escaped as "\t"; logout
    // sends the empty object.
    const Case cases[] = {
        { "register", [] (const ApiClient& c) { return c.registerAccount ("neu@beispiel.de", " geheim "); },
          "/api/register", R"({"email": "neu@beispiel.de", "password": " geheim "})" },
        { "login", [] (const ApiClient& c) { return c.login (" a@b.de", "pw\t"); }, "/api/login",
          R"({"email": " a@b.de", "password": "pw\t"})" },
        { "forgot", [] (const ApiClient& c) { return c.forgotPassword ("a@b.de"); }, "/api/password/forgot",
          R"({"email": "a@b.de"})" },
        { "logout", [] (const ApiClient& c) { return c.logout(); }, "/api/logout", "{}" },
    };

    // Because this client holds a token, every account call, register and login included, carries
    // Authorization.
    const ApiClient signedIn { server.url(), "tok-9" };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // 201 is a success too, and the token and message are read from its JSON.
        server.reply ("POST", c.path, ScriptedReply::json (201, R"({"email":"e@x.de","token":"t1","message":"ok"})"));

        const auto reply = c.call (signedIn);
        const auto request = server.requests().back();

        EXPECT_EQ (request.method, "POST");
        EXPECT_EQ (request.path, c.path);
        EXPECT_EQ (request.query, "");
        EXPECT_EQ (request.body, c.body);
        EXPECT_EQ (request.header ("Authorization"), "Bearer tok-9");

        EXPECT_EQ (reply.status, 201);
        EXPECT_EQ (jsonString (reply.json, "token"), "t1");
        EXPECT_EQ (reply.message, "ok");
    }
}

TEST_F (ApiClientWire, AccountCallFailureCarriesTheServersMessage)
{
    server.reply ("POST", "/api/login",
                  ScriptedReply::json (401, R"({"error":"bad_credentials","message":"Falsches Passwort."})"));

    const auto reply = client.login ("a@b.de", "x");

    EXPECT_EQ (reply.status, 401);
    EXPECT_EQ (reply.error, "bad_credentials");
    EXPECT_EQ (reply.message, "Falsches Passwort.");
    // The fixture's client has no token, so login sends no Authorization.
    EXPECT_FALSE (onlyRequest().hasHeader ("Authorization"));
}
