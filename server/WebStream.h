// The response of one request, opened as juce::URL::createInputStream opens it but kept as the
// juce::WebInputStream itself, so that a StopSignal can cancel its connection or a blocking read;
// and the redirects on the way to it, followed here alike on every platform.

#pragma once

#include "StopSignal.h"

#include <juce_core/juce_core.h>

#include <optional>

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

/** The scheme, host and port that an http or https address goes to, compared as origins are:
    scheme and host ignoring case, a missing port as the scheme's own. */
struct Origin
{
    juce::String scheme;
    juce::String host;
    int port = 0;

    /** None for anything but a plain http or https address with a host: one with user
        information, a backslash, blanks or control characters could be read as another host
        by the transport, so nothing that belongs to one origin is sent there. */
    static std::optional<Origin> of (const juce::String& address);

    bool operator== (const Origin& other) const;
};

/** The address a redirect's Location names, read against the address that was asked (relative
    forms included, without the fragment); empty when it names no plain http or https address,
    and for a step from https down to http. */
juce::String redirectTarget (const juce::String& from, const juce::String& location);

class WebStream
{
public:
    /** Connects at once, following the redirects of 301, 302, 303, 307 and 308 up to the options'
        number, and fills the options' status code and response headers from the last answer as
        URL::createInputStream does (a failed connection leaves JUCE's own value there).

        The Authorization header goes only to the origin of `url`. A request with a body follows
        only a 307 or 308 within that origin, with its body; any other redirect of it, a redirect
        that is not followed and the one after the last to follow are the answer. The options'
        progress callback for POST data is not called: no request here sets one. */
    WebStream (const juce::URL& url, const juce::URL::InputStreamOptions& options, StopSignal& stop);

    /** The response body; null where URL::createInputStream would have returned no stream,
        and after a stop that came before it connected. */
    juce::InputStream* body() { return hop.has_value() && hop->readable ? &hop->pacedBody : nullptr; }

private:
    /** One request of the way, tied to the stop for as long as it lives. */
    struct Hop
    {
        Hop (const juce::URL& url, bool usePost, const juce::URL::InputStreamOptions& options,
             const juce::String& headers, StopSignal& stop);

        juce::WebInputStream stream;
        StopSignal::Registration registration; // ends before the stream it cancels
        PacedInput pacedBody;
        int status = 0;
        juce::StringPairArray responseHeaders;
        bool readable = false;

        JUCE_DECLARE_NON_COPYABLE (Hop)
    };

    std::optional<Hop> hop;

    JUCE_DECLARE_NON_COPYABLE (WebStream)
};
} // namespace center
