/*
 * Runs ApiClient::download against a StandInServer that plays scripted replies, then checks the
 * returned Reply's status, error, message and json, the bytes left at the target file, the
 * progress fractions reported and the requests the server recorded. The Download fixture gives
 * each test a fresh server, a client bound to its url with the token "tok", a temporary folder and
 * a target inside a Downloads folder that does not exist yet. recording() appends every progress
 * fraction to the shared fractions vector, so tests can check how progress ran. The last test
 * builds its own client against a SilentServer to measure how long an unanswered request takes to
 * be given up.
 */
#include <gtest/gtest.h>

#include "server/ApiClient.h"
#include "server/Json.h"
#include "support/FullDisk.h"
#include "support/SilentServer.h"
#include "support/StandInServer.h"
#include "support/TempFolder.h"

#include <future>

using namespace center;
using namespace center::testing;

namespace
{
// Expected message of every bad_checksum reply; it is built from UTF-8 because it holds a
// non-ASCII character.
const auto badChecksum =
    juce::String (juce::CharPointer_UTF8 ("Die Datei kam beschädigt an. Bitte noch einmal versuchen."));

// A fixed seed gives the same bytes on every run, so a failure repeats; nextInt (256) covers every
// byte value, zero included, so the transfer must be binary-exact.
std::string randomBytes (size_t size, juce::int64 seed = 1)
{
    juce::Random random (seed);
    std::string bytes (size, '\0');

    for (auto& b : bytes)
        b = (char) random.nextInt (256);

    return bytes;
}

std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    // A missing or empty file yields an empty string instead of building one from the block's data
    // pointer.
    return block.isEmpty() ? std::string() : std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// Only body, content type and headers are set; tests change status, announceLength or cutAfter on
// the returned copy.
ScriptedReply archive (const std::string& body, std::vector<std::pair<std::string, std::string>> headers)
{
    ScriptedReply reply;
    reply.body = body;
    reply.contentType = "application/zip";
    reply.headers = std::move (headers);
    return reply;
}

class Download : public ::testing::Test
{
protected:
    // Route of every fixture download; the product id "synth" appears in it unchanged.
    static constexpr const char* path = "/api/products/synth/download";

    // Fixed id "synth" and platform "windows"; the platform travels as the query
    // "platform=windows", and with no callback given an empty function is passed.
    Reply download (std::function<bool (double)> progress = {}) const
    {
        return client.download ("synth", "windows", target, std::move (progress));
    }

    // A progress callback that records each fraction and lets the download go on.
    std::function<bool (double)> recording()
    {
        // Captures this, so the callback is only valid while the fixture lives; returning true
        // never cancels.
        return [this] (double fraction)
        {
            fractions.push_back (fraction);
            return true;
        };
    }

    // Leaves known text at the target, so a test can tell whether a failed download kept the
    // earlier file or deleted it.
    void placeEarlierFile() const
    {
        target.getParentDirectory().createDirectory();
        target.replaceWithText ("earlier archive");
    }

    StandInServer server;
    // Members are built in declaration order, so server exists before its url() is read here.
    ApiClient client { server.url(), "tok" };
    TempFolder folder;
    // Built after folder for the same reason; its parent Downloads folder is not created here.
    juce::File target = folder / "Downloads/synth.zip";
    std::vector<double> fractions;
};
} // namespace

TEST_F (Download, AcceptsTheArchiveWhenItsDigestMatches)
{
    // 300 KiB plus 17 bytes, so the size is not a multiple of 1024; the version header carries
    // blanks on both sides.
    const auto body = randomBytes (300 * 1024 + 17);
    server.reply ("GET", path, archive (body, { { "x-sha256", sha256Of (body) }, { "x-version", " 1.2.0 " } }));

    const auto reply = download (recording());

    EXPECT_EQ (reply.status, 200);
#if JUCE_WINDOWS
    // JUCE's WinINet transport trims header values before the client sees them.
    EXPECT_EQ (toJsonText (reply.json, true), R"({"version": "1.2.0"})");
#else
    // Elsewhere the header value arrives untrimmed and the client passes it on with its blanks.
    EXPECT_EQ (toJsonText (reply.json, true), R"({"version": " 1.2.0 "})");
#endif
    EXPECT_EQ (reply.error, "");
    EXPECT_EQ (reply.message, "");
    EXPECT_EQ (bytesOf (target), body);

    // Progress must arrive, never go backwards, start above zero and end at exactly 1.0.
    ASSERT_FALSE (fractions.empty());
    EXPECT_TRUE (std::is_sorted (fractions.begin(), fractions.end()));
    EXPECT_GT (fractions.front(), 0.0);
    EXPECT_EQ (fractions.back(), 1.0);

    // Exactly one request, so the client does not retry; the JSON content headers are sent even on
    // this GET.
    ASSERT_EQ (server.requestCount(), 1u);
    const auto request = server.requests().front();
    EXPECT_EQ (request.method, "GET");
    EXPECT_EQ (request.path, path);
    EXPECT_EQ (request.query, "platform=windows");
    EXPECT_EQ (request.body, "");
    EXPECT_EQ (request.header ("Authorization"), "Bearer tok");
    EXPECT_EQ (request.header ("Content-Type"), "application/json");
    EXPECT_EQ (request.header ("Accept"), "application/json");
}

TEST_F (Download, TheProductIdGoesIntoThePathUnchanged)
{
    // Dot, hyphen, underscore and digits are accepted and reach the path unescaped; the platform
    // still goes into the query.
    server.reply ("GET", "/api/products/a.b-c_1/download", archive ("x", { { "x-sha256", sha256Of ("x") } }));

    EXPECT_EQ (client.download ("a.b-c_1", "linux", target, {}).status, 200);
    EXPECT_EQ (server.requests().front().query, "platform=linux");
}

TEST_F (Download, AnIdThatTheAddressOrWindowsWouldReadDifferentlyIsRefusedBeforeAnyRequest)
{
    placeEarlierFile();

    // Characters with meaning in an address (#, ?, an encoded slash), a path separator, "..", the
    // empty id, a trailing blank or dot, and reserved Windows device names with or without
    // extension.
    for (const auto* id : { "a#b", "a%2Fb", "a?b", "demo ", "a/b", "..", "", "CON", "lpt1.txt", "demo." })
    {
        SCOPED_TRACE (id);
        const auto reply = client.download (id, "windows", target, recording());

        EXPECT_EQ (reply.status, -1);
        EXPECT_EQ (reply.error, "invalid_id");
        EXPECT_EQ (reply.message,
                   juce::String (juce::CharPointer_UTF8 ("Dieses Programm hat eine ungültige Kennung.")));
    }

    // Refusal happens before any request: no progress call, and the earlier file is untouched.
    EXPECT_EQ (server.requestCount(), 0u);
    EXPECT_TRUE (fractions.empty());
    EXPECT_EQ (bytesOf (target), "earlier archive");
}

TEST_F (Download, HeaderNamesInAnyCaseAndTheDigestInCapitalsWithBlanksAround)
{
    const auto body = randomBytes (1000);
    // Header names in other cases must still be found, and the digest must match after trimming
    // the blanks and tab and ignoring letter case.
    server.reply (
        "GET", path,
        archive (body, { { "X-SHA256", "  " + juce::String (sha256Of (body)).toUpperCase().toStdString() + "\t " },
                         { "X-Version", "2.0" } }));

    const auto reply = download();

    EXPECT_EQ (reply.status, 200);
    EXPECT_EQ (jsonString (reply.json, "version"), "2.0");
    EXPECT_EQ (bytesOf (target), body);
}

TEST_F (Download, NoVersionHeaderGivesAnEmptyVersion)
{
    // Without x-version the json still holds a version member, set to the empty string.
    server.reply ("GET", path, archive ("abc", { { "x-sha256", sha256Of ("abc") } }));

    const auto reply = download();

    EXPECT_EQ (reply.status, 200);
    EXPECT_EQ (toJsonText (reply.json, true), R"({"version": ""})");
}

TEST_F (Download, AMissingEmptyOrDifferentDigestRefusesTheArchiveAndDeletesIt)
{
    const auto body = randomBytes (70000);
    // No header, an empty one, one of blanks only, the digest of other bytes, and a correct digest
    // missing its last of 64 hex characters.
    const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> cases = {
        { "missing", {} },
        { "empty", { { "x-sha256", "" } } },
        { "blanks", { { "x-sha256", "   " } } },
        { "different", { { "x-sha256", sha256Of (body + "x") } } },
        { "truncated", { { "x-sha256", sha256Of (body).substr (0, 63) } } },
    };

    for (const auto& [name, headers] : cases)
    {
        SCOPED_TRACE (name);
        // Each case scripts a new reply and clears fractions, so back() reflects only this case's
        // download.
        server.reply ("GET", path, archive (body, headers));
        fractions.clear();

        const auto reply = download (recording());

        EXPECT_EQ (reply.status, -1);
        EXPECT_EQ (reply.error, "bad_checksum");
        EXPECT_EQ (reply.message, badChecksum);
        EXPECT_TRUE (reply.json.isVoid());
        // The archive is deleted but the Downloads folder the download made stays.
        EXPECT_FALSE (target.exists());
        EXPECT_TRUE (target.getParentDirectory().isDirectory());
        // Progress reached 1.0, so the digest is checked only after the whole body has arrived.
        EXPECT_EQ (fractions.back(), 1.0);
    }
}

TEST_F (Download, WithoutAnAnnouncedLengthEveryProgressCallGetsZero)
{
    const auto body = randomBytes (200 * 1024);
    auto reply = archive (body, { { "x-sha256", sha256Of (body) } });
    // With no announced length no fraction can be computed, so each progress call must pass 0.
    reply.announceLength = false;
    server.reply ("GET", path, reply);

    EXPECT_EQ (download (recording()).status, 200);

    EXPECT_EQ (bytesOf (target), body);
    ASSERT_FALSE (fractions.empty());
    // Every recorded fraction is 0.0: the count of zeros equals the number of calls.
    EXPECT_EQ (std::count (fractions.begin(), fractions.end(), 0.0), (long) fractions.size());
}

TEST_F (Download, AnEmptyBodyNeverCallsProgressAndLeavesAnEmptyFile)
{
    // An empty body with the digest of the empty string succeeds and leaves an empty file, yet no
    // byte arrives, so progress is never called.
    server.reply ("GET", path, archive ("", { { "x-sha256", sha256Of ("") } }));

    const auto reply = download (recording());

    EXPECT_EQ (reply.status, 200);
    EXPECT_TRUE (fractions.empty());
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (target.getSize(), 0);

    // The same empty body without a digest is refused, and the empty file from before is deleted.
    server.reply ("GET", path, archive ("", {}));

    EXPECT_EQ (download (recording()).error, "bad_checksum");
    EXPECT_TRUE (fractions.empty());
    EXPECT_FALSE (target.exists());
}

TEST_F (Download, ProgressReturningFalseStopsAndDeletesThePartlyWrittenFile)
{
    const auto body = randomBytes (1024 * 1024);
    server.reply ("GET", path, archive (body, { { "x-sha256", sha256Of (body) } }));
    placeEarlierFile();

    // Calls are counted to show the download stops at the first false instead of asking again.
    auto calls = 0;
    const auto reply = download (
        [&] (double)
        {
            ++calls;
            EXPECT_TRUE (target.existsAsFile());
            return false;
        });

    EXPECT_EQ (calls, 1);
    EXPECT_EQ (reply.status, -1);
    EXPECT_EQ (reply.error, "cancelled");
    EXPECT_EQ (reply.message, "Abgebrochen.");
    EXPECT_TRUE (reply.json.isVoid());
    // The cancelled download deletes the target, the earlier file included.
    EXPECT_FALSE (target.exists());
}

TEST_F (Download, AStopWhileTheWholeArchiveIsReadBackEndsItAsCancelledAndDeletesIt)
{
    // Big enough that reading it back for the digest takes a while; the odd 100 bytes reach the
    // file only with its last flush, so that a whole file means the transfer is over.
    const std::string body (128 * 1024 * 1024 + 100, 'x');
    server.reply ("GET", path, archive (body, { { "x-sha256", sha256Of (body) } }));

    // The download runs on another thread so this one can fire the stop while the digest is
    // computed.
    auto downloading = std::async (std::launch::async, [this] { return download(); });
    // A one-minute cap keeps the wait from hanging if the file never reaches its full size.
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;

    // Waits until the target holds every byte, the deadline passes or the download has already
    // returned.
    while (target.getSize() != (juce::int64) body.size() && juce::Time::getMillisecondCounter() < deadline &&
           downloading.wait_for (std::chrono::milliseconds (0)) != std::future_status::ready)
        juce::Thread::sleep (1);

    // The stop goes through the client's stop member and turns the read-back into a cancellation
    // that deletes the file.
    client.stop->fire();
    const auto reply = downloading.get();

    EXPECT_EQ (reply.status, -1);
    EXPECT_EQ (reply.error, "cancelled");
    EXPECT_EQ (reply.message, "Abgebrochen.");
    EXPECT_FALSE (target.exists());
}

TEST_F (Download, AnErrorStatusCarriesTheServersJsonAndLeavesAnEarlierFile)
{
    // A 500 whose body is HTML with a text/html type, so there is no JSON to carry.
    auto html = ScriptedReply::json (500, "<html>kaputt</html>");
    html.contentType = "text/html";

    struct Case
    {
        const char* name;
        ScriptedReply reply;
        int status;
        juce::String error, message;
    };

    // The server's own message is passed on; without one, or with HTML, a fixed message naming the
    // status is used, and HTML leaves error empty.
    const Case cases[] = {
        { "404 with message", ScriptedReply::json (404, R"({"error":"not_found","message":"Kein solches Programm."})"),
          404, "not_found", "Kein solches Programm." },
        { "403 without message", ScriptedReply::json (403, R"({"error":"forbidden"})"), 403, "forbidden",
          "Der Server antwortet nicht wie erwartet (403)." },
        { "500 HTML", html, 500, "", "Der Server antwortet nicht wie erwartet (500)." },
    };

    placeEarlierFile();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server.reply ("GET", path, c.reply);

        const auto reply = download (recording());

        EXPECT_EQ (reply.status, c.status);
        EXPECT_EQ (reply.error, c.error);
        EXPECT_EQ (reply.message, c.message);
        // json is an object only where the body was JSON; the HTML case leaves it not an object.
        EXPECT_EQ (isJsonObject (reply.json), c.status != 500);
        // An error status writes nothing: the earlier file stays and progress is never called.
        EXPECT_EQ (target.loadFileAsString(), "earlier archive");
        EXPECT_TRUE (fractions.empty());
    }
}

TEST_F (Download, NoConnectionLeavesAnEarlierFile)
{
    placeEarlierFile();
    // A loopback address on a port that is closed, so the connection is refused; status 0 marks no
    // connection.
    const ApiClient offline { "http://127.0.0.1:" + juce::String (StandInServer::closedPort()), "tok" };

    const auto reply = offline.download ("synth", "windows", target, recording());

    EXPECT_EQ (reply.status, 0);
    EXPECT_EQ (reply.error, "");
    EXPECT_EQ (reply.message, "Keine Verbindung zum Server. Bist du online?");
    EXPECT_TRUE (reply.json.isVoid());
    EXPECT_EQ (target.loadFileAsString(), "earlier archive");
    EXPECT_TRUE (fractions.empty());
}

TEST_F (Download, ASuccessStatusOtherThan200IsRefusedAndLeavesAnEarlierFile)
{
    placeEarlierFile();

    // 2xx statuses other than 200; the body "partial" matches its digest, so for all but 204 the
    // status alone causes the refusal.
    for (const auto status : { 201, 202, 204, 206, 299 })
    {
        SCOPED_TRACE (status);
        auto reply =
            archive (status == 204 ? "" : "partial", { { "x-sha256", sha256Of ("partial") }, { "x-version", "1.0" } });
        reply.status = status;
        server.reply ("GET", path, reply);

        const auto result = download (recording());

        EXPECT_EQ (result.status, -1);
        EXPECT_EQ (result.error, "unexpected_status");
        EXPECT_EQ (result.message, "Der Server antwortet nicht wie erwartet (" + juce::String (status) + ").");
        EXPECT_TRUE (result.json.isVoid());
        // succeeded() is false for every one of these statuses.
        EXPECT_FALSE (result.succeeded());
        EXPECT_EQ (target.loadFileAsString(), "earlier archive");
        EXPECT_TRUE (fractions.empty());
    }
}

TEST_F (Download, AFileThatCannotBeOpenedIsReportedWithItsPath)
{
    // The target's folder is a file, so neither the folder nor the file can be made.
    (folder / "Downloads").replaceWithText ("not a folder");
    const auto body = randomBytes (1000);
    server.reply ("GET", path, archive (body, { { "x-sha256", sha256Of (body) } }));

    const auto reply = download (recording());

    EXPECT_EQ (reply.status, -1);
    EXPECT_EQ (reply.error, "");
    EXPECT_EQ (reply.message, juce::String (juce::CharPointer_UTF8 ("Die Datei ließ sich nicht speichern: ")) +
                                  target.getFullPathName());
    EXPECT_TRUE (reply.json.isVoid());
    EXPECT_TRUE (fractions.empty());
    // The file blocking the folder keeps its text, so the failed download leaves it as it was.
    EXPECT_EQ ((folder / "Downloads").loadFileAsString(), "not a folder");
}

#if ! JUCE_WINDOWS
// A full disk is no damaged download: it is reported as a file that could not be saved.
TEST_F (Download, AWriteThatDoesNotFitOnTheDiskIsReportedWithThePathAndDeletesThePart)
{
    // Body size and the file size limit in bytes handed to inChildWithFileSizeLimit.
    struct Case
    {
        size_t size;
        rlim_t limit;
    };

    // A failed write in the middle of the body, and a short last write from the file's buffer.
    const Case cases[] = { { 300 * 1024, 64 * 1024 }, { 1000, 500 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        const auto body = randomBytes (c.size);
        server.reply ("GET", path, archive (body, { { "x-sha256", sha256Of (body) } }));

        // The reply comes back as one text of status, error and message joined by bars, so a
        // single string is compared.
        const auto report = inChildWithFileSizeLimit (
            c.limit,
            [&]
            {
                const auto reply = download();
                return (juce::String (reply.status) + "|" + reply.error + "|" + reply.message).toStdString();
            });

        // A report must come back; the expected text is "-1", an empty error and the save message
        // with the target path.
        ASSERT_TRUE (report.has_value());
        EXPECT_EQ (juce::String::fromUTF8 (report->data(), (int) report->size()),
                   "-1||" + juce::String (juce::CharPointer_UTF8 ("Die Datei ließ sich nicht speichern: ")) +
                       target.getFullPathName());
        // The part written before the limit was hit is deleted.
        EXPECT_FALSE (target.exists());
    }
}
#endif

TEST_F (Download, AnEarlierFileIsReplacedFromItsStartAndAMissingFolderIsMade)
{
    const auto body = randomBytes (5000);
    server.reply ("GET", path, archive (body, { { "x-sha256", sha256Of (body) } }));

    // The Downloads folder does not exist yet; the first download must create it.
    ASSERT_FALSE (target.getParentDirectory().exists());
    EXPECT_EQ (download().status, 200);
    EXPECT_EQ (bytesOf (target), body);

    // 23 characters times 1000 is far longer than the 5000-byte body, so the exact match proves
    // the old file was cut to the new length, not just overwritten at its start.
    target.replaceWithText (juce::String::repeatedString ("longer earlier archive ", 1000));
    EXPECT_EQ (download().status, 200);
    EXPECT_EQ (bytesOf (target), body);
}

TEST_F (Download, AConnectionCutInTheMiddleOfTheBodyEndsAsBadChecksum)
{
    // More than one read's worth arrives before the cut, so the stream is open when it comes.
    const auto body = randomBytes (8 * 1024 * 1024);
    auto reply = archive (body, { { "x-sha256", sha256Of (body) } });
    // The server stops after 4 MiB of the 8 MiB body.
    reply.cutAfter = 4 * 1024 * 1024;
    server.reply ("GET", path, reply);

    const auto result = download (recording());

    EXPECT_EQ (result.status, -1);
    EXPECT_EQ (result.error, "bad_checksum");
    EXPECT_EQ (result.message, badChecksum);
    EXPECT_FALSE (target.exists());
    ASSERT_FALSE (fractions.empty());
    // At most half the bytes arrived, so the last fraction is at most 0.5; the short file fails
    // the digest.
    EXPECT_LE (fractions.back(), 0.5);
}

TEST_F (Download, A200WhoseConnectionClosesBeforeTheBodyIsNeverASuccess)
{
    const auto body = randomBytes (100000);
    auto reply = archive (body, { { "x-sha256", sha256Of (body) }, { "x-version", "1.0" } });
    // Headers and status are sent, then the connection closes before any body byte.
    reply.cutAfter = 0;
    server.reply ("GET", path, reply);
    placeEarlierFile();

    const auto result = download (recording());

    EXPECT_FALSE (result.succeeded());
    EXPECT_TRUE (result.json.isVoid());
    EXPECT_TRUE (fractions.empty());
#if JUCE_WINDOWS
    // WinINet opens the stream and reads an empty body, which fails the digest.
    EXPECT_EQ (result.error, "bad_checksum");
    EXPECT_FALSE (target.exists());
#else
    // Elsewhere this counts as no connection, and the earlier file stays.
    EXPECT_EQ (result.status, 0);
    EXPECT_EQ (result.message, "Keine Verbindung zum Server. Bist du online?");
    EXPECT_EQ (target.loadFileAsString(), "earlier archive");
#endif
}

// No fixture: the test builds its own folder, earlier file and client against a SilentServer.
TEST (DownloadTimeout, AServerThatTakesTheRequestAndNeverAnswersIsGivenUpAfterThirtySeconds)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "curl's limits: Wine's WinINet waits for a silent server beyond them";
#endif
    TempFolder folder;
    const auto target = folder / "Downloads/synth.zip";
    target.getParentDirectory().createDirectory();
    target.replaceWithText ("earlier archive");

    SilentServer silent;
    const ApiClient client { silent.url(), "tok" };

    // timeCallAgainst waits at most 50 seconds; an empty result means the call was still running.
    const auto call =
        timeCallAgainst (silent, 50.0, [&] { return client.download ("synth", "windows", target, nullptr); });

    ASSERT_TRUE (call.result.has_value()) << "still waiting after " << call.seconds << " s";
    // Between 29 and 36 seconds: a limit of about thirty seconds with slack for a busy machine.
    EXPECT_GE (call.seconds, 29.0);
    EXPECT_LE (call.seconds, 36.0);
    EXPECT_EQ (call.result->status, 0);
    EXPECT_EQ (call.result->message, "Keine Verbindung zum Server. Bist du online?");
    EXPECT_EQ (target.loadFileAsString(), "earlier archive");
}
