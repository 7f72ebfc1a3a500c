// The root component of the main window: it owns the session, the registry and the last
// catalogue, shows the sign-in view or the program list, and runs every user flow.

#pragma once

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

private:
    void showLogin (const juce::String& message);
    void showProducts();

    /** Runs work on a thread of its own and hands its result to completion on the message
        thread, unless this component has been deleted by then. */
    template <typename T>
    void background (std::function<T()> work, std::function<void (T)> completion)
    {
        juce::Component::SafePointer<MainComponent> self (this);

        juce::Thread::launch (
            [self, work = std::move (work), completion = std::move (completion)]
            {
                auto result = work();

                juce::MessageManager::callAsync (
                    [self, completion, result = std::move (result)]
                    {
                        if (self != nullptr)
                            completion (result);
                    });
            });
    }

    void signIn (const juce::String& email, const juce::String& password, bool create);
    void forgotPassword (const juce::String& email);
    void signOut();
    void refresh();
    void install (const Product& product);
    void primaryAction (const juce::String& productId);
    const Product* findProduct (const juce::String& productId) const;

    theme::LookAndFeel lookAndFeel;
    juce::File dataFolder;
    ApiClient api;
    Session session;
    InstalledRegistry registry;
    std::vector<Product> products;
    LoginView loginView;
    ProductsView productsView;

    // Products whose install job is still running: a second job for one of them would share
    // its archive and staging folder.
    juce::StringArray installing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
} // namespace center
