// The response of one request, opened as juce::URL::createInputStream opens it but kept as the
// juce::WebInputStream itself, so that a StopSignal can cancel its connection or a blocking read.

#pragma once

#include "StopSignal.h"

#include <juce_core/juce_core.h>

namespace center
{
/** A stream read in pieces of about what its source sends in a fifth of a second, whose read ends
    early once the stop fired: Wine's WinINet lets a read wait until its whole buffer is filled,
    even after the cancel closed its handle. A read returns less than asked for only then, or at
    the end of the source. */
class PacedInput final : public juce::InputStream
{
public:
    PacedInput (juce::InputStream& source, const StopSignal& stop);

    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return source.isExhausted(); }
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition (juce::int64 position) override { return source.setPosition (position); }
    int read (void* destination, int size) override;

private:
    juce::InputStream& source;
    const StopSignal& stop;
    int piece = 256;

    JUCE_DECLARE_NON_COPYABLE (PacedInput)
};

class WebStream
{
public:
    /** Connects at once, and fills the options' status code and response headers as
        URL::createInputStream does (a failed connection leaves JUCE's own value there). The
        options' progress callback for POST data is not called: no request here sets one. */
    WebStream (const juce::URL& url, const juce::URL::InputStreamOptions& options, StopSignal& stop);

    /** The response body; null where URL::createInputStream would have returned no stream,
        and after a stop that came before it connected. */
    juce::InputStream* body() { return readable ? &pacedBody : nullptr; }

private:
    juce::WebInputStream stream;
    StopSignal::Registration registration; // ends before the stream it cancels
    PacedInput pacedBody;
    bool readable = false;

    JUCE_DECLARE_NON_COPYABLE (WebStream)
};
} // namespace center
