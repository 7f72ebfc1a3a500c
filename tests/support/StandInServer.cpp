/*
 * Serves scripted HTTP replies for tests from a cpp-httplib server that listens on its own thread.
 * Every GET, POST, PUT and DELETE goes through one route. In that route, answer records the
 * request and picks the handler for its method and path, and the route then copies the status and
 * headers and hands any body to stream. One mutex guards the handler map and the recorded
 * requests, so a test can script replies and read requests while the server thread answers. Bodies
 * come from a string, a file or a repeated piece, with or without Content-Length, and can be cut
 * short.
 */
#include "StandInServer.h"

#include <httplib.h>
#include <juce_cryptography/juce_cryptography.h>

#include <fstream>

namespace center::testing
{
namespace
{
    // The most bytes one provider call reads and writes, so a body file goes out in 64 KiB reads
    // and beforePiece runs at least once per 64 KiB.
    constexpr size_t pieceSize = 64 * 1024;

    // Copies into a plain struct that tests keep after the route has returned. The query comes
    // from the raw target, undecoded: a target of /api/products?platform=windows gives the query
    // platform=windows.
    RecordedRequest record (const httplib::Request& request)
    {
        RecordedRequest r;
        r.method = request.method;
        r.path = request.path;
        r.body = request.body;

        if (const auto q = request.target.find ('?'); q != std::string::npos)
            r.query = request.target.substr (q + 1);

        // Leaves out the four connection-address entries that httplib puts among the headers, so
        // only headers the client sent are kept; a repeated header stays repeated.
        for (const auto& [name, value] : request.headers)
            if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT")
                r.headers.emplace_back (name, value);

        return r;
    }

    // Sends the body over and over as chunks; offset counts the bytes sent so far. Each call
    // writes the whole body or what is left before the limit: a 10-byte body with a limit of 25
    // goes out as 10, 10 and 5 bytes, and the call at offset 25 ends the stream.
    void repeat (httplib::Response& response, const ScriptedReply& reply)
    {
        response.set_chunked_content_provider (
            reply.contentType,
            [body = reply.body, limit = reply.repeatUpTo] (size_t offset, httplib::DataSink& sink)
            {
                if (offset >= limit)
                {
                    sink.done();
                    return true;
                }

                return sink.write (body.data(), std::min (body.size(), limit - offset)); // false: client gone
            });
    }

    void stream (httplib::Response& response, const ScriptedReply& reply)
    {
        if (reply.repeatUpTo > 0)
            return repeat (response, reply);

        auto source = std::make_shared<std::string> (reply.body);
        auto file =
            reply.bodyFile.empty() ? nullptr : std::make_shared<std::ifstream> (reply.bodyFile, std::ios::binary);

        size_t length = source->size();
        if (file != nullptr)
        {
            file->seekg (0, std::ios::end);
            length = (size_t) file->tellg();
            file->seekg (0);
        }

        // Where sending stops: with a 1000-byte body and cutAfter 300, Content-Length still says
        // 1000 but only 300 bytes go out.
        const auto limit = reply.cutAfter.value_or (length);
        const auto beforePiece = reply.beforePiece;

        // Reads the next piece of the body at the given offset, at most `wanted` bytes.
        auto read = [source, file] (size_t offset, size_t wanted)
        {
            if (file == nullptr)
                return source->substr (std::min (offset, source->size()), wanted);

            // A file is read from its current position, not at offset, so pieces must be asked for
            // in order; gcount shrinks the last piece to what was left.
            std::string piece (wanted, '\0');
            file->read (piece.data(), (std::streamsize) wanted);
            piece.resize ((size_t) file->gcount());
            return piece;
        };

        if (reply.announceLength)
        {
            response.set_content_provider (
                length, reply.contentType,
                [read, limit, beforePiece] (size_t offset, size_t wanted, httplib::DataSink& sink)
                {
                    if (offset >= limit)
                        return false; // drops the connection mid-body

                    if (beforePiece)
                        beforePiece (offset);

                    // The smallest of httplib's request, pieceSize and what is left before the
                    // limit: 100,000 wanted with 300 left gives 300.
                    const auto piece = read (offset, std::min ({ wanted, pieceSize, limit - offset }));
                    return ! piece.empty() && sink.write (piece.data(), piece.size());
                });
        }
        else
        {
            // Without a length, reaching the limit or the end of the source sends the final chunk,
            // so a cut reply looks complete to the client, only shorter.
            response.set_chunked_content_provider (reply.contentType,
                                                   [read, limit, beforePiece] (size_t offset, httplib::DataSink& sink)
                                                   {
                                                       if (offset >= limit)
                                                       {
                                                           sink.done();
                                                           return true;
                                                       }

                                                       if (beforePiece)
                                                           beforePiece (offset);

                                                       const auto piece =
                                                           read (offset, std::min (pieceSize, limit - offset));
                                                       if (piece.empty())
                                                       {
                                                           sink.done();
                                                           return true;
                                                       }
                                                       return sink.write (piece.data(), piece.size());
                                                   });
        }
    }
} // namespace

// A linear scan comparing names through juce::String, ignoring case; the first match wins. A
// missing header and an empty value both give an empty string, which hasHeader tells apart.
std::string RecordedRequest::header (const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (juce::String (key).equalsIgnoreCase (juce::String (name)))
            return value;

    return {};
}

bool RecordedRequest::hasHeader (const std::string& name) const
{
    for (const auto& entry : headers)
        if (juce::String (entry.first).equalsIgnoreCase (juce::String (name)))
            return true;

    return false;
}

std::string sha256Of (const std::string& bytes)
{
    return juce::SHA256 (bytes.data(), bytes.size()).toHexString().toStdString();
}

StandInServer::StandInServer (const juce::String& addressToListenOn)
    : server (std::make_unique<httplib::Server>())
    , address (addressToListenOn)
{
    auto route = [this] (const httplib::Request& request, httplib::Response& response)
    {
        const auto reply = answer (record (request));
        response.status = reply.status;

        for (const auto& [name, value] : reply.headers)
            response.set_header (name, value);

        // With no body, no file and no cut, no provider is set, so the reply is status and headers
        // only; a cutAfter of 0 still streams, since the optional is set.
        if (! reply.body.empty() || ! reply.bodyFile.empty() || reply.cutAfter)
            stream (response, reply);
    };

    server->Get (".*", route);
    server->Post (".*", route);
    server->Put (".*", route);
    server->Delete (".*", route);

    // Binding before the thread starts makes the port known when the constructor returns. Waiting
    // for is_running means a request sent right afterwards finds the server already listening.
    boundPort = server->bind_to_any_port (address.toStdString());
    thread = std::thread ([this] { server->listen_after_bind(); });
    while (! server->is_running())
        std::this_thread::yield();
}

StandInServer::~StandInServer()
{
    server->stop();
    thread.join();
}

juce::String StandInServer::url() const
{
    return "http://" + address + ":" + juce::String (boundPort);
}

void StandInServer::reply (const std::string& method, const std::string& path, const ScriptedReply& scripted)
{
    handle (method, path, [scripted] (const RecordedRequest&) { return scripted; });
}

void StandInServer::handle (const std::string& method, const std::string& path, Handler handler)
{
    const std::lock_guard<std::mutex> guard (lock);
    handlers[{ method, path }] = std::move (handler);
}

std::vector<RecordedRequest> StandInServer::requests() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return received;
}

size_t StandInServer::requestCount() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return received.size();
}

ScriptedReply StandInServer::answer (const RecordedRequest& request)
{
    // The request is recorded before the lookup, so unscripted requests count too. The handler is
    // copied out and run after the lock is released, so a handler that blocks, or calls
    // requests(), does not hold the mutex against other requests.
    Handler handler;
    {
        const std::lock_guard<std::mutex> guard (lock);
        received.push_back (request);

        if (const auto found = handlers.find ({ request.method, request.path }); found != handlers.end())
            handler = found->second;
    }

    if (handler)
        return handler (request);

    return ScriptedReply::json (404, R"({"error":"not_found","message":"Unbekannte Adresse."})");
}

int StandInServer::closedPort()
{
    // Binding and releasing a port leaves one that nothing listens on.
    juce::StreamingSocket probe;
    probe.createListener (0, "127.0.0.1");
    const auto port = probe.getBoundPort();
    probe.close();
    return port;
}
} // namespace center::testing
