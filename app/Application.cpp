#include "Application.h"

#include "app/Configuration.h"
#include "app/MainComponent.h"
#include "app/PictureMode.h"
#include "server/TextFile.h"
#include "views/Theme.h"

namespace center
{
Application::Window::Window()
    : juce::DocumentWindow (applicationName, theme::background, juce::DocumentWindow::allButtons, true)
{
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
    // A picture run opens no window, so it may run beside the program.
    return getCommandLineParameters().contains ("--bild");
}

void Application::initialise (const juce::String& commandLine)
{
    if (const auto folderToken = pictureFolderToken (commandLine))
    {
        // An empty token names no folder; writing into the working folder instead would surprise.
        if (folderToken->isEmpty())
            quit();
        else
            renderPictures (juce::File::getCurrentWorkingDirectory().getChildFile (*folderToken), [] { quit(); });

        return;
    }

    if (juce::SystemStats::getEnvironmentVariable ("SOFTWARE_CENTER_DATA", {}).isEmpty())
        migrateLegacyDataFolder (appDataFolder());

    const auto folder = dataFolder();
    folder.createDirectory();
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
}

void Application::systemRequestedQuit()
{
    quit();
}
} // namespace center
