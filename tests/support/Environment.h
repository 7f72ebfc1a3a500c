// Setting and unsetting environment variables, and a guard that does it for one test and
// puts everything back afterwards.

#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace center::testing
{
/** Sets a variable; no value unsets it. */
void setEnvironmentVariable (const juce::String& name, const std::optional<juce::String>& value);

/** The variable's value, or no value when it is not set (an empty value is a value). */
std::optional<juce::String> environmentVariable (const juce::String& name);

/** The DISPLAY of a run that has no display of its own. Without one JUCE would open ":0", a
    display that someone else may have started; X gives up on this name, which has no colon,
    before any connection or name lookup. */
inline const char* const noDisplay = "none";

/** DISPLAY for a child process that is to run without a display: the name above on Linux;
    unset on Windows, where only Wine reads the variable, at its own start. */
inline std::optional<juce::String> displayForHeadlessChild()
{
#if JUCE_WINDOWS
    return std::nullopt;
#else
    return juce::String (noDisplay);
#endif
}

/** True in a Windows build running under Wine, whose file calls differ from Windows in places. */
bool runningUnderWine();

/** Sets or unsets variables for its lifetime, then restores what was there before. */
class ScopedEnvironment
{
public:
    using Settings = std::vector<std::pair<juce::String, std::optional<juce::String>>>;

    explicit ScopedEnvironment (const Settings& settings);
    ~ScopedEnvironment();

    void set (const juce::String& name, const std::optional<juce::String>& value);

private:
    Settings saved;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironment)
};
} // namespace center::testing
