#include "WebStream.h"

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
} // namespace center
