// A listener on 127.0.0.1 that lets clients connect and never answers them, for the clients'
// timeouts; and the clock that measures how long a call took.

#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <future>
#include <optional>

namespace center::testing
{
class SilentServer
{
public:
    // The system completes each connection into the listener's queue; nothing ever takes it
    // from there, so a request is sent and no byte comes back.
    SilentServer() { listener.createListener (0, "127.0.0.1"); }

    juce::String url() const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()); }

    /** Resets the waiting connections, so that a client still waiting returns at once. */
    void close() { listener.close(); }

private:
    juce::StreamingSocket listener;

    JUCE_DECLARE_NON_COPYABLE (SilentServer)
};

/** What a call returned and the seconds it took; no value when it had not returned within
    the limit, in which case the server is closed so that the call ends. */
template <typename Result>
struct TimedCall
{
    std::optional<Result> result;
    double seconds = 0.0;
};

template <typename Function>
auto timeCallAgainst (SilentServer& server, double limitSeconds, Function call)
{
    using Result = decltype (call());

    const auto start = std::chrono::steady_clock::now();
    auto future = std::async (std::launch::async, std::move (call));

    TimedCall<Result> timed;

    if (future.wait_for (std::chrono::duration<double> (limitSeconds)) == std::future_status::ready)
        timed.result = future.get();
    else
        server.close();

    timed.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    return timed;
}
} // namespace center::testing
