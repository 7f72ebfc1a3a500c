#include "Application.h"

#include "app/Configuration.h"
#include "app/InstallRecord.h"
#include "app/MainComponent.h"
#include "app/PictureMode.h"
#include "platform/TextFile.h"
#include "views/Theme.h"

namespace center
{
namespace
{
    // What a killed or crashed run left half done, and nothing else of the data folder, which
    // may be a folder the user keeps their own files in.
    void removeWhatAKilledRunLeft (const juce::File& folder)
    {
        for (const auto* name : { "session.json", "installed.json", "manager.txt", "installing.json" })
            removeAbandonedSaves (folder.getChildFile (name));

        removeUnfinishedInstalls (folder);
    }
} // namespace

Application::Window::Window()
    : juce::DocumentWindow (applicationName, theme::background, juce::DocumentWindow::allButtons, true)
{
    // The focus that the window gets passes on to the view it shows, so that typing and Tab
    // reach it at once.
    setWantsKeyboardFocus (false);
}

void Application::Window::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

Application::~Application()
{
    mainWindow.reset();
}

const juce::String Application::getApplicationName()
{
    return applicationName;
}

const juce::String Application::getApplicationVersion()
{
    return "0.1.2";
}

bool Application::moreThanOneInstanceAllowed()
{
    // JUCE's own guard is one for the whole machine; initialise takes one per user instead.
    return true;
}

void Application::initialise (const juce::String& commandLine)
{
    // A write past a file-size limit fails and is reported like a full disk, in every mode.
    shell::failWritesPastFileSizeLimit();

    if (const auto folderToken = pictureFolderToken (commandLine))
    {
        // An empty token names no folder; writing into the working folder instead would surprise.
        if (folderToken->isEmpty())
            quit();
        else
            renderPictures (juce::File::getCurrentWorkingDirectory().getChildFile (*folderToken), [] { quit(); });

        return;
    }

    // A picture run opens no window, so it may run beside the program and takes no lock.
    instanceLock = std::make_unique<shell::InstanceLock> (applicationName);

    if (instanceLock->heldElsewhere())
    {
        quit();
        return;
    }

    quitSignals = std::make_unique<shell::QuitSignals> ([this] { systemRequestedQuit(); });

    if (juce::SystemStats::getEnvironmentVariable ("SOFTWARE_CENTER_DATA", {}).isEmpty())
        migrateLegacyDataFolder (appDataFolder());

    const auto folder = dataFolder();
    folder.createDirectory();
    removeWhatAKilledRunLeft (folder);
    saveTextFile (folder.getChildFile ("manager.txt"),
                  juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());

    auto window = std::make_unique<Window>();
    window->setUsingNativeTitleBar (true);
    window->setContentOwned (new MainComponent(), true);
    window->setResizable (true, true);
    window->setResizeLimits (720, 480, 4000, 3000);
    window->centreWithSize (window->getWidth(), window->getHeight());
    window->setVisible (true);

    mainWindow = std::move (window);
}

void Application::shutdown()
{
    mainWindow.reset();
    quitSignals.reset();
}

void Application::systemRequestedQuit()
{
    if (std::exchange (quitting, true))
        return;

    auto* main = mainWindow != nullptr ? dynamic_cast<MainComponent*> (mainWindow->getContentComponent()) : nullptr;

    if (main == nullptr)
    {
        quit();
        return;
    }

    // The window goes at once; the program ends when its jobs have stopped and been recorded.
    // The stop comes first: hiding a window can take seconds (Wine without a window manager).
    main->stopJobs ([] { quit(); });
    mainWindow->setVisible (false);
}
} // namespace center
