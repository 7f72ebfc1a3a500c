// The response of one request, opened as juce::URL::createInputStream opens it but kept as the
// juce::WebInputStream itself, so that a StopSignal can cancel its connection or a blocking read.

#pragma once

#include "StopSignal.h"

#include <juce_core/juce_core.h>

namespace center
{
class WebStream
{
public:
    /** Connects at once, and fills the options' status code and response headers as
        URL::createInputStream does (a failed connection leaves JUCE's own value there). The
        options' progress callback for POST data is not called: no request here sets one. */
    WebStream (const juce::URL& url, const juce::URL::InputStreamOptions& options, StopSignal& stop);

    /** The response body; null where URL::createInputStream would have returned no stream,
        and after a stop that came before it connected. */
    juce::InputStream* body() { return readable ? &stream : nullptr; }

private:
    juce::WebInputStream stream;
    StopSignal::Registration registration; // ends before the stream it cancels
    bool readable = false;

    JUCE_DECLARE_NON_COPYABLE (WebStream)
};
} // namespace center
