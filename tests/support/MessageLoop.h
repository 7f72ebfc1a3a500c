// Runs JUCE's message loop on the test's thread until a condition holds or a timeout passes,
// so that results posted from worker threads arrive without fixed sleeps.

#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace center::testing
{
/** Returns whether the condition held before the timeout. */
inline bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

/** Lets already posted messages run, for tests that check that nothing happens. */
inline void runMessageLoopFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace center::testing
