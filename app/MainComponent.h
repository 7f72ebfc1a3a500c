// The root component of the main window: it owns the session, the registry and the last
// catalogue, shows the sign-in view or the program list, and runs every user flow.

#pragma once

#include "app/InstallCheck.h"
#include "app/Jobs.h"
#include "installer/InstalledRegistry.h"
#include "installer/ProgramInstaller.h"
#include "server/ApiClient.h"
#include "server/Product.h"
#include "server/Session.h"
#include "views/LoginView.h"
#include "views/ProductsView.h"
#include "views/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>
#include <vector>

namespace center
{
class MainComponent final : public juce::Component
{
public:
    MainComponent();
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Stops the running jobs: requests and downloads end at once, a placement that has begun
        finishes and is recorded. whenStopped runs on the message thread once every job's
        completion has run, at once when none runs. */
    void stopJobs (std::function<void()> whenStopped);

private:
    void showLogin (const juce::String& message);
    void showProducts();

    /** Runs work on a thread of its own and hands its result to completion on the message
        thread, unless this component has been deleted by then. */
    template <typename T>
    void background (std::function<T()> work, std::function<void (T)> completion)
    {
        juce::Component::SafePointer<MainComponent> self (this);

        const auto started = jobs.start (
            [self, work = std::move (work), completion = std::move (completion)]
            {
                auto result = work();

                juce::MessageManager::callAsync (
                    [self, completion, result = std::move (result)]
                    {
                        if (auto* main = self.getComponent())
                        {
                            completion (result);
                            main->jobEnded();
                        }
                    });
            });

        if (started)
            ++unfinishedJobs;
    }

    void jobEnded();

    void signIn (const juce::String& email, const juce::String& password, bool create);
    void forgotPassword (const juce::String& email);
    void signOut();
    void refresh();
    void install (const Product& product);
    void primaryAction (const juce::String& productId);
    bool isInstalling (const juce::String& productId) const;
    const Product* findProduct (const juce::String& productId) const;

    theme::LookAndFeel lookAndFeel;
    juce::File dataFolder;
    ApiClient api;
    Session session;
    InstalledRegistry registry;
    std::vector<Product> products;
    LoginView loginView;
    ProductsView productsView;

    // Installs whose job is still running: a second job for one of their products would share
    // its archive and staging folder, one of another product its program folder.
    std::vector<RunningInstall> installing;

    // Jobs whose completion has not run yet, and what a stop waits to run once there are none.
    int unfinishedJobs = 0;
    std::function<void()> onJobsStopped;

    // The last member: its destruction stops and joins every job before anything else goes.
    Jobs jobs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
} // namespace center
