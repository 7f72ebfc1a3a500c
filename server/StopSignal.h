// The stop that a quit fires from another thread: it cancels every response stream open at that
// moment, and any opened later at once, so that no job is left waiting on a slow server.

#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>
#include <vector>

namespace center
{
class StopSignal
{
public:
    StopSignal() = default;

    /** Marks the signal fired and cancels every registered stream; a second fire changes nothing. */
    void fire();

    bool fired() const;

    /** Ties a stream to the signal for as long as this object lives, which must end before the
        stream does: a fire cancels the stream, and one that came before cancels it at once. */
    class Registration
    {
    public:
        Registration (StopSignal& signal, juce::WebInputStream& stream);
        ~Registration();

        /** Runs `look` at the connected stream while no fire can cancel it, since JUCE reads its
            connection unguarded there, and answers what it answers; false once fired. */
        bool afterConnect (const std::function<bool()>& look) const;

    private:
        StopSignal& signal;
        juce::WebInputStream& stream;

        JUCE_DECLARE_NON_COPYABLE (Registration)
    };

private:
    mutable std::mutex lock;
    bool stopped = false;
    std::vector<juce::WebInputStream*> streams;

    JUCE_DECLARE_NON_COPYABLE (StopSignal)
};
} // namespace center
