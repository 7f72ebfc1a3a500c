// The client of the vendor's API server: its base URL and bearer token, the request core that
// every call goes through, and the account, catalogue and download calls.

#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

#include "Reply.h"
#include "StopSignal.h"

namespace center
{
/** A plain value: every background job works on its own copy. Every call blocks its thread
    until the answer is read, so none of them belongs on the message thread. */
struct ApiClient
{
    /** Base URL without a trailing "/"; the paths, all beginning with "/api/", are appended as they are. */
    juce::String server;

    /** Bearer token of the signed-in account; empty when signed out. */
    juce::String token;

    /** Shared by every copy, never null: once fired, a call under way ends at once as
        Reply::cancelled() and any later call does not connect. */
    std::shared_ptr<StopSignal> stop = std::make_shared<StopSignal>();

    /** The extra header lines of every request, joined by CR LF, without a final line end. */
    juce::String headers() const;

    /** One request: a POST sends `body` when it is a JSON object (else "{}"), any other method sends
        no body; the query pairs go into the address in the order they were added. */
    Reply request (const juce::String& method, const juce::String& path, const juce::var& body,
                   const juce::StringPairArray& query) const;

    Reply registerAccount (const juce::String& email, const juce::String& password) const;
    Reply login (const juce::String& email, const juce::String& password) const;
    Reply forgotPassword (const juce::String& email) const;
    Reply logout() const;

    /** The catalogue for one platform; decodeProducts turns a successful reply's json into products. */
    Reply products (const juce::String& platform) const;

    /** Streams the archive of a product's current release into `target` and keeps it only when its
        SHA-256 equals the "x-sha256" response header. Success is status 200 with json
        { "version": <x-version> }; `progress` (may be empty) gets the fraction received after each
        chunk and stops the download by returning false, as `stop` does. A file that cannot be
        written whole fails as status -1 with the path in the message, and is deleted. Defined in
        Download.cpp. */
    Reply download (const juce::String& productId, const juce::String& platform, const juce::File& target,
                    std::function<bool (double)> progress) const;
};
} // namespace center
