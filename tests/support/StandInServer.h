// An HTTP server on a loopback address that stands in for the vendor's API server (or another
// host it sends clients to) in tests: each test scripts the replies per method and path and reads
// back every request that arrived.

#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib
{
class Server;
}

namespace center::testing
{
/** One reply as the server should send it. */
struct ScriptedReply
{
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;

    /** When set, the body is streamed from this file instead of `body`. */
    std::string bodyFile;

    /** False: no Content-Length, the body goes out chunked. */
    bool announceLength = true;

    /** Announces the whole length but drops the connection after this many body bytes. */
    std::optional<size_t> cutAfter;

    /** When not 0, `body` goes out over and over, chunked and without a length, until this many
        bytes went out or the client went away: a reply without end, in constant memory. */
    size_t repeatUpTo = 0;

    /** Called on the server's thread before each piece of the body goes out, with the piece's
        offset: a test can hold the body there. */
    std::function<void (size_t offset)> beforePiece;

    static ScriptedReply json (int status, const std::string& body)
    {
        ScriptedReply reply;
        reply.status = status;
        reply.body = body;
        return reply;
    }
};

/** The bytes' SHA-256 in lower-case hex, as a download's "x-sha256" header carries it. */
std::string sha256Of (const std::string& bytes);

/** What arrived: the request line's parts, the headers as sent and the body bytes. */
struct RecordedRequest
{
    std::string method;
    std::string path;
    std::string query; // the raw text after "?", empty when there is none
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    /** The value of a header, its name compared ignoring case; empty when missing. */
    std::string header (const std::string& name) const;
    bool hasHeader (const std::string& name) const;
};

class StandInServer
{
public:
    using Handler = std::function<ScriptedReply (const RecordedRequest&)>;

    /** Listens on a free port of the given loopback address until destroyed. */
    explicit StandInServer (const juce::String& address = "127.0.0.1");
    ~StandInServer();

    int port() const { return boundPort; }

    /** "http://<address>:<port>", without a trailing slash. */
    juce::String url() const;

    /** The same reply to every request of this method and path (the path without its query). */
    void reply (const std::string& method, const std::string& path, const ScriptedReply& reply);

    /** A reply computed per request. */
    void handle (const std::string& method, const std::string& path, Handler handler);

    std::vector<RecordedRequest> requests() const;
    size_t requestCount() const;

    /** A port on 127.0.0.1 that nothing listens on. */
    static int closedPort();

private:
    ScriptedReply answer (const RecordedRequest& request);

    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    const juce::String address;
    int boundPort = 0;

    mutable std::mutex lock;
    std::map<std::pair<std::string, std::string>, Handler> handlers;
    std::vector<RecordedRequest> received;

    JUCE_DECLARE_NON_COPYABLE (StandInServer)
};
} // namespace center::testing
