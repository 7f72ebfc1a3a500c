// The result of one request to the vendor's API server: status, parsed body, error code and
// the text for the user.

#pragma once

#include <juce_core/juce_core.h>

namespace center
{
/** What the user reads of anything that a stop ended before it was through. */
inline constexpr char cancelledText[] = "Abgebrochen.";

struct Reply
{
    /** HTTP status; 0 when no response stream could be opened, -1 for a local failure. */
    int status = 0;

    /** The body parsed as JSON; void when there was none or it was not JSON. */
    juce::var json;

    /** The body's "error", or the download's own code. */
    juce::String error;

    /** The body's "message", or a German fallback text when the request failed. */
    juce::String message;

    /** A status from 200 to 299: the one rule for success. */
    bool succeeded() const noexcept { return status >= 200 && status <= 299; }

    /** The reply of a request or download that a stop ended before it was through: status -1,
        error "cancelled", message cancelledText. */
    static Reply cancelled();

    /** Fills error and message from json, and the fallback message of a failure without one. */
    void complete();

    /** Reads the response body (readJsonText), parses it into json and completes the reply. A body
        longer than maxJsonBytes fails as status -1, error "too_large", void json. */
    void completeFromBody (juce::InputStream& body);
};
} // namespace center
