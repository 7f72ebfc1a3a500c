// The stand-in server program, started as a child process and driven over HTTP as the
// system drives it; and the demo catalogue it serves: its archives and their programs.

#include <gtest/gtest.h>
#include <httplib.h>
#include <juce_cryptography/juce_cryptography.h>

#include "installer/ProgramInstaller.h"
#include "server/Json.h"
#include "support/DemoProgram.h"
#include "support/Environment.h"
#include "support/ServerProgram.h"
#include "support/TempFolder.h"
#include "support/Utf8.h"

#include <string>

namespace center::testing
{
namespace
{
    // The demo catalogue folder named at build time, holding catalogue.json and the archives it
    // lists.
    const juce::File demo (CENTER_DEMO_FOLDER);

    // What one request got back; status stays 0 and the rest stays empty when no response arrived.
    struct Answer
    {
        int status = 0;
        juce::var json;
        std::string body;
        httplib::Headers headers;
    };

    /** One request from a fresh connection, as the system sends it. */
    Answer send (const juce::String& url, const std::string& method, const std::string& path,
                 const std::string& body = "{}", const juce::String& token = {})
    {
        // A client is made for each call, so no connection is reused from one request to the next.
        httplib::Client client (url.toStdString());
        httplib::Headers headers { { "Accept", "application/json" } };

        // An empty token sends no Authorization header at all, which is how the cases test a
        // request without a sign-in.
        if (token.isNotEmpty())
            headers.emplace ("Authorization", ("Bearer " + token).toStdString());

        // Only POST sends a body; every other method string, GET included, goes out as a GET.
        const auto result = method == "POST" ? client.Post (path.c_str(), headers, body, "application/json")
                                             : client.Get (path.c_str(), headers);
        Answer answer;

        if (result)
        {
            answer.status = result->status;
            answer.body = result->body;
            answer.headers = result->headers;
            // The body is decoded as UTF-8 and read by the system's own parseJson; for a download
            // the body holds the archive's bytes and json goes unused.
            answer.json = parseJson (juce::String::fromUTF8 (result->body.data(), (int) result->body.size()));
        }

        return answer;
    }

    juce::String member (const juce::var& object, const char* key)
    {
        // A missing key, or a value that is not an object, gives an empty string, so a case that
        // expects no error code compares against "".
        return object.getProperty (key, {}).toString();
    }

    juce::String sha256Of (const std::string& bytes)
    {
        return juce::SHA256 (bytes.data(), bytes.size()).toHexString();
    }

    juce::String header (const Answer& answer, const std::string& name)
    {
        // The first of any repeated header; a missing one gives an empty string.
        const auto found = answer.headers.find (name);
        return found == answer.headers.end() ? juce::String() : juce::String (found->second);
    }

    /** The demo's products as catalogue.json lists them. */
    juce::Array<juce::var> demoProducts()
    {
        // Read straight from disk with JUCE's parser, so the expected values do not pass through
        // the server under test.
        const auto json = juce::JSON::parse (demo.getChildFile ("catalogue.json").loadFileAsString());
        const auto* products = json.getProperty ("products", {}).getArray();
        // A catalogue without a products array gives an empty list.
        return products != nullptr ? *products : juce::Array<juce::var>();
    }

    const juce::var& newestRelease (const juce::var& product)
    {
        // The last entry counts as the newest; the product must have a non-empty releases array.
        return product.getProperty ("releases", {})
            .getArray()
            ->getReference (product.getProperty ("releases", {}).size() - 1);
    }
} // namespace

TEST (StandInServerProgram, SignsInServesTheDemoCatalogueAndItsArchivesAndEndsASignInAtLogout)
{
    // Port 0 lets the program take a free port; the URL it prints first then carries the port it
    // got.
    ServerProgram server ({ "--catalogue", demo.getFullPathName(), "--port", "0" });
    ASSERT_TRUE (server.url.startsWith ("http://127.0.0.1:")) << server.url;

    // The password keeps its surrounding blanks, and signing in below with the same string must
    // succeed.
    const auto created =
        send (server.url, "POST", "/api/register", R"({"email": "lena@beispiel.example", "password": " geheim "})");
    ASSERT_EQ (created.status, 200) << created.body;
    EXPECT_EQ (member (created.json, "email"), "lena@beispiel.example");
    const auto firstToken = member (created.json, "token");
    EXPECT_TRUE (firstToken.isNotEmpty());

    const auto signedIn =
        send (server.url, "POST", "/api/login", R"({"email": "lena@beispiel.example", "password": " geheim "})");
    ASSERT_EQ (signedIn.status, 200) << signedIn.body;
    const auto token = member (signedIn.json, "token");
    EXPECT_TRUE (token.isNotEmpty());
    // Each sign-in gets a token of its own, which the end of the test relies on.
    EXPECT_NE (token, firstToken);

    const auto catalogue = send (server.url, "GET", "/api/products?platform=windows", {}, token);
    ASSERT_EQ (catalogue.status, 200) << catalogue.body;
    const auto* products = catalogue.json.getProperty ("products", {}).getArray();
    ASSERT_NE (products, nullptr);

    const auto expected = demoProducts();
    // Products are compared in the catalogue's order, index by index.
    ASSERT_EQ (products->size(), expected.size());

    for (int i = 0; i < expected.size(); ++i)
    {
        const auto& product = products->getReference (i);
        const auto& release = newestRelease (expected[i]);
        const auto id = member (product, "id");
        SCOPED_TRACE (id.toStdString());

        EXPECT_EQ (id, member (expected[i], "id"));
        EXPECT_EQ (member (product, "name"), member (expected[i], "name"));
        EXPECT_EQ (member (product, "description"), member (expected[i], "description"));

        const auto latest = product.getProperty ("latest", {});
        const auto archive = demo.getChildFile (member (release, "archive"));
        EXPECT_EQ (member (latest, "version"), member (release, "version"));
        EXPECT_EQ (member (latest, "notes"), member (release, "notes"));
        // Hash and size are computed from the archive file itself, not taken from catalogue.json.
        EXPECT_EQ (member (latest, "sha256"), juce::SHA256 (archive).toHexString());
        EXPECT_EQ ((juce::int64) latest.getProperty ("size", 0), archive.getSize());

        const auto download =
            send (server.url, "GET", ("/api/products/" + id + "/download?platform=windows").toStdString(), {}, token);
        ASSERT_EQ (download.status, 200);
        EXPECT_EQ (header (download, "Content-Type"), "application/zip");
        // The header must match both the bytes as they arrived and the hash the listing gave, so
        // the download is the archive that the listing describes.
        EXPECT_EQ (header (download, "x-sha256"), sha256Of (download.body));
        EXPECT_EQ (header (download, "x-sha256"), member (latest, "sha256"));
        EXPECT_EQ (header (download, "x-version"), member (latest, "version"));
        // The same size as the file: the whole archive arrived.
        EXPECT_EQ ((juce::int64) download.body.size(), archive.getSize());
    }

    EXPECT_EQ (send (server.url, "POST", "/api/logout", "{}", token).status, 200);

    const auto afterLogout = send (server.url, "GET", "/api/products?platform=windows", {}, token);
    // The token that worked above is now refused, with the German message for a missing sign-in.
    EXPECT_EQ (afterLogout.status, 401);
    EXPECT_EQ (member (afterLogout.json, "message"), "Bitte melde dich an.");
    EXPECT_EQ (send (server.url, "GET", "/api/products/tonstudio/download?platform=windows", {}, token).status, 401);

    // Logging out ends that one sign-in; the account's other token stays valid.
    EXPECT_EQ (send (server.url, "GET", "/api/products?platform=windows", {}, firstToken).status, 200);
}

TEST (StandInServerProgram, RefusesWithAStatusAndAGermanMessage)
{
    // The password itself holds a colon, and the sign-in below must still work with it.
    ServerProgram server ({ "--catalogue", demo.getFullPathName(), "--user", "anna@beispiel.example:ge:heim" });
    ASSERT_TRUE (server.url.isNotEmpty());

    const auto token = member (
        send (server.url, "POST", "/api/login", R"({"email": "anna@beispiel.example", "password": "ge:heim"})").json,
        "token");
    ASSERT_TRUE (token.isNotEmpty());

    // One refusal: the request, whether it carries the token, and the expected status, error code
    // and message.
    struct Case
    {
        const char* method;
        const char* path;
        const char* body;
        bool withToken;
        int status;
        const char* error;
        const char* message;
    };

    // The upper-case address shows that addresses are matched ignoring case. The trailing blank in
    // a password is refused, so passwords are not trimmed. A body that is not JSON counts as
    // missing fields. Asking to reset an unknown address still gets 200 with no error code, and a
    // GET to /api/login answers as an unknown address.
    const Case cases[] = {
        { "POST", "/api/register", R"({"email": "ANNA@beispiel.example", "password": "x"})", false, 409,
          "account_exists", "Für diese E-Mail-Adresse gibt es schon ein Konto." },
        { "POST", "/api/register", R"({"email": "neu@beispiel.example", "password": ""})", false, 400, "missing_fields",
          "Bitte gib E-Mail-Adresse und Passwort ein." },
        { "POST", "/api/register", R"({"email": "ohne-at", "password": "x"})", false, 400, "invalid_email",
          "Das ist keine gültige E-Mail-Adresse." },
        { "POST", "/api/register", "kein JSON", false, 400, "missing_fields",
          "Bitte gib E-Mail-Adresse und Passwort ein." },
        { "POST", "/api/login", R"({"email": "anna@beispiel.example", "password": "ge:heim "})", false, 401,
          "invalid_credentials", "E-Mail-Adresse oder Passwort stimmt nicht." },
        { "POST", "/api/login", R"({"email": "niemand@beispiel.example", "password": "ge:heim"})", false, 401,
          "invalid_credentials", "E-Mail-Adresse oder Passwort stimmt nicht." },
        { "POST", "/api/password/forgot", R"({"email": "wer@beispiel.example"})", false, 200, "",
          "Wir haben dir einen Link geschickt." },
        { "POST", "/api/password/forgot", R"({"email": ""})", false, 400, "invalid_email",
          "Das ist keine gültige E-Mail-Adresse." },
        { "GET", "/api/products?platform=windows", "", false, 401, "unauthorized", "Bitte melde dich an." },
        { "GET", "/api/products/tonstudio/download?platform=windows", "", false, 401, "unauthorized",
          "Bitte melde dich an." },
        { "GET", "/api/products/gibtsnicht/download?platform=windows", "", true, 404, "not_found",
          "Dieses Programm gibt es nicht." },
        { "GET", "/api/products/tonstudio/download?platform=linux", "", true, 404, "no_release",
          "Für diese Plattform gibt es keine Ausgabe." },
        { "GET", "/api/login", "", true, 404, "not_found", "Unbekannte Adresse." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.method) + " " + c.path + " " + c.body);
        // The token goes only with cases that ask for it; the others send no Authorization header.
        const auto answer = send (server.url, c.method, c.path, c.body, c.withToken ? token : juce::String());

        EXPECT_EQ (answer.status, c.status);
        EXPECT_EQ (member (answer.json, "error"), c.error);
        // The expected messages are UTF-8 literals with umlauts, so they go through utf8 before
        // being compared with the decoded answer.
        EXPECT_EQ (member (answer.json, "message"), utf8 (c.message));
        // Every answer here, refusal or not, must be labelled as JSON.
        EXPECT_TRUE (juce::String (header (answer, "Content-Type")).startsWith ("application/json"));
    }

    // A token that the server never gave out counts as none.
    EXPECT_EQ (send (server.url, "GET", "/api/products?platform=windows", {}, token + "x").status, 401);
}

TEST (StandInServerProgram, PreviousOffersTheReleaseBeforeTheNewestToUpdateFrom)
{
    // With --previous the catalogue offers the release before the newest, so a client has
    // something to update from.
    ServerProgram server (
        { "--catalogue", demo.getFullPathName(), "--previous", "--user", "anna@beispiel.example:geheim" });
    const auto token = member (
        send (server.url, "POST", "/api/login", R"({"email": "anna@beispiel.example", "password": "geheim"})").json,
        "token");

    const auto catalogue = send (server.url, "GET", "/api/products?platform=windows", {}, token);
    juce::StringArray versions;

    for (const auto& product : *catalogue.json.getProperty ("products", {}).getArray())
        versions.add (member (product, "id") + " " + member (product.getProperty ("latest", {}), "version"));

    // Products in the order served, each with the version it offers.
    EXPECT_EQ (versions.joinIntoString (", "), "tonstudio 1.0.0, notizbuch 2.3.0, bildschau 0.9.2");

    const auto download = send (server.url, "GET", "/api/products/tonstudio/download?platform=windows", {}, token);
    EXPECT_EQ (header (download, "x-version"), "1.0.0");
    // The hash is taken from the 1.0.0 archive on disk, so the download must be that older file.
    EXPECT_EQ (header (download, "x-sha256"), juce::SHA256 (demo.getChildFile ("tonstudio-1.0.0.zip")).toHexString());
    EXPECT_EQ (sha256Of (download.body), header (download, "x-sha256"));
}

TEST (StandInServerProgram, TrickleSendsEveryBodyWholeAtTheGivenRate)
{
    // Bytes per second, low enough that even the catalogue listing takes a measurable time.
    const auto bytesPerSecond = 4000;
    ServerProgram server ({ "--catalogue", demo.getFullPathName(), "--user", "anna@beispiel.example:geheim",
                            "--trickle", juce::String (bytesPerSecond) });
    const auto token = member (
        send (server.url, "POST", "/api/login", R"({"email": "anna@beispiel.example", "password": "geheim"})").json,
        "token");
    ASSERT_TRUE (token.isNotEmpty());

    const struct
    {
        const char* path;
        // An empty File marks the catalogue listing, whose body is checked as JSON instead.
        juce::File file; // what the body is, for an archive
    } cases[] = {
        { "/api/products?platform=windows", {} },
        { "/api/products/tonstudio/download?platform=windows", demo.getChildFile ("tonstudio-1.1.0.zip") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto answer = send (server.url, "GET", c.path, {}, token);
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

        ASSERT_EQ (answer.status, 200);
        // The body must not come faster than the rate allows, with 10% leeway, nor much slower: an
        // 8000-byte body must take at least 1.8 s and less than 7 s.
        EXPECT_GE (seconds, 0.9 * (double) answer.body.size() / bytesPerSecond);
        EXPECT_LT (seconds, 3.0 * (double) answer.body.size() / bytesPerSecond + 1.0);

        if (c.file == juce::File())
            EXPECT_EQ (answer.json.getProperty ("products", {}).size(), 3);
        else
            EXPECT_EQ (sha256Of (answer.body), juce::SHA256 (c.file).toHexString());
    }
}

TEST (StandInServerProgram, RefusesToStartWithoutLoopbackOrWithABrokenCatalogue)
{
    const TempFolder folder;

    // Catalogue folders that must not be served, each with one fault.
    auto writeCatalogue = [&folder] (const juce::String& name, const juce::String& archive)
    {
        const auto dir = folder / name;
        dir.createDirectory();
        // Both archives exist for every folder, so the outside case is refused for leaving the
        // folder, not for a missing file.
        dir.getChildFile ("da.zip").replaceWithText ("PK");
        // Written again on each call; the same file serves every case.
        folder.file().getChildFile ("draussen.zip").replaceWithText ("PK");
        // The catalogues differ only in the archive path, so each folder carries exactly one
        // error.
        dir.getChildFile ("catalogue.json")
            .replaceWithText (R"({"products": [{"id": "a", "name": "A", "releases": [{"version": "1.0", "archive": ")" +
                              archive + R"("}]}]})");
        return dir.getFullPathName();
    };

    const auto outside = writeCatalogue ("outside", "../draussen.zip");
    const auto missing = writeCatalogue ("missing", "fehlt.zip");
    const auto good = writeCatalogue ("good", "da.zip");

    struct Case
    {
        const char* what;
        juce::StringArray arguments;
        int exitCode;
    };

    // Exit code 2 marks options the program refuses, and 1 a catalogue or port it cannot serve.
    // All-address hosts and even the name localhost are refused, and a --trickle of 0 is refused
    // just like a negative one.
    const Case cases[] = {
        { "all addresses", { "--catalogue", good, "--host", "0.0.0.0" }, 2 },
        { "IPv6 all addresses", { "--catalogue", good, "--host", "::" }, 2 },
        { "a name", { "--catalogue", good, "--host", "localhost" }, 2 },
        { "port not a number", { "--catalogue", good, "--port", "acht" }, 2 },
        { "port too big", { "--catalogue", good, "--port", "65536" }, 2 },
        { "no catalogue", { "--port", "0" }, 2 },
        { "pause not a number", { "--catalogue", good, "--slow", "-5" }, 2 },
        { "rate not a number", { "--catalogue", good, "--trickle", "-5" }, 2 },
        { "rate of nothing", { "--catalogue", good, "--trickle", "0" }, 2 },
        { "user without password", { "--catalogue", good, "--user", "anna@beispiel.example" }, 2 },
        { "folder missing", { "--catalogue", (folder / "gibtsnicht").getFullPathName() }, 1 },
        { "archive outside the folder", { "--catalogue", outside }, 1 },
        { "archive missing", { "--catalogue", missing }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A program that exits prints no line, so readLine returns an empty string at the end of
        // the output.
        ServerProgram server (c.arguments);

        EXPECT_EQ (server.url, "");
        // Waits up to 10 seconds for the exit; -1 would mean the program kept running.
        EXPECT_EQ (server.exitCode(), c.exitCode);
    }

    // The good folder does start, on loopback, when asked for explicitly; a second server on
    // its port does not, so that requests never go to the wrong one.
    ServerProgram server ({ "--catalogue", good, "--host", "127.0.0.1" });
    ASSERT_TRUE (server.url.startsWith ("http://127.0.0.1:"));

    // The port is the text after the URL's last colon; the second program must fail with 1 instead
    // of sharing that port.
    ServerProgram second ({ "--catalogue", good, "--port", server.url.fromLastOccurrenceOf (":", false, false) });
    EXPECT_EQ (second.url, "");
    EXPECT_EQ (second.exitCode(), 1);
}

TEST (DemoFolder, EachArchiveHoldsThisPlatformsProgramThatLeavesATrace)
{
    const TempFolder folder;
    const auto home = demoHome (folder / "home");

    for (const auto& product : demoProducts())
    {
        for (const auto& release : *product.getProperty ("releases", {}).getArray())
        {
            const auto name = member (product, "name");
            const auto version = member (release, "version");
            SCOPED_TRACE ((name + " " + version).toStdString());

            const auto archive = demo.getChildFile (member (release, "archive"));
            // One folder for each product and version, so releases never unpack over each other.
            const auto unpacked = folder / (name + "-" + version);
            ASSERT_TRUE (unzipTo (archive, unpacked));
            const auto exe = findProgram (unpacked);
            ASSERT_TRUE (exe.existsAsFile());

            // Mode bits in the high half, a regular file (0100000) that anyone may run.
            juce::ZipFile zip (archive);
            // Zip entry names use forward slashes, so a path built with backslashes on Windows is
            // converted before the lookup.
            const auto* entry = zip.getEntry (exe.getRelativePathFrom (unpacked).replaceCharacter ('\\', '/'));
            ASSERT_NE (entry, nullptr);
            // Shifting by 16 drops the low half; 0100755 is a regular file that everyone may read
            // and run and only its owner may write.
            EXPECT_EQ (entry->externalFileAttributes >> 16, 0100755u);

            // The build for this platform, not a script: a PE file on Windows, ELF elsewhere.
            juce::MemoryBlock head;
            // Four bytes are enough for both signatures checked below.
            exe.createInputStream()->readIntoMemoryBlock (head, 4);
#if JUCE_WINDOWS
            EXPECT_TRUE (head.toString().startsWith ("MZ"));
#else
            EXPECT_EQ (head.toString(), "\x7f"
                                        "ELF");
#endif

            juce::ChildProcess run;
            ASSERT_TRUE (run.start (exe.getFullPathName(), juce::ChildProcess::wantStdOut));
            // Windows writes the line break as "\r\n".
            EXPECT_EQ (run.readAllProcessOutput().trimEnd(), name + " " + version + " gestartet.");
            // Ten seconds at most; the program must then have exited with code 0.
            EXPECT_TRUE (run.waitForProcessToFinish (10000));
            EXPECT_EQ (run.getExitCode(), 0u);
            // demoLog for this home must end with the same words, without the full stop: the run
            // must leave its trace as well as printing it.
            EXPECT_TRUE (
                demoLog (folder / "home").joinIntoString ("\n").endsWith (name + " " + version + " gestartet"));
        }
    }
}
} // namespace center::testing
