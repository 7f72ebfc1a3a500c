/*
 * Implements the root component. The constructor wires the views' callbacks to the sign-in,
 * sign-out, refresh and install flows, then shows the product list when a saved session holds a
 * token, else the sign-in view. Each flow hands a copy of the API client to background, which runs
 * the request on a job thread and runs its completion on the message thread. The session,
 * registry, installing list and views are changed only in those completions. unfinishedJobs counts
 * jobs whose completion has not yet run; stopJobs waits on that count, so a quit ends only after
 * every completion has recorded its result.
 */
#include "MainComponent.h"

#include "app/Configuration.h"
#include "app/InstallCheck.h"
#include "app/InstallRecord.h"
#include "server/Json.h"
#include "views/CardModel.h"

#include <algorithm>

namespace center
{
namespace
{
    const juce::String loadingText (juce::CharPointer_UTF8 ("Wird geladen …"));
    const juce::String installingText (juce::CharPointer_UTF8 ("Wird installiert …"));
    const juce::String oneMomentText (juce::CharPointer_UTF8 ("Einen Moment …"));
    const juce::String cannotStartText (juce::CharPointer_UTF8 ("Das Programm ließ sich nicht starten."));

    // The registry is pointed at "installed.json" in the given folder before load reads it.
    InstalledRegistry loadRegistry (const juce::File& folder)
    {
        InstalledRegistry registry;
        registry.file = folder.getChildFile ("installed.json");
        registry.load();
        return registry;
    }
} // namespace

// Members are initialised in declaration order: dataFolder comes before api and registry, so
// loadRegistry gets an initialised folder.
MainComponent::MainComponent()
    : dataFolder (center::dataFolder())
    , api { serverUrlFromEnvironment(), {} }
    , registry (loadRegistry (dataFolder))
{
    // Every job works on a copy of the client, so a stop of the jobs reaches each request.
    api.stop = jobs.stopSignal();

    setLookAndFeel (&lookAndFeel);
    // Set as the default as well, so components that get no look-and-feel of their own use this
    // one; the destructor clears both before the member is destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    // Both are added hidden; showLogin and showProducts decide which one is visible.
    addChildComponent (loginView);
    addChildComponent (productsView);

    loginView.onSignIn = [this] (const juce::String& email, const juce::String& password)
    { signIn (email, password, false); };
    loginView.onCreateAccount = [this] (const juce::String& email, const juce::String& password)
    { signIn (email, password, true); };
    loginView.onForgotPassword = [this] (const juce::String& email) { forgotPassword (email); };
    productsView.onReload = [this] { refresh(); };
    productsView.onSignOut = [this] { signOut(); };
    productsView.onPrimary = [this] (const juce::String& productId) { primaryAction (productId); };

    session = Session::load (dataFolder);

    // A saved token counts as signed in: the list shows at once and the catalogue loads; if the
    // server rejects the token, refresh returns to the sign-in view.
    if (session.token.isNotEmpty())
    {
        api.token = session.token;
        showProducts();
        refresh();
    }
    else
    {
        showLogin ({});
    }

    setSize (900, 640);
}

MainComponent::~MainComponent()
{
    // Cleared in the body because lookAndFeel is a member that is destroyed after it, and no
    // component may still point at it then.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (theme::background);
}

void MainComponent::resized()
{
    loginView.setBounds (getLocalBounds());
    productsView.setBounds (getLocalBounds());
}

// With two completions pending, whenStopped is stored, and each later jobEnded lowers the count
// from 2 to 1 to 0; at 0 it runs.
void MainComponent::stopJobs (std::function<void()> whenStopped)
{
    jobs.requestStop();
    onJobsStopped = std::move (whenStopped);

    // std::exchange empties the member before the call, so whenStopped runs exactly once.
    if (unfinishedJobs == 0)
        std::exchange (onJobsStopped, nullptr)();
}

void MainComponent::jobEnded()
{
    // Called only from background's wrapper, after the completion has run, so the count falls once
    // per started job.
    --unfinishedJobs;

    if (unfinishedJobs == 0 && onJobsStopped != nullptr)
        std::exchange (onJobsStopped, nullptr)();
}

void MainComponent::showLogin (const juce::String& message)
{
    productsView.setVisible (false);
    loginView.setVisible (true);
    loginView.setBusy (false);
    // The email stays in the session after sign-out, so the field comes back filled.
    loginView.setEmail (session.email);

    if (message.isNotEmpty())
        loginView.showMessage (message, true);
}

void MainComponent::showProducts()
{
    // Read before hiding, since hiding the login view takes its focus away.
    const auto hadFocus = loginView.hasKeyboardFocus (true);

    loginView.setVisible (false);
    productsView.setVisible (true);
    productsView.setAccount (session.email);

    // The keyboard focus stays in the window, where Tab leads on into the list.
    if (hadFocus)
        productsView.grabKeyboardFocus();
}

void MainComponent::signIn (const juce::String& email, const juce::String& password, bool create)
{
    loginView.setBusy (true);

    // The client is captured by value, so the job thread never touches the member api, which the
    // message thread changes; create chooses between registering and logging in.
    background<Reply> ([client = api, email, password, create]
                       { return create ? client.registerAccount (email, password) : client.login (email, password); },
                       [this] (Reply reply)
                       {
                           loginView.setBusy (false);

                           // On failure the previous session is left as it was.
                           if (! reply.succeeded())
                           {
                               loginView.showMessage (reply.message, true);
                               return;
                           }

                           session.email = jsonString (reply.json, "email");
                           session.token = jsonString (reply.json, "token");
                           // The server in use at sign-in is recorded with the session.
                           session.server = serverUrlFromEnvironment();
                           session.save (dataFolder);

                           api.token = session.token;
                           showProducts();
                           refresh();
                       });
}

void MainComponent::forgotPassword (const juce::String& email)
{
    loginView.showMessage (oneMomentText, false);

    background<Reply> ([client = api, email] { return client.forgotPassword (email); },
                       [this] (Reply reply) { loginView.showMessage (reply.message, ! reply.succeeded()); });
}

void MainComponent::signOut()
{
    // Nobody reads the server's answer: signing out is complete locally in any case.
    background<Reply> ([client = api] { return client.logout(); }, [] (Reply) {});

    // The saved token goes from disk as well, so the next start opens the sign-in view.
    Session::clearToken (dataFolder);
    session.token = {};
    api.token = {};
    products.clear();
    productsView.setItems ({});
    showLogin ({});

    // The busy text of the last sign-in would otherwise still stand there.
    loginView.showMessage ({}, false);
}

void MainComponent::refresh()
{
    productsView.showMessage (loadingText, false);

    background<Reply> ([client = api] { return client.products ("windows"); },
                       [this] (Reply reply)
                       {
                           // A 401 means the token was rejected: it is dropped from disk and
                           // memory, and the list is left behind the sign-in view.
                           if (reply.status == 401)
                           {
                               Session::clearToken (dataFolder);
                               session.token = {};
                               showLogin ("Bitte neu anmelden.");
                               return;
                           }

                           if (! reply.succeeded())
                           {
                               productsView.showMessage (reply.message, true);
                               return;
                           }

                           // The catalogue is replaced as a whole; each card's action comes from
                           // the registry's record for its product.
                           products = decodeProducts (reply.json);

                           std::vector<CardEntry> entries;
                           entries.reserve (products.size());

                           for (const auto& product : products)
                           {
                               CardEntry entry;
                               entry.product = product;
                               entry.model = cardModelFor (product, registry.find (product.id));
                               entry.busy = false;
                               entry.progress = -1.0;
                               entries.push_back (std::move (entry));
                           }

                           productsView.setItems (std::move (entries));
                           productsView.showMessage ({}, false);
                       });
}

void MainComponent::install (const Product& product)
{
    // installRefusal ignores entries of the same product, so clicking a product whose install is
    // running passes it, and the check below stops that click.
    if (const auto refusal = installRefusal (product, registry, installing, programsRoot()); refusal.isNotEmpty())
    {
        productsView.showMessage (refusal, true);
        return;
    }

    // A refresh may have shown the button of a running install again; that job goes on and
    // marks its card busy with its next message.
    if (isInstalling (product.id))
        return;

    struct Outcome
    {
        Reply reply;
        InstallResult result;
        juce::String version;
    };

    productsView.setCardBusy (product.id, true, 0.0, loadingText);

    const auto archive = downloadedArchive (dataFolder, product.id);
    const auto staging = stagingFolder (dataFolder, product.id);
    const auto client = api;
    const juce::Component::SafePointer<MainComponent> self (this);

    // Empty for a first install; for an update it holds the recorded location, which is handed to
    // installProgram.
    juce::File previous;
    if (const auto entry = registry.find (product.id))
        previous = entry->location;

    installing.push_back ({ product.id, programFolder (programsRoot(), product.name) });
    // The record is written before the job starts, so if the program is killed mid-install, the
    // next start removes this product's archive and staging folder.
    recordRunningInstalls (dataFolder, installing);

    background<Outcome> (
        [client, product, archive, staging, previous, self]
        {
            Outcome outcome;
            // The progress function runs on the job thread, so lastPercent needs no lock.
            int lastPercent = -1;

            {
                std::function<bool (double)> progress = [self, id = product.id, &lastPercent] (double fraction)
                {
                    // Truncates: fractions of 0.427 and 0.429 both give 42, so only a change of
                    // whole percent posts a message to the message thread.
                    const auto percent = (int) (fraction * 100.0);

                    if (percent == lastPercent)
                        return true;

                    lastPercent = percent;

                    juce::MessageManager::callAsync (
                        [self, id, fraction, percent]
                        {
                            // Checked because the component may have been deleted before the
                            // posted message runs.
                            if (auto* main = self.getComponent())
                                main->productsView.setCardBusy (id, true, fraction,
                                                                loadingText + " " + juce::String (percent) + " %");
                        });

                    return true;
                };

                // A stop of the jobs cancels the download, its read-back and the unpacking below; the
                // placement, once begun, runs to its end.
                outcome.reply = client.download (product.id, "windows", archive, std::move (progress));
            }

            // On a failed download, result and version stay empty, and the completion shows the
            // reply's message.
            if (! outcome.reply.succeeded())
                return outcome;

            outcome.version = jsonString (outcome.reply.json, "version");

            juce::MessageManager::callAsync (
                [self, id = product.id]
                {
                    if (auto* main = self.getComponent())
                        main->productsView.setCardBusy (id, true, -1.0, installingText);
                });

            const auto root = programsRoot();
            // The cancel function reads the shared stop signal, so a stop requested before the
            // placement begins can still cancel it.
            outcome.result = installProgram (archive, product.name, root, staging, previous,
                                             [stop = client.stop] { return stop->fired(); });
            // Deleted whether or not the install succeeded.
            archive.deleteFile();

            return outcome;
        },
        [this, product] (Outcome outcome)
        {
            // The product leaves the running list first; when no install remains, the record is
            // rewritten with nothing and its file goes.
            installing.erase (std::remove_if (installing.begin(), installing.end(),
                                              [&] (const RunningInstall& running)
                                              { return running.product == product.id; }),
                              installing.end());
            recordRunningInstalls (dataFolder, installing);
            productsView.setCardBusy (product.id, false, -1.0, {});

            if (! outcome.reply.succeeded())
            {
                productsView.showMessage (outcome.reply.message, true);
                return;
            }

            if (! outcome.result.ok)
            {
                productsView.showMessage (outcome.result.message, true);
                return;
            }

            // The server's version from the download reply comes first, else the catalogue's
            // latest: a reply without "version" and a latest of 2.1 records 2.1.
            auto version = outcome.version;
            if (version.isEmpty() && product.latest.has_value())
                version = product.latest->version;

            InstalledEntry entry;
            entry.product = product.id;
            entry.version = version;
            entry.location = outcome.result.location;
            registry.set (entry);

            productsView.showMessage (product.name + " " + outcome.version +
                                          " ist installiert: " + outcome.result.location.getFullPathName(),
                                      false);
        });
}

void MainComponent::primaryAction (const juce::String& productId)
{
    const auto* found = findProduct (productId);

    if (found == nullptr)
        return;

    // Copied, because a refresh during the install replaces the products vector that found points
    // into.
    const auto product = *found;
    // The action is derived again at click time from the registry, not taken from the card as it
    // was drawn.
    const auto model = cardModelFor (product, registry.find (product.id));

    switch (model.action)
    {
        case CardAction::install:
        case CardAction::update:
            install (product);
            break;

        case CardAction::open:
        {
            const auto entry = registry.find (product.id);
            // launchProgram is called only when the registry has an entry for the product.
            const auto started = entry.has_value() && launchProgram (entry->location);

            if (! started)
                productsView.showMessage (cannotStartText, true);

            break;
        }

        case CardAction::none:
            break;
    }
}

bool MainComponent::isInstalling (const juce::String& productId) const
{
    return std::any_of (installing.begin(), installing.end(),
                        [&] (const RunningInstall& running) { return running.product == productId; });
}

// The first product with a matching id wins; null when the catalogue has not loaded or no longer
// lists it.
const Product* MainComponent::findProduct (const juce::String& productId) const
{
    for (const auto& product : products)
        if (product.id == productId)
            return &product;

    return nullptr;
}
} // namespace center
