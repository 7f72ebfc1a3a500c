#include "WebStream.h"

#include <algorithm>

namespace center
{
namespace
{
    juce::WebInputStream& configured (juce::WebInputStream& stream, const juce::URL::InputStreamOptions& options)
    {
        if (const auto extraHeaders = options.getExtraHeaders(); extraHeaders.isNotEmpty())
            stream.withExtraHeaders (extraHeaders);

        if (const auto timeout = options.getConnectionTimeoutMs(); timeout != 0)
            stream.withConnectionTimeout (timeout);

        if (const auto command = options.getHttpRequestCmd(); command.isNotEmpty())
            stream.withCustomRequestCommand (command);

        stream.withNumRedirectsToFollow (options.getNumRedirectsToFollow());
        return stream;
    }
} // namespace

WebStream::WebStream (const juce::URL& url, const juce::URL::InputStreamOptions& options, StopSignal& stop)
    : stream (url, options.getParameterHandling() == juce::URL::ParameterHandling::inPostData)
    , registration (stop, configured (stream, options))
    , pacedBody (stream, stop)
{
    const auto connected = stream.connect (nullptr);

    readable = registration.afterConnect (
        [&]
        {
            if (auto* status = options.getStatusCode())
                *status = stream.getStatusCode();

            if (auto* headers = options.getResponseHeaders())
                *headers = stream.getResponseHeaders();

            return connected && ! stream.isError();
        });
}

PacedInput::PacedInput (juce::InputStream& sourceToRead, const StopSignal& stopToFollow)
    : source (sourceToRead)
    , stop (stopToFollow)
{
}

int PacedInput::read (void* destination, int size)
{
    constexpr auto quickMs = 50.0;
    constexpr auto slowMs = 200.0;
    auto done = 0;

    while (done < size && ! stop.fired())
    {
        const auto wanted = std::min (size - done, piece);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto got = source.read (static_cast<char*> (destination) + done, wanted);
        const auto took = juce::Time::getMillisecondCounterHiRes() - started;

        if (got <= 0)
            break;

        done += got;

        if (got == wanted && took < quickMs)
            piece = std::min (piece * 2, 1 << 20);
        else if (took > slowMs)
            piece = std::max (piece / 2, 16);
    }

    return done;
}
} // namespace center
