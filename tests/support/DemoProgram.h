// The demo program as this platform's build of it, and the line in the home folder that shows
// it ran: what tests install and start as a real program.

#pragma once

#include "Environment.h"

#include <juce_core/juce_core.h>

namespace center::testing
{
/** Tonstudio 1.0.0's demo program, and 1.1.0's. */
inline juce::File demoProgram()
{
    return juce::File (CENTER_DEMO_PROGRAM);
}

inline juce::File demoProgramUpdate()
{
    return juce::File (CENTER_DEMO_PROGRAM_UPDATE);
}

/** The variable that names the home folder the demo programs write their log into. */
inline juce::String demoHomeVariable()
{
#if JUCE_WINDOWS
    return "USERPROFILE";
#else
    return "HOME";
#endif
}

/** Makes the demo programs started from here on write their log into `home`. */
inline ScopedEnvironment demoHome (const juce::File& home)
{
    home.createDirectory();
    return ScopedEnvironment ({ { demoHomeVariable(), home.getFullPathName() } });
}

/** What the demo programs have written into `home`'s log so far. */
inline juce::StringArray demoLog (const juce::File& home)
{
    return juce::StringArray::fromLines (home.getChildFile ("halvorn-demo.log").loadFileAsString().trimEnd());
}

/** Waits up to 10 s for a line of the log in `home` that ends with `text`, e.g.
    "Tonstudio 1.0.0 gestartet". */
inline bool waitForDemoStart (const juce::File& home, const juce::String& text)
{
    for (auto end = juce::Time::getMillisecondCounter() + 10000; juce::Time::getMillisecondCounter() < end;)
    {
        for (const auto& line : demoLog (home))
            if (line.endsWith (" " + text))
                return true;

        juce::Thread::sleep (20);
    }

    return false;
}
} // namespace center::testing
