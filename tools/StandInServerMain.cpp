// The stand-in server as a program: serves the vendor's API from a catalogue folder on
// 127.0.0.1, for trying the system by hand and for end-to-end runs. The first line on
// standard output is the base URL it listens on; requests are logged on standard error.

#include "Catalogue.h"
#include "VendorApi.h"

#include "server/Json.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace center::tools
{
namespace
{
    // Loopback only: a server that hands out tokens and programs never listens elsewhere.
    const juce::String loopback ("127.0.0.1");

    // The help text: run prints it to standard output for --help, and to standard error after the
    // parse error whenever the command line is refused.
    const char* const usage =
        "Aufruf: center_standin_server --catalogue ORDNER [--port N] [--host 127.0.0.1]\n"
        "                              [--user E-MAIL:PASSWORT]... [--previous] [--slow MS]\n"
        "                              [--trickle BYTES]\n"
        "  --catalogue ORDNER  Ordner mit catalogue.json und den Archiven\n"
        "  --port N            Port auf 127.0.0.1; 0 (Vorgabe) nimmt einen freien\n"
        "  --host ADRESSE      nur 127.0.0.1 ist erlaubt\n"
        "  --user E-MAIL:PASSWORT  legt dieses Konto beim Start an (mehrfach möglich)\n"
        "  --previous          bietet die vorletzte Ausgabe jedes Programms an, wo es eine gibt\n"
        "  --slow MS           wartet vor jedem Stück von 64 KB eines Archivs so viele Millisekunden\n"
        "  --trickle BYTES     sendet jede Antwort mit so vielen Bytes in der Sekunde\n";

    // How the bodies go out: a slow server pauses before each piece of an archive, so that a
    // download stays under way long enough to be watched; a trickling one sends every body a few
    // bytes at a time, as a server at the end of a bad line does.
    struct Pace
    {
        // Only sendPaced uses this; because sendPaced checks the trickle rate first, --slow has no
        // effect once --trickle is set, and JSON bodies are never slowed by it.
        int slowMs = 0;         // the pause before each piece of an archive
        int bytesPerSecond = 0; // every body's pace; 0 sends at once
    };

    // The settings parseOptions fills in; port 0 asks for any free port, and the users are created
    // before the server binds.
    struct Options
    {
        juce::File catalogue;
        int port = 0;
        Pace pace;
        ReleaseChoice releases = ReleaseChoice::newest;
        std::vector<std::pair<juce::String, juce::String>> users;
        bool help = false;
    };

    struct ParsedOptions
    {
        Options options;
        juce::String error; // empty when the command line was understood
    };

    // Options without a value (--help, -h, --previous) are flags; every other option takes the
    // next argument, and a repeated option overwrites the earlier one, except --user, which adds
    // another account. Parsing stops at the first error, so --help does not excuse a later
    // mistake.
    ParsedOptions parseOptions (const juce::StringArray& args)
    {
        ParsedOptions parsed;
        auto& options = parsed.options;

        // Returns a copy of the result with the message set, so that return fail (...) leaves
        // parseOptions in one step; run ignores the options of a failed parse.
        auto fail = [&parsed] (const juce::String& message)
        {
            parsed.error = message;
            return parsed;
        };

        for (int i = 0; i < args.size(); ++i)
        {
            const auto& option = args[i];

            if (option == "--help" || option == "-h")
            {
                options.help = true;
                continue;
            }

            if (option == "--previous")
            {
                options.releases = ReleaseChoice::previous;
                continue;
            }

            // Checked before any value is taken, so an unknown option is reported as itself and
            // does not swallow the argument after it.
            if (option != "--catalogue" && option != "--port" && option != "--host" && option != "--user" &&
                option != "--slow" && option != "--trickle")
                return fail ("Unbekannte Angabe: " + option);

            // For example, a trailing "--port" with nothing after it fails here with "--port
            // braucht einen Wert."
            if (i + 1 >= args.size())
                return fail (option + " braucht einen Wert.");

            const auto value = args[++i];

            if (option == "--catalogue")
            {
                if (value.isEmpty())
                    return fail ("--catalogue braucht einen Ordner.");

                // A relative folder is taken from the current working directory; getChildFile
                // returns an absolute path as it is.
                options.catalogue = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            }
            else if (option == "--port")
            {
                // Digits only, and at most five of them, so getIntValue cannot overflow; "70000"
                // passes the length test but fails the 65535 limit, while "0" is allowed and means
                // any free port.
                if (! value.containsOnly ("0123456789") || value.isEmpty() || value.length() > 5 ||
                    value.getIntValue() > 65535)
                    return fail (juce::String::fromUTF8 ("Kein gültiger Port: ") + value);

                options.port = value.getIntValue();
            }
            else if (option == "--slow")
            {
                // Five digits cap the pause at 99999 ms per piece; 0 turns it off.
                if (! value.containsOnly ("0123456789") || value.isEmpty() || value.length() > 5)
                    return fail (juce::String::fromUTF8 ("Keine gültige Wartezeit: ") + value);

                options.pace.slowMs = value.getIntValue();
            }
            else if (option == "--trickle")
            {
                // Nine digits keep the value below int's maximum; 0 is refused, so a trickle, once
                // asked for, is at least one byte a second.
                if (! value.containsOnly ("0123456789") || value.isEmpty() || value.length() > 9 ||
                    value.getIntValue() == 0)
                    return fail (juce::String::fromUTF8 ("Keine gültige Rate: ") + value);

                options.pace.bytesPerSecond = value.getIntValue();
            }
            else if (option == "--host")
            {
                // Accepted only when it names the loopback address and changes nothing, because
                // the server always binds to loopback.
                if (value != loopback)
                    return fail ("Der Server lauscht nur auf " + loopback + ", nicht auf " + value + ".");
            }
            else
            {
                // Split at the first colon, so a password may contain colons: "a@b:x:y" gives
                // e-mail "a@b" and password "x:y". Whether the e-mail is valid is left to
                // addAccount in run.
                const auto email = value.upToFirstOccurrenceOf (":", false, false);
                const auto password = value.fromFirstOccurrenceOf (":", false, false);

                if (! value.containsChar (':') || email.isEmpty() || password.isEmpty())
                    return fail ("--user braucht E-MAIL:PASSWORT, nicht " + value);

                options.users.emplace_back (email, password);
            }
        }

        // A missing folder is an error only when help was not asked for.
        if (! options.help && options.catalogue == juce::File())
            return fail ("--catalogue fehlt.");

        return parsed;
    }

    // httplib keeps the query out of request.path; a missing platform parameter or Authorization
    // header arrives as an empty string, which VendorApi treats as no platform and not signed in.
    ApiRequest toApiRequest (const httplib::Request& request)
    {
        ApiRequest r;
        r.method = request.method;
        r.path = juce::String::fromUTF8 (request.path.data(), (int) request.path.size());
        r.platform = juce::String::fromUTF8 (request.get_param_value ("platform").c_str());
        r.authorization = juce::String::fromUTF8 (request.get_header_value ("Authorization").c_str());
        r.body = juce::String::fromUTF8 (request.body.data(), (int) request.body.size());
        return r;
    }

    using ReadAt = std::function<int (size_t offset, char* into, size_t wanted)>;

    // httplib calls the provider repeatedly with the offset already sent until length bytes have
    // gone out; each call sends at most 64 KiB. With a trickle, a piece is a tenth of the rate and
    // the sleep matches it: 1000 bytes/s gives 100-byte pieces after 0.1 s each, and 5 bytes/s
    // gives 1-byte pieces after 0.2 s. Returning false, on a short or failed read or a failed
    // write, ends the response.
    void sendPaced (size_t length, const char* contentType, ReadAt read, Pace pace, httplib::Response& response)
    {
        response.set_content_provider (
            length, contentType,
            [read = std::move (read), pace] (size_t offset, size_t wanted, httplib::DataSink& sink)
            {
                auto piece = std::min (wanted, (size_t) 65536);

                if (pace.bytesPerSecond > 0)
                {
                    piece = std::min (piece, std::max ((size_t) 1, (size_t) pace.bytesPerSecond / 10));
                    std::this_thread::sleep_for (
                        std::chrono::microseconds (piece * 1000000 / (size_t) pace.bytesPerSecond));
                }
                else if (pace.slowMs > 0)
                {
                    std::this_thread::sleep_for (std::chrono::milliseconds (pace.slowMs));
                }

                std::vector<char> bytes (piece);
                const auto n = read (offset, bytes.data(), piece);
                return n > 0 && sink.write (bytes.data(), (size_t) n);
            });
    }

    // The archive goes out from disk in pieces, with its length announced.
    bool sendArchive (const juce::File& archive, Pace pace, httplib::Response& response)
    {
        // Shared because the reading lambda is copied into the provider and outlives this call;
        // the file stays open until httplib is done with the response.
        auto stream = std::make_shared<juce::FileInputStream> (archive);

        if (! stream->openedOk())
            return false;

        const auto length = (size_t) stream->getTotalLength();

        // An empty archive goes out as an empty body directly, without a provider.
        if (length == 0)
        {
            response.set_content ("", "application/zip");
            return true;
        }

        sendPaced (
            length, "application/zip",
            [stream] (size_t offset, char* into, size_t wanted)
            {
                // Seeks on every call because httplib passes the offset to read from, rather than
                // relying on where the last read left off.
                stream->setPosition ((juce::int64) offset);
                return stream->read (into, (int) wanted);
            },
            pace, response);
        return true;
    }

    void sendJson (const juce::var& json, Pace pace, httplib::Response& response)
    {
        const char* const contentType = "application/json; charset=utf-8";
        // Held by shared pointer so that the provider lambda keeps the text alive after sendJson
        // returns.
        auto text = std::make_shared<std::string> (toJsonText (json, true).toStdString());

        // Without a trickle, JSON goes out whole; only archives are paced by --slow.
        if (pace.bytesPerSecond == 0)
        {
            response.set_content (*text, contentType);
            return;
        }

        sendPaced (
            text->size(), contentType,
            [text] (size_t offset, char* into, size_t wanted)
            {
                // Clipped to what remains, so a request never copies past the end of the text.
                const auto n = std::min (wanted, text->size() - offset);
                std::copy_n (text->data() + offset, n, into);
                return (int) n;
            },
            pace, response);
    }

    // The answer's headers are set first; if the archive turns out to be unreadable, they are
    // cleared so that the download headers (x-sha256, x-version) do not go out with the 500 error
    // body.
    void respond (const ApiAnswer& answer, Pace pace, httplib::Response& response)
    {
        response.status = answer.status;

        for (const auto& key : answer.headers.getAllKeys())
            response.set_header (key.toStdString(), answer.headers[key].toStdString());

        if (answer.archive != juce::File())
        {
            if (sendArchive (answer.archive, pace, response))
                return;

            response.status = 500;
            response.headers.clear();
            sendJson (
                makeJsonObject ({ { "error", "archive_unreadable" }, { "message", "Das Archiv ist nicht lesbar." } }),
                pace, response);
            return;
        }

        sendJson (answer.json, pace, response);
    }

    // Lists the catalogue on standard error, one line per product with its offered version,
    // archive name and size, or "ohne Ausgabe" when it offers none.
    void describe (const Catalogue& catalogue, const juce::File& folder)
    {
        std::cerr << "Katalog " << folder.getFullPathName() << ": " << catalogue.products.size() << " Programme\n";

        for (const auto& product : catalogue.products)
        {
            std::cerr << "  " << product.id << "  ";

            if (product.offered.has_value())
                std::cerr << product.offered->version << "  " << product.offered->archive.getFileName() << "  "
                          << product.offered->size << " Bytes\n";
            else
                std::cerr << "ohne Ausgabe\n";
        }

        std::cerr << std::flush;
    }

    // Exit codes: 0 after help or a normal end of listening; 2 for a refused command line or an
    // account that cannot be created; 1 for a catalogue that cannot be read, a port that is taken
    // or a failed listen.
    int run (const juce::StringArray& args)
    {
        const auto parsed = parseOptions (args);

        if (parsed.error.isNotEmpty())
        {
            std::cerr << parsed.error << "\n\n" << usage << std::flush;
            return 2;
        }

        const auto& options = parsed.options;

        if (options.help)
        {
            std::cout << usage << std::flush;
            return 0;
        }

        auto catalogue = Catalogue::load (options.catalogue, options.releases);

        if (catalogue.error.isNotEmpty())
        {
            std::cerr << catalogue.error << std::endl;
            return 1;
        }

        describe (catalogue, options.catalogue);
        // The catalogue is described before it is moved into the API, which owns it from here on.
        VendorApi api (std::move (catalogue));

        // A user given twice, even in different letter case, fails addAccount and stops the
        // program.
        for (const auto& [email, password] : options.users)
        {
            if (! api.addAccount (email, password))
            {
                std::cerr << "Das Konto " << email << " lässt sich nicht anlegen." << std::endl;
                return 2;
            }
        }

        httplib::Server server;
        // The API is captured by reference; it outlives the server because listen_after_bind
        // blocks in this same scope. The pace is copied into the handler.
        const auto route = [&api, pace = options.pace] (const httplib::Request& request, httplib::Response& response)
        { respond (api.answer (toApiRequest (request)), pace, response); };

        // Every path and method goes to VendorApi, which answers 404 for anything it does not
        // know.
        server.Get (".*", route);
        server.Post (".*", route);
        server.Put (".*", route);
        server.Delete (".*", route);
        server.Patch (".*", route);

        // httplib's default lets a second server share a port that one already listens on, and the
        // kernel then splits the requests between them; a restart right after a stop is all that
        // should be allowed.
        server.set_socket_options (
            [] (socket_t socket)
            {
                const int yes = 1;
                setsockopt (socket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*> (&yes), sizeof (yes));
            });

        server.set_logger (
            [] (const httplib::Request& request, const httplib::Response& response) {
                std::cerr << (request.method + " " + request.path + " " + std::to_string (response.status) + "\n")
                          << std::flush;
            });

        const auto host = loopback.toStdString();
        // bind_to_any_port returns the chosen port or -1; bind_to_port only reports success, so
        // the requested port is used as the result.
        const auto port = options.port == 0 ? server.bind_to_any_port (host)
                                            : (server.bind_to_port (host, options.port) ? options.port : -1);

        if (port <= 0)
        {
            std::cerr << "Der Port " << options.port << " auf " << loopback << " ist nicht frei." << std::endl;
            return 1;
        }

        // The URL is printed only after the port is bound, so it names a port the server holds;
        // endl flushes it for a process reading the pipe.
        std::cout << "http://" << host << ":" << port << std::endl;

        // Blocks, serving requests, until the server stops.
        return server.listen_after_bind() ? 0 : 1;
    }
} // namespace
} // namespace center::tools

int main (int argc, char** argv)
{
    // The program name in argv[0] is skipped; each argument is read as UTF-8.
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return center::tools::run (args);
}
