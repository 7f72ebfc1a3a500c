// The signed-in state kept in the data folder's "session.json", so that the next start resumes
// signed in.

#pragma once

#include <juce_core/juce_core.h>

namespace center
{
struct Session
{
    juce::String email;
    juce::String token;  // not empty means signed in
    juce::String server; // the base URL in use at sign-in; never decides where requests go

    /** Reads "session.json"; anything missing or malformed reads as empty texts. */
    static Session load (const juce::File& dataFolder);

    /** Rewrites "session.json" whole (multi-line JSON, CR LF), readable by its owner only on
        POSIX systems; on any failure the previous file stays as it was. */
    void save (const juce::File& dataFolder) const;

    /** Empties the stored token and keeps the stored e-mail and server. */
    static void clearToken (const juce::File& dataFolder);
};
} // namespace center
