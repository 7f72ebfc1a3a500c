#include "Environment.h"

#include <cstdlib>

#if JUCE_WINDOWS
#include <windows.h>
#endif

namespace center::testing
{
void setEnvironmentVariable (const juce::String& name, const std::optional<juce::String>& value)
{
#if JUCE_WINDOWS
    _wputenv_s (name.toWideCharPointer(), value ? value->toWideCharPointer() : L"");
#else
    if (value)
        ::setenv (name.toRawUTF8(), value->toRawUTF8(), 1);
    else
        ::unsetenv (name.toRawUTF8());
#endif
}

std::optional<juce::String> environmentVariable (const juce::String& name)
{
#if JUCE_WINDOWS
    if (const auto* v = _wgetenv (name.toWideCharPointer()))
        return juce::String (v);
#else
    if (const auto* v = std::getenv (name.toRawUTF8()))
        return juce::String::fromUTF8 (v);
#endif
    return std::nullopt;
}

bool runningUnderWine()
{
#if JUCE_WINDOWS
    // Wine's ntdll exports its version; Windows' does not.
    const auto ntdll = GetModuleHandleW (L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress (ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

ScopedEnvironment::ScopedEnvironment (const Settings& settings)
{
    for (const auto& [name, value] : settings)
        set (name, value);
}

ScopedEnvironment::~ScopedEnvironment()
{
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        setEnvironmentVariable (it->first, it->second);
}

void ScopedEnvironment::set (const juce::String& name, const std::optional<juce::String>& value)
{
    saved.emplace_back (name, environmentVariable (name));
    setEnvironmentVariable (name, value);
}
} // namespace center::testing
