/*
 * Keeps the stopped flag and the registered streams under one mutex, so a fire and a registration
 * happen in one order or the other. A stream registered after a fire is cancelled at once, and one
 * registered before is cancelled by fire. The destructor unregisters it, so fire never reaches a
 * stream that has ended.
 */
#include "StopSignal.h"

#include <algorithm>

namespace center
{
void StopSignal::fire()
{
    const std::lock_guard<std::mutex> guard (lock);
    stopped = true;

    for (auto* stream : streams)
        stream->cancel();
}

bool StopSignal::fired() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return stopped;
}

StopSignal::Registration::Registration (StopSignal& signalToFollow, juce::WebInputStream& streamToCancel)
    : signal (signalToFollow)
    , stream (streamToCancel)
{
    const std::lock_guard<std::mutex> guard (signal.lock);

    if (signal.stopped)
        stream.cancel();
    else
        signal.streams.push_back (&stream);
}

StopSignal::Registration::~Registration()
{
    const std::lock_guard<std::mutex> guard (signal.lock);
    signal.streams.erase (std::remove (signal.streams.begin(), signal.streams.end(), &stream), signal.streams.end());
}

bool StopSignal::Registration::afterConnect (const std::function<bool()>& look) const
{
    const std::lock_guard<std::mutex> guard (signal.lock);
    // Because look runs under the lock, a fire waits until it returns; a fire that came earlier is
    // caught by the check below.
    const auto answer = look();

    // WinINet's stream may open its handle after a cancel that came while it connected; a
    // second cancel closes that one too.
    if (signal.stopped)
    {
        stream.cancel();
        return false;
    }

    return answer;
}
} // namespace center
