// The application object that JUCE's start creates: the picture mode or the data folder and
// the one main window, the single-instance rule and the shut-down, which lets running jobs end.

#pragma once

#include "platform/Shell.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace center
{
class Application final : public juce::JUCEApplication
{
public:
    /** The main window; it owns the main component as its content. */
    class Window final : public juce::DocumentWindow
    {
    public:
        Window();

        void closeButtonPressed() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Window)
    };

    Application() = default;
    ~Application() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    std::unique_ptr<shell::InstanceLock> instanceLock;
    std::unique_ptr<shell::QuitSignals> quitSignals;
    std::unique_ptr<Window> mainWindow;
    bool quitting = false;
};
} // namespace center
