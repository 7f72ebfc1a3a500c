// ApiClient::download: the archive streamed to disk in constant memory, then tested against
// the digest in the response header "x-sha256".

#include "ApiClient.h"

#include <juce_cryptography/juce_cryptography.h>

#include "Json.h"
#include "Product.h"
#include "WebStream.h"

namespace center
{
namespace
{
    constexpr int chunkSize = 65536;
    constexpr size_t fileBufferSize = 16384;

    // juce::SHA256 pulls 64 bytes per read; the buffer spares a system call for each of them.
    // The file is read in pieces that end once the stop fired, so that a quit need not wait for
    // a whole archive to be read back; the digest of what was read by then means nothing.
    juce::String sha256OfFile (const juce::File& file, const StopSignal& stop)
    {
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return {};

        PacedInput pieces (in, stop);
        juce::BufferedInputStream buffered (pieces, chunkSize);
        return juce::SHA256 (buffered).toHexString().toLowerCase();
    }
} // namespace

Reply ApiClient::download (const juce::String& productId, const juce::String& platform, const juce::File& target,
                           std::function<bool (double)> progress) const
{
    // The id goes into the address as it is: one that the URL or the server would read
    // differently must not fetch another product's archive.
    if (! isValidProductId (productId))
    {
        Reply refused;
        refused.status = -1;
        refused.error = "invalid_id";
        refused.message = invalidProductIdText;
        return refused;
    }

    const auto url =
        juce::URL (server + "/api/products/" + productId + "/download").withParameter ("platform", platform);

    int statusCode = 0;
    juce::StringPairArray responseHeaders (true);
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withExtraHeaders (headers())
                             .withConnectionTimeoutMs (30000)
                             .withStatusCode (&statusCode)
                             .withResponseHeaders (&responseHeaders);

    WebStream response (url, options, *stop);
    auto* const stream = response.body();
    Reply reply;

    if (stream == nullptr)
    {
        reply.complete();
        return stop->fired() ? Reply::cancelled() : reply;
    }

    reply.status = statusCode;

    if (! reply.succeeded())
    {
        reply.completeFromBody (*stream);
        return stop->fired() ? Reply::cancelled() : reply;
    }

    // The install flow takes a successful download to mean a tested archive at the target, which
    // only a 200 delivers; any other success status is refused before the target is touched.
    if (statusCode != 200)
    {
        reply.status = -1;
        reply.error = "unexpected_status";
        reply.message = "Der Server antwortet nicht wie erwartet (" + juce::String (statusCode) + ").";
        return reply;
    }

    target.deleteFile();
    target.getParentDirectory().createDirectory();

    const auto cannotSave = [&]
    {
        reply.status = -1;
        reply.message =
            juce::String (juce::CharPointer_UTF8 ("Die Datei ließ sich nicht speichern: ")) + target.getFullPathName();
    };

    juce::int64 received = 0;
    auto written = true;

    {
        juce::FileOutputStream file (target, fileBufferSize);

        if (file.failedToOpen())
        {
            cannotSave();
            return reply;
        }

        const auto total = stream->getTotalLength();
        juce::HeapBlock<char> buffer (chunkSize);

        for (;;)
        {
            const auto n = stream->read (buffer.get(), chunkSize);

            if (n <= 0)
                break;

            // A full disk is no damaged download: it is reported as the failure to save it is.
            if (! file.write (buffer.get(), (size_t) n))
            {
                written = false;
                break;
            }

            received += n;

            if (progress && ! progress (total > 0 ? (double) received / (double) total : 0.0))
            {
                file.flush();
                reply = Reply::cancelled();
                break;
            }
        }

        // A stop ends a read early, as the end of the body would.
        if (stop->fired())
            reply = Reply::cancelled();

        file.flush();
        written = written && file.getStatus().wasOk();
    }

    // The last flush does not report a short write of the file's buffer; the size does.
    if (reply.status != -1 && (! written || target.getSize() != received))
        cannotSave();

    if (reply.status == -1)
    {
        target.deleteFile();
        return reply;
    }

    const auto expected = responseHeaders["x-sha256"].trim().toLowerCase();
    const auto matches = expected.isNotEmpty() && expected == sha256OfFile (target, *stop);

    if (stop->fired())
    {
        target.deleteFile();
        return Reply::cancelled();
    }

    if (! matches)
    {
        target.deleteFile();
        reply.status = -1;
        reply.error = "bad_checksum";
        reply.message =
            juce::String (juce::CharPointer_UTF8 ("Die Datei kam beschädigt an. Bitte noch einmal versuchen."));
        return reply;
    }

    reply.json = makeJsonObject ({ { "version", responseHeaders["x-version"] } });
    return reply;
}
} // namespace center
