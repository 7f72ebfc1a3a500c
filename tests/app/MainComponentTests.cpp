// The main component's flows against the stand-in server, driven through the views as a user
// would, with a data folder of their own and the message loop run until each result arrived.

#include <gtest/gtest.h>

#include "app/MainComponent.h"
#include "installer/ProgramInstaller.h"
#include "server/Json.h"
#include "support/DemoProgram.h"
#include "support/Environment.h"
#include "support/MessageLoop.h"
#include "support/StandInServer.h"
#include "support/TempFolder.h"
#include "support/Utf8.h"
#include "views/Theme.h"
#include "views/ViewTesting.h"

#include <atomic>
#include <thread>

using namespace center;
using namespace center::testing;

namespace
{
// expectLine compares colours exactly, so error lines are checked against theme::error brightened
// by 0.3.
const auto errorColour = theme::error.brighter (0.3f);

// A catalogue product as the server sends it.
juce::var productJson (const juce::String& id, const juce::String& name, const juce::String& version)
{
    // Each product gets the given id, name and version, a fixed description, empty notes and
    // checksum, and size 1000.
    return makeJsonObject (
        { { "id", id },
          { "name", name },
          { "description", utf8 ("Ein Programm für Töne.") },
          { "latest",
            makeJsonObject ({ { "version", version }, { "notes", "" }, { "sha256", "" }, { "size", 1000 } }) } });
}

std::string catalogue (const juce::Array<juce::var>& products)
{
    return toJsonText (makeJsonObject ({ { "products", juce::var (products) } }), true).toStdString();
}

const auto tonstudio = catalogue ({ productJson ("tonstudio", "Tonstudio", "1.2.0") });

// A zip archive with the given entries, as bytes.
std::string zipOf (const std::vector<std::pair<juce::String, juce::String>>& entries)
{
    // Entries are stored at compression level 0. Each MemoryInputStream keeps its own copy of the
    // text, and the builder takes ownership of it.
    juce::ZipFile::Builder builder;
    for (const auto& [path, content] : entries)
        builder.addEntry (new juce::MemoryInputStream (content.toRawUTF8(), content.getNumBytesAsUTF8(), true), 0, path,
                          juce::Time::getCurrentTime());

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return std::string ((const char*) out.getData(), out.getDataSize());
}

// The checksum and version travel in the x-sha256 and x-version headers. Tests pass a digest of
// other bytes to make the check fail.
ScriptedReply downloadReply (const std::string& archive, const std::string& digest, const std::string& version)
{
    ScriptedReply reply;
    reply.body = archive;
    reply.contentType = "application/zip";
    reply.headers = { { "x-sha256", digest }, { "x-version", version } };
    return reply;
}

// Finds a child at any depth below parent, as a user finds a control: by what it shows.
template <typename Type>
Type* findChild (juce::Component& parent, const std::function<bool (Type&)>& matches)
{
    // Depth-first: each child is tested before its own children, so the first match in child order
    // wins.
    for (auto* child : parent.getChildren())
    {
        if (auto* typed = dynamic_cast<Type*> (child); typed != nullptr && matches (*typed))
            return typed;

        if (auto* found = findChild<Type> (*child, matches))
            return found;
    }

    return nullptr;
}

// Collects every match depth-first, each parent before its children.
template <typename Type>
void collectChildren (juce::Component& parent, std::vector<Type*>& found)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* typed = dynamic_cast<Type*> (child))
            found.push_back (typed);

        collectChildren (*child, found);
    }
}

// The live thread count of this process, where the system tells it.
int threadCount()
{
#if JUCE_LINUX
    // Each entry under /proc/self/task is one thread of this process. Zero stands for unknown, and
    // the test that uses this then skips its thread check.
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
#else
    return 0; // under Wine, "/proc" is Linux's, and counts Wine's own threads too
#endif
}

// Opens a gate that a server handler waits at; opened at the latest when the test ends, so
// that the server can stop.
struct Gate
{
    // Manual reset: once opened, the gate lets every later wait through at once, however many
    // handlers wait.
    juce::WaitableEvent event { true };
    ~Gate() { event.signal(); }
    // A handler waits at most 20 s, so a gate that is never opened still lets the server stop.
    void wait() { event.wait (20000); }
    void open() { event.signal(); }
};

// A reply held until the gate opens, so that the test sees its request in flight.
StandInServer::Handler heldBehind (Gate& gate, const ScriptedReply& reply)
{
    // The gate is captured by reference and must outlive every handler call, while the reply is
    // captured by value.
    return [&gate, reply] (const RecordedRequest&)
    {
        gate.wait();
        return reply;
    };
}
} // namespace

// Members are built in declaration order, so server exists before environment reads its URL. Each
// test gets its own data folder and XDG_DATA_HOME folder.
class MainComponentFlows : public ::testing::Test
{
protected:
    TempFolder data;
    TempFolder userData;
    StandInServer server;
    ScopedEnvironment environment { { { "SOFTWARE_CENTER_DATA", data.file().getFullPathName() },
                                      { "SOFTWARE_CENTER_SERVER", server.url() },
                                      { "XDG_DATA_HOME", userData.file().getFullPathName() } } };
    std::unique_ptr<MainComponent> main;

    void start()
    {
        // The component's first view depends on session.json, so storeSession and server replies
        // must come before start().
        main = std::make_unique<MainComponent>();
        // The two views are taken by child index; the asserts stop the test if that layout does
        // not hold.
        loginView = dynamic_cast<LoginView*> (main->getChildComponent (0));
        productsView = dynamic_cast<ProductsView*> (main->getChildComponent (1));
        ASSERT_NE (loginView, nullptr);
        ASSERT_NE (productsView, nullptr);
    }

    LoginView& login() const { return *loginView; }
    ProductsView& list() const { return *productsView; }

    juce::TextButton& button (juce::Component& view, const juce::String& text)
    {
        auto* found =
            findChild<juce::TextButton> (view, [&] (juce::TextButton& b) { return b.getButtonText() == text; });
        if (found == nullptr)
            ADD_FAILURE() << "no button " << text;
        // A missing control records a failure but returns a spare, so the test continues without
        // dereferencing null.
        return found != nullptr ? *found : missingButton;
    }

    juce::TextEditor& editor (const juce::String& hint)
    {
        auto* found = findChild<juce::TextEditor> (login(), [&] (juce::TextEditor& e)
                                                   { return e.getTextToShowWhenEmpty() == hint; });
        if (found == nullptr)
            ADD_FAILURE() << "no field " << hint;
        return found != nullptr ? *found : missingEditor;
    }

    bool showsLabel (juce::Component& view, const juce::String& text)
    {
        // Only a visible label counts as shown.
        return findChild<juce::Label> (view, [&] (juce::Label& l) { return l.isVisible() && l.getText() == text; }) !=
               nullptr;
    }

    std::vector<ProductsView::Card*> cards() const
    {
        std::vector<ProductsView::Card*> found;
        collectChildren (list(), found);
        return found;
    }

    // Cards are looked up afresh each time because a refresh replaces them. at() throws for a
    // missing index.
    ProductsView::Card& card (size_t index) const { return *cards().at (index); }
    void clickPrimary (size_t index) { card (index).primaryButton.triggerClick(); }

    // An empty token stands for a signed-out user whose email is remembered.
    void storeSession (const juce::String& email, const juce::String& token)
    {
        data.file()
            .getChildFile ("session.json")
            .replaceWithText (
                toJsonText (makeJsonObject ({ { "email", email }, { "token", token }, { "server", server.url() } })));
    }

    // Tonstudio 1.2.0 recorded as installed, its program a script with this text or a copy of
    // a built program.
    juce::File installedTonstudio (const juce::String& script, const juce::File& built = {})
    {
        const auto program = userData.file().getChildFile ("Tonstudio/Tonstudio.exe");
        program.getParentDirectory().createDirectory();

        // Without a built program, the script is written with "\n" line ends and no byte-order
        // mark, so its interpreter line stays readable.
        if (built != juce::File())
            built.copyFileTo (program);
        else
            program.replaceWithText (script, false, false, "\n");

        program.setExecutePermission (true);

        data.file()
            .getChildFile ("installed.json")
            .replaceWithText (toJsonText (juce::Array<juce::var> { makeJsonObject (
                { { "product", "tonstudio" }, { "version", "1.2.0" }, { "location", program.getFullPathName() } }) }));
        return program;
    }

    static ScriptedReply tonstudioDownload()
    {
        const auto archive = zipOf ({ { "Tonstudio.exe", "x" } });
        return downloadReply (archive, sha256Of (archive), "1.2.0");
    }

    juce::var storedSession() const { return readJsonFile (data.file().getChildFile ("session.json")); }
    juce::var storedRegistry() const { return readJsonFile (data.file().getChildFile ("installed.json")); }

    std::vector<RecordedRequest> requestsTo (const std::string& path) const
    {
        std::vector<RecordedRequest> found;
        for (const auto& r : server.requests())
            if (r.path == path)
                found.push_back (r);
        return found;
    }

    // The loop is pumped until the condition holds. A timeout returns false, which the callers'
    // ASSERT_TRUE turns into a failure.
    bool arrives (const std::function<bool()>& condition) { return runMessageLoopUntil (condition); }

    static void expectLine (const juce::Label& line, const juce::String& text, juce::Colour colour)
    {
        EXPECT_EQ (line.getText(), text);
        EXPECT_EQ (line.findColour (juce::Label::textColourId), colour);
    }

    // Signed in with the given catalogue shown as cards.
    void startSignedIn (const std::string& catalogueBody)
    {
        server.reply ("GET", "/api/products", ScriptedReply::json (200, catalogueBody));
        // A non-empty token makes start() open the list and load the catalogue at once.
        storeSession ("mara@example.org", "alt-token");
        start();
        ASSERT_TRUE (arrives ([this] { return ! cards().empty(); }));
    }

    void typeSignIn (const juce::String& email, const juce::String& password, const juce::String& submit = "Anmelden")
    {
        editor ("E-Mail").setText (email);
        editor ("Passwort").setText (password);
        button (login(), submit).triggerClick();
    }

    // The email field is disabled while a sign-in or account request is under way.
    bool signInBusy() { return ! editor ("E-Mail").isEnabled(); }

    bool installEnds()
    {
        // Any text in the list's message line ends the wait, success or error, so tests with
        // several installs clear it with showMessage first.
        return arrives ([this] { return list().messageLabel.getText().isNotEmpty(); });
    }

private:
    LoginView* loginView = nullptr;
    ProductsView* productsView = nullptr;
    juce::TextButton missingButton;
    juce::TextEditor missingEditor;
};

TEST_F (MainComponentFlows, StartWithoutStoredTokenShowsSignInAndSendsNothing)
{
    struct Case
    {
        const char* name;
        std::optional<juce::String> storedEmail;
    };

    // Both a missing session and one with an empty token show sign-in. A stored email is
    // prefilled, and nothing is sent to the server.
    for (const auto& c : { Case { "no session file", std::nullopt }, Case { "signed out before", "mara@example.org" } })
    {
        SCOPED_TRACE (c.name);
        data.file().getChildFile ("session.json").deleteFile();
        if (c.storedEmail)
            storeSession (*c.storedEmail, "");

        start();
        // The short run gives any unwanted request time to reach the server.
        runMessageLoopFor (100);

        EXPECT_TRUE (login().isVisible());
        EXPECT_FALSE (list().isVisible());
        EXPECT_EQ (editor ("E-Mail").getText(), c.storedEmail.value_or (""));
        EXPECT_EQ (login().messageLabel.getText(), "");
        EXPECT_EQ (server.requestCount(), 0u);
        // Destroying the component lets the next case's start() build a fresh one from the changed
        // files.
        main.reset();
    }
}

TEST_F (MainComponentFlows, StartWithStoredTokenShowsTheListAndLoadsIt)
{
    server.reply ("GET", "/api/products",
                  ScriptedReply::json (200, catalogue ({ productJson ("tonstudio", "Tonstudio", "1.2.0"),
                                                         productJson ("notenblatt", "Notenblatt", "1.0.0") })));
    storeSession ("mara@example.org", "gespeichert");
    start();

    EXPECT_TRUE (list().isVisible());
    EXPECT_FALSE (login().isVisible());
    EXPECT_TRUE (showsLabel (list(), "mara@example.org"));
    // Before the catalogue reply arrives, the loading line is already shown.
    expectLine (list().messageLabel, utf8 ("Wird geladen …"), theme::info);

    ASSERT_TRUE (arrives ([this] { return cards().size() == 2u; }));
    expectLine (list().messageLabel, "", theme::info);
    EXPECT_EQ (card (0).product.id, "tonstudio");
    EXPECT_EQ (card (1).model.buttonLabel, "Installieren");

    const auto sent = requestsTo ("/api/products");
    ASSERT_EQ (sent.size(), 1u);
    // The catalogue is asked for the windows platform, with the stored token as a Bearer header.
    EXPECT_EQ (sent[0].query, "platform=windows");
    EXPECT_EQ (sent[0].header ("Authorization"), "Bearer gespeichert");
}

TEST_F (MainComponentFlows, SignInStoresTheReplysSessionAndLoadsTheList)
{
    Gate signedIn, loaded;
    server.handle ("POST", "/api/login",
                   heldBehind (signedIn, ScriptedReply::json (200, R"({"email":"Mara@Example.org","token":"neu"})")));
    server.handle ("GET", "/api/products", heldBehind (loaded, ScriptedReply::json (200, tonstudio)));
    start();

    // The request carries the email trimmed and the password with its blanks. The list shows the
    // email as the server spelled it.
    typeSignIn ("  mara@example.org ", " geheim ");
    ASSERT_TRUE (arrives ([this] { return login().messageLabel.getText().isNotEmpty(); }));
    expectLine (login().messageLabel, utf8 ("Anmelden …"), theme::info);
    EXPECT_TRUE (signInBusy());

    signedIn.open();
    ASSERT_TRUE (arrives ([this] { return list().isVisible(); }));
    EXPECT_FALSE (login().isVisible());
    EXPECT_FALSE (signInBusy());
    EXPECT_TRUE (showsLabel (list(), "Mara@Example.org"));
    expectLine (list().messageLabel, utf8 ("Wird geladen …"), theme::info);

    // The stored session takes the reply's email and token and the server URL in use.
    const auto stored = storedSession();
    EXPECT_EQ (jsonString (stored, "email"), "Mara@Example.org");
    EXPECT_EQ (jsonString (stored, "token"), "neu");
    EXPECT_EQ (jsonString (stored, "server"), server.url());

    const auto sent = requestsTo ("/api/login");
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].body, R"({"email": "mara@example.org", "password": " geheim "})");

    loaded.open();
    ASSERT_TRUE (arrives ([this] { return cards().size() == 1u; }));
    EXPECT_EQ (requestsTo ("/api/products").at (0).header ("Authorization"), "Bearer neu");
}

TEST_F (MainComponentFlows, FailedSignInShowsTheMessageAndKeepsEverything)
{
    struct Case
    {
        const char* name;
        bool serverDown;
        ScriptedReply reply;
        const char* message;
    };

    // The server being down is modelled by a port where nothing listens. A refusal shows the
    // message text the server sent.
    const Case cases[] = {
        { "server down", true, {}, "Keine Verbindung zum Server. Bist du online?" },
        { "refused", false,
          ScriptedReply::json (401, R"({"error":"invalid","message":"E-Mail oder Passwort stimmt nicht."})"),
          "E-Mail oder Passwort stimmt nicht." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // This case's variable shadows the fixture's server URL until the scope ends.
        ScopedEnvironment down (
            { { "SOFTWARE_CENTER_SERVER",
                c.serverDown ? "http://127.0.0.1:" + juce::String (StandInServer::closedPort()) : server.url() } });
        server.reply ("POST", "/api/login", c.reply);
        start();

        typeSignIn ("mara@example.org", "geheim");
        // Waits for the busy state to end and for a message other than the "Anmelden …" progress
        // line.
        ASSERT_TRUE (arrives (
            [this]
            {
                return ! signInBusy() && login().messageLabel.getText().isNotEmpty() &&
                       ! login().messageLabel.getText().startsWith ("Anmelden");
            }));

        expectLine (login().messageLabel, utf8 (c.message), errorColour);
        EXPECT_TRUE (login().isVisible());
        EXPECT_EQ (editor ("E-Mail").getText(), "mara@example.org");
        EXPECT_EQ (editor ("Passwort").getText(), "geheim");
        // A failed sign-in writes no session and never asks for the catalogue.
        EXPECT_FALSE (data.file().getChildFile ("session.json").exists());
        EXPECT_EQ (requestsTo ("/api/products").size(), 0u);
        main.reset();
    }
}

TEST_F (MainComponentFlows, KeyboardFocusTheKeyboardAloneSignsInAndReachesTheList)
{
    CENTER_SKIP_WITHOUT_DISPLAY();

    server.handle ("POST", "/api/login",
                   [] (const RecordedRequest& request)
                   {
                       // Only the password "geheim" is accepted; anything else gets a 401 with the
                       // message "Falsch.".
                       if (request.body.find (R"("password": "geheim")") != std::string::npos)
                           return ScriptedReply::json (200, R"({"email":"mara@example.org","token":"neu"})");

                       return ScriptedReply::json (401, R"({"error":"invalid","message":"Falsch."})");
                   });
    server.reply ("GET", "/api/products", ScriptedReply::json (200, tonstudio));
    server.reply ("GET", "/api/products/tonstudio/download", tonstudioDownload());
    start();

    // The first start, in a window that has just got the focus.
    ShownWindow shown;
    shown.show (*main);
    shown.focus();
    EXPECT_EQ (shown.focused(), &editor ("E-Mail"));

    shown.type ("mara@example.org");
    shown.press (tabKey);
    shown.type ("falsch");
    shown.press (returnKey);
    ASSERT_TRUE (arrives ([this] { return login().messageLabel.getText() == "Falsch."; }));

    // After the refusal the caret is back in the password field.
    EXPECT_EQ (shown.focused(), &editor ("Passwort"));
    // Six backspaces erase the six letters of "falsch".
    for (int i = 0; i < 6; ++i)
        shown.press (juce::KeyPress (juce::KeyPress::backspaceKey));
    shown.type ("geheim");
    shown.press (returnKey);
    ASSERT_TRUE (arrives ([this] { return cards().size() == 1u; }));

    // The list keeps the focus without showing it, and Tab leads on to its buttons.
    EXPECT_EQ (shown.focused(), &list());
    shown.press (tabKey);
    // From the refresh button, two more Tabs reach the card's primary button, and Space triggers
    // it like a click.
    EXPECT_EQ (shown.focused(), &button (list(), "Neu laden"));
    shown.press (tabKey);
    shown.press (tabKey);
    EXPECT_EQ (shown.focused(), &card (0).primaryButton);
    shown.press (spaceKey);
    ASSERT_TRUE (installEnds());
    EXPECT_EQ (requestsTo ("/api/products/tonstudio/download").size(), 1u);
}

TEST_F (MainComponentFlows, AccountCreationSignsInLikeASignIn)
{
    Gate created;
    server.handle ("POST", "/api/register",
                   heldBehind (created, ScriptedReply::json (201, R"({"email":"neu@example.org","token":"frisch"})")));
    server.reply ("GET", "/api/products", ScriptedReply::json (200, tonstudio));
    start();

    button (login(), "Neues Konto anlegen").triggerClick();
    // Switching to account creation shows the repeat field; the short run lets the view update
    // first.
    runMessageLoopFor (20);
    editor ("Passwort wiederholen").setText ("geheim");
    typeSignIn ("neu@example.org", "geheim", "Konto anlegen");

    ASSERT_TRUE (arrives ([this] { return login().messageLabel.getText().isNotEmpty(); }));
    expectLine (login().messageLabel, utf8 ("Konto wird angelegt …"), theme::info);
    created.open();
    ASSERT_TRUE (arrives ([this] { return cards().size() == 1u; }));

    EXPECT_EQ (requestsTo ("/api/register").at (0).body, R"({"email": "neu@example.org", "password": "geheim"})");
    EXPECT_EQ (jsonString (storedSession(), "token"), "frisch");
    EXPECT_TRUE (showsLabel (list(), "neu@example.org"));
}

TEST_F (MainComponentFlows, PasswordResetShowsTheServersTextInItsColour)
{
    struct Case
    {
        int status;
        const char* message;
        juce::Colour colour;
    };

    for (const auto& c : { Case { 200, "Wir haben dir einen Link geschickt.", theme::info },
                           Case { 404, "Dieses Konto kennen wir nicht.", errorColour } })
    {
        SCOPED_TRACE (c.status);
        Gate answered;
        server.handle (
            "POST", "/api/password/forgot",
            heldBehind (
                answered,
                ScriptedReply::json (
                    c.status, toJsonText (makeJsonObject ({ { "message", utf8 (c.message) } }), true).toStdString())));
        start();

        editor ("E-Mail").setText (" mara@example.org ");
        button (login(), "Passwort vergessen?").triggerClick();
        ASSERT_TRUE (arrives ([this] { return login().messageLabel.getText().isNotEmpty(); }));
        expectLine (login().messageLabel, utf8 ("Einen Moment …"), theme::info);
        // Asking for a reset shows a progress line but leaves the fields enabled.
        EXPECT_FALSE (signInBusy());

        answered.open();
        ASSERT_TRUE (arrives ([this, &c] { return login().messageLabel.getText() == utf8 (c.message); }));
        // The server's text is shown in the info colour for 200 and in the error colour for 404.
        expectLine (login().messageLabel, utf8 (c.message), c.colour);
        EXPECT_EQ (requestsTo ("/api/password/forgot").back().body, R"({"email": "mara@example.org"})");
        EXPECT_TRUE (login().isVisible());
        main.reset();
    }
}

TEST_F (MainComponentFlows, SignOutForgetsTheTokenAndTellsTheServer)
{
    server.reply ("POST", "/api/login", ScriptedReply::json (200, R"({"email":"mara@example.org","token":"alt"})"));
    server.reply ("GET", "/api/products", ScriptedReply::json (200, tonstudio));
    server.reply ("POST", "/api/logout", ScriptedReply::json (200, "{}"));
    start();
    typeSignIn ("mara@example.org", "geheim");
    ASSERT_TRUE (arrives ([this] { return cards().size() == 1u; }));

    button (list(), "Abmelden").triggerClick();
    // Sign-out switches views and clears the stored token at once, before the logout request is
    // answered.
    ASSERT_TRUE (arrives ([this] { return login().isVisible(); }));

    EXPECT_FALSE (list().isVisible());
    EXPECT_EQ (cards().size(), 0u);
    EXPECT_EQ (editor ("E-Mail").getText(), "mara@example.org");
    EXPECT_EQ (editor ("Passwort").getText(), "geheim");
    EXPECT_EQ (login().messageLabel.getText(), "");

    const auto stored = storedSession();
    EXPECT_EQ (jsonString (stored, "email"), "mara@example.org");
    EXPECT_EQ (jsonString (stored, "token"), "");
    EXPECT_EQ (jsonString (stored, "server"), server.url());

    ASSERT_TRUE (arrives ([this] { return requestsTo ("/api/logout").size() == 1; }));
    // The logout request still carries the old token.
    EXPECT_EQ (requestsTo ("/api/logout")[0].header ("Authorization"), "Bearer alt");

    // The next request goes out without the old token.
    button (login(), "Passwort vergessen?").triggerClick();
    ASSERT_TRUE (arrives ([this] { return requestsTo ("/api/password/forgot").size() == 1; }));
    EXPECT_FALSE (requestsTo ("/api/password/forgot")[0].hasHeader ("Authorization"));
    // Waits for the reset reply so that no request is in flight when the test ends.
    runMessageLoopUntil ([this] { return ! login().messageLabel.getText().startsWith ("Einen"); });
}

TEST_F (MainComponentFlows, RefreshOutcomes)
{
    // Each outcome is checked on the same signed-in list, one after another.
    startSignedIn (tonstudio);

    struct Case
    {
        const char* name;
        ScriptedReply reply;
        const char* message;
    };

    // Failures other than 401 leave the cards under the error text.
    for (const auto& c : { Case { "server error", ScriptedReply::json (500, R"({"message":"Gerade geht nichts."})"),
                                  "Gerade geht nichts." },
                           Case { "no JSON", ScriptedReply::json (503, "<html></html>"),
                                  "Der Server antwortet nicht wie erwartet (503)." } })
    {
        SCOPED_TRACE (c.name);
        server.reply ("GET", "/api/products", c.reply);
        button (list(), "Neu laden").triggerClick();
        ASSERT_TRUE (
            arrives ([this] { return list().messageLabel.findColour (juce::Label::textColourId) == errorColour; }));
        EXPECT_EQ (list().messageLabel.getText(), c.message);
        EXPECT_EQ (cards().size(), 1u);
        EXPECT_TRUE (list().isVisible());
        // Clearing the error lets the next case's wait see a new error colour.
        list().showMessage ({}, false);
    }

    server.reply ("GET", "/api/products", ScriptedReply::json (200, R"({"products":[]})"));
    button (list(), "Neu laden").triggerClick();
    ASSERT_TRUE (arrives ([this] { return cards().empty(); }));
    // An empty catalogue shows the placeholder label and no message.
    EXPECT_TRUE (showsLabel (list(), "Hier erscheinen deine Programme."));
    expectLine (list().messageLabel, "", theme::info);

    server.reply ("GET", "/api/products", ScriptedReply::json (401, R"({"message":"abgelaufen"})"));
    button (list(), "Neu laden").triggerClick();
    ASSERT_TRUE (arrives ([this] { return login().isVisible(); }));
    // A 401 returns to sign-in with this message, clears the token and keeps the email.
    expectLine (login().messageLabel, "Bitte neu anmelden.", errorColour);
    EXPECT_EQ (editor ("E-Mail").getText(), "mara@example.org");
    EXPECT_EQ (jsonString (storedSession(), "token"), "");
    EXPECT_EQ (jsonString (storedSession(), "email"), "mara@example.org");
}

TEST_F (MainComponentFlows, TwoOverlappingRefreshesAreBothAppliedTheLaterLast)
{
    Gate gate;
    std::atomic<int> count { 0 };
    // The second request waits at the gate and answers with one product. All others answer at once
    // with two, so the third refresh overtakes the second, whose late answer is applied last.
    server.handle ("GET", "/api/products",
                   [&] (const RecordedRequest&)
                   {
                       // Incrementing the atomic gives each request its own number even when
                       // handlers run at the same time.
                       const auto n = ++count;
                       if (n == 2)
                       {
                           gate.wait();
                           return ScriptedReply::json (200, catalogue ({ productJson ("langsam", "Langsam", "1.0") }));
                       }
                       return ScriptedReply::json (200, catalogue ({ productJson ("schnell", "Schnell", "1.0"),
                                                                     productJson ("zwei", "Zwei", "1.0") }));
                   });
    storeSession ("mara@example.org", "t");
    start();
    ASSERT_TRUE (arrives ([this] { return cards().size() == 2u; }));

    button (list(), "Neu laden").triggerClick();
    ASSERT_TRUE (arrives ([&] { return count == 2; }));
    button (list(), "Neu laden").triggerClick();
    ASSERT_TRUE (arrives ([&] { return count == 3; }));
    runMessageLoopUntil ([this] { return list().messageLabel.getText().isEmpty(); });
    EXPECT_EQ (list().messageLabel.getText(), "");
    EXPECT_EQ (cards().size(), 2u);

    gate.open();
    ASSERT_TRUE (arrives ([this] { return cards().size() == 1u; }));
    EXPECT_EQ (card (0).product.id, "langsam");
}

TEST_F (MainComponentFlows, InstallRecordsTheProgramAndReportsIt)
{
    const auto archive =
        zipOf ({ { "Tonstudio/Tonstudio.exe", "#!/bin/sh\n" }, { "Tonstudio/liesmich.txt", "Hallo" } });
    server.reply ("GET", "/api/products/tonstudio/download", downloadReply (archive, sha256Of (archive), "1.2.0"));
    startSignedIn (tonstudio);

    clickPrimary (0);
    ASSERT_TRUE (arrives ([this] { return card (0).busy; }));
    EXPECT_FALSE (card (0).primaryButton.isVisible());
    ASSERT_TRUE (installEnds());

    const auto entries = storedRegistry();
    ASSERT_EQ (entries.size(), 1);
    EXPECT_EQ (jsonString (entries[0], "product"), "tonstudio");
    EXPECT_EQ (jsonString (entries[0], "version"), "1.2.0");
    const juce::File location (jsonString (entries[0], "location"));
    EXPECT_TRUE (location.existsAsFile());
    EXPECT_EQ (location.getFileName(), "Tonstudio.exe");

    expectLine (list().messageLabel, "Tonstudio 1.2.0 ist installiert: " + location.getFullPathName(), theme::info);
    EXPECT_FALSE (card (0).busy);
    EXPECT_TRUE (card (0).primaryButton.isVisible());
    // The downloaded archive is deleted once the install succeeds.
    EXPECT_FALSE (data.file().getChildFile ("Downloads/tonstudio.zip").exists());

    const auto sent = requestsTo ("/api/products/tonstudio/download");
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].query, "platform=windows");
    // The download, like the catalogue, asks for the windows platform and sends the stored token.
    EXPECT_EQ (sent[0].header ("Authorization"), "Bearer alt-token");
}

TEST_F (MainComponentFlows, TheCardIsBusyAsSoonAsTheInstallStarts)
{
    Gate gate;
    server.handle ("GET", "/api/products/tonstudio/download", heldBehind (gate, tonstudioDownload()));
    startSignedIn (tonstudio);

    // The click arrives as a message; the job's first message cannot, with the download held.
    clickPrimary (0);
    // The 2 s limit checks that the busy state comes from the click itself, since the held
    // download sends nothing.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return card (0).busy; }, 2000));
    EXPECT_EQ (card (0).progress, 0.0);
    EXPECT_EQ (card (0).progressText, utf8 ("Wird geladen …"));
    EXPECT_FALSE (card (0).primaryButton.isVisible());
    EXPECT_TRUE (card (0).progressBar.isVisible());

    ASSERT_TRUE (arrives ([this] { return requestsTo ("/api/products/tonstudio/download").size() == 1; }));
    runMessageLoopFor (100);
    EXPECT_EQ (card (0).progressText, utf8 ("Wird geladen …"));

    gate.open();
    ASSERT_TRUE (installEnds());
}

TEST_F (MainComponentFlows, ProgressReachesTheCardOnlyWhenTheWholePercentChanges)
{
    // Without an announced length every fraction is 0: one message for 0 %, none after it.
    const auto archive = zipOf ({ { "Tonstudio.exe", juce::String::repeatedString ("Tonstudio ", 60000) } });
    auto reply = downloadReply (archive, sha256Of (archive), "1.2.0");
    reply.announceLength = false;

    // The body is held twice: after two pieces, and after six.
    constexpr size_t piece = 64 * 1024;
    Gate first, second;
    std::atomic<bool> atSecond { false };
    reply.beforePiece = [&] (size_t offset)
    {
        if (offset == 2 * piece)
            first.wait();

        if (offset == 6 * piece)
        {
            atSecond = true;
            second.wait();
        }
    };
    ASSERT_GT (archive.size(), 7 * piece);
    server.reply ("GET", "/api/products/tonstudio/download", reply);
    startSignedIn (tonstudio);

    clickPrimary (0);
    ASSERT_TRUE (arrives ([this] { return card (0).progressText == utf8 ("Wird geladen … 0 %"); }));
    EXPECT_EQ (card (0).progress, 0.0);

    // A mark on the card that only a further progress message would overwrite.
    list().setCardBusy ("tonstudio", true, 0.5, "mark");
    first.open();
    ASSERT_TRUE (arrives ([&] { return atSecond.load(); }));
    runMessageLoopFor (500);
    EXPECT_EQ (card (0).progressText, "mark");
    EXPECT_EQ (card (0).progress, 0.5);

    second.open();
    ASSERT_TRUE (installEnds());
    EXPECT_TRUE (list().messageLabel.getText().startsWith ("Tonstudio 1.2.0 ist installiert: "));
}

TEST_F (MainComponentFlows, WithoutAVersionFromTheDownloadTheCataloguesVersionIsRecorded)
{
    const auto archive = zipOf ({ { "Tonstudio.exe", "x" } });
    ScriptedReply reply;
    reply.body = archive;
    reply.contentType = "application/zip";
    reply.headers = { { "x-sha256", sha256Of (archive) } };
    server.reply ("GET", "/api/products/tonstudio/download", reply);
    startSignedIn (tonstudio);

    clickPrimary (0);
    ASSERT_TRUE (installEnds());

    const auto entries = storedRegistry();
    ASSERT_EQ (entries.size(), 1);
    // Without x-version, the registry records the catalogue's version, 1.2.0.
    EXPECT_EQ (jsonString (entries[0], "version"), "1.2.0");

    // The line shows the version as the download gave it: none.
    expectLine (list().messageLabel, "Tonstudio  ist installiert: " + jsonString (entries[0], "location"), theme::info);
}

// An update installs into the folder named after the current display name and deletes the old
// entry's folder. Its entry is replaced in place, and the other entry keeps its position.
TEST_F (MainComponentFlows, AnUpdateReplacesTheEntryInPlaceAndRetiresTheOldFolder)
{
    // Installed as 1.0.0 under the name the product had then; the catalogue offers 1.2.0.
    const auto root = programsRoot();
    const auto old = root.getChildFile ("Ton Studio/Tonstudio.exe");
    old.getParentDirectory().createDirectory();
    old.replaceWithText ("alt");
    const auto other = userData.file().getChildFile ("Notenblatt/Notenblatt.exe");

    data.file()
        .getChildFile ("installed.json")
        .replaceWithText (toJsonText (juce::Array<juce::var> {
            makeJsonObject (
                { { "product", "tonstudio" }, { "version", "1.0.0" }, { "location", old.getFullPathName() } }),
            makeJsonObject (
                { { "product", "notenblatt" }, { "version", "2.0" }, { "location", other.getFullPathName() } }) }));

    server.reply ("GET", "/api/products/tonstudio/download", tonstudioDownload());
    startSignedIn (tonstudio);
    ASSERT_EQ (card (0).model.buttonLabel, "Aktualisieren");

    clickPrimary (0);
    ASSERT_TRUE (installEnds());

    const auto location = root.getChildFile ("Tonstudio/Tonstudio.exe");
    expectLine (list().messageLabel, "Tonstudio 1.2.0 ist installiert: " + location.getFullPathName(), theme::info);
    EXPECT_TRUE (location.existsAsFile());
    EXPECT_FALSE (old.getParentDirectory().exists());

    const auto entries = storedRegistry();
    ASSERT_EQ (entries.size(), 2);
    EXPECT_EQ (jsonString (entries[0], "product"), "tonstudio");
    EXPECT_EQ (jsonString (entries[0], "version"), "1.2.0");
    EXPECT_EQ (jsonString (entries[0], "location"), location.getFullPathName());
    EXPECT_EQ (jsonString (entries[1], "product"), "notenblatt");
    EXPECT_EQ (jsonString (entries[1], "location"), other.getFullPathName());
}

TEST_F (MainComponentFlows, FailedInstallShowsWhyAndRecordsNothing)
{
    const auto withProgram = zipOf ({ { "Tonstudio.exe", "x" } });
    const auto withoutProgram = zipOf ({ { "liesmich.txt", "Hallo" } });

    struct Case
    {
        const char* name;
        ScriptedReply reply;
        const char* message;
    };

    // Each failure leaves no archive and no registry, and the card can be used again.
    const Case cases[] = {
        { "checksum differs", downloadReply (withProgram, sha256Of ("anders"), "1.2.0"),
          "Die Datei kam beschädigt an. Bitte noch einmal versuchen." },
        { "no program inside", downloadReply (withoutProgram, sha256Of (withoutProgram), "1.2.0"),
          "In der Datei ist kein Programm." },
        { "not an archive", downloadReply ("kein zip", sha256Of ("kein zip"), "1.2.0"),
          "Die Datei ließ sich nicht entpacken." },
        { "refused", ScriptedReply::json (403, R"({"message":"Nicht für dich."})"), "Nicht für dich." },
    };

    startSignedIn (tonstudio);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server.reply ("GET", "/api/products/tonstudio/download", c.reply);
        list().showMessage ({}, false);

        clickPrimary (0);
        ASSERT_TRUE (installEnds());

        expectLine (list().messageLabel, utf8 (c.message), errorColour);
        EXPECT_FALSE (card (0).busy);
        EXPECT_TRUE (card (0).primaryButton.isVisible());
        EXPECT_FALSE (data.file().getChildFile ("Downloads/tonstudio.zip").exists());
        EXPECT_FALSE (data.file().getChildFile ("installed.json").exists());
    }
}

TEST_F (MainComponentFlows, InstallOfAProductWithAnUnsafeIdIsRefusedBeforeAnything)
{
    // Ids that leave "Downloads" or "Staging", that Windows cannot hold as a file name, or that
    // the download address would cut short, escape or have the server decode into another path.
    juce::StringArray ids { ".",     "..",  "../boese", "a/b",      "a\\b",       "/tmp/boese", "C:boese",
                            "a*b",   "a?b", "a\"b",     "a<b",      "a>b",        "a|b",        "a\tb",
                            "CON",   "nul", "COM1",     "LPT1.txt", "aux.tar.gz", "demo.",      "demo ",
                            " demo", "a#b", "a%2Fb",    "a b" };
    // A DEL character, a non-ASCII letter and a 101-character id are refused as well.
    ids.add ("a" + juce::String::charToString (0x7f) + "b");
    ids.add (utf8 ("töne"));
    ids.add (juce::String::repeatedString ("a", 101));

    juce::Array<juce::var> products;
    for (const auto& id : ids)
        products.add (productJson (id, "Boese", "1.0"));

    startSignedIn (catalogue (products));
    ASSERT_EQ (cards().size(), (size_t) ids.size());

    for (size_t i = 0; i < (size_t) ids.size(); ++i)
    {
        SCOPED_TRACE (ids[(int) i].toStdString());
        list().showMessage ({}, false);
        clickPrimary (i);
        ASSERT_TRUE (arrives ([this] { return list().messageLabel.getText().isNotEmpty(); }));
        expectLine (list().messageLabel, utf8 ("Dieses Programm hat eine ungültige Kennung."), errorColour);
        EXPECT_FALSE (card (i).busy);
    }

    // Only catalogue requests may have reached the server, and neither working folder has been
    // created.
    runMessageLoopFor (100);
    for (const auto& r : server.requests())
        EXPECT_EQ (r.path, "/api/products");
    EXPECT_FALSE (data.file().getChildFile ("Downloads").exists());
    EXPECT_FALSE (data.file().getChildFile ("Staging").exists());
}

TEST_F (MainComponentFlows, ADisplayNameThatMakesNoFolderIsRefusedBeforeTheDownload)
{
    // Fourteen programs installed already, each folder compared with the product's.
    juce::Array<juce::var> installed;
    for (int i = 0; i < 14; ++i)
        installed.add (makeJsonObject (
            { { "product", "p" + juce::String (i) },
              { "version", "1.0" },
              { "location",
                userData.file().getChildFile ("Programm " + juce::String (i) + "/P.exe").getFullPathName() } }));
    data.file().getChildFile ("installed.json").replaceWithText (toJsonText (installed));

    // Refused: an empty name, a reserved device name, dots and blanks only, 256 characters, and
    // 2^19 "Ä". A name of 255 "a" is accepted further down.
    const juce::String names[] = { "", "CON", " . ", juce::String::repeatedString ("a", 256),
                                   juce::String::repeatedString (utf8 ("Ä"), 1 << 19) };

    juce::Array<juce::var> products;
    for (size_t i = 0; i < std::size (names); ++i)
        products.add (productJson ("name" + juce::String ((int) i), names[i], "1.0"));
    products.add (productJson ("lang", juce::String::repeatedString ("a", 255), "1.0"));
    server.reply ("GET", "/api/products/lang/download", tonstudioDownload());

    startSignedIn (catalogue (products));

    for (size_t i = 0; i < std::size (names); ++i)
    {
        SCOPED_TRACE (i);
        list().showMessage ({}, false);
        clickPrimary (i);
        ASSERT_TRUE (arrives ([this] { return list().messageLabel.getText().isNotEmpty(); }));
        expectLine (list().messageLabel, programNameRefusedText, errorColour);
        EXPECT_FALSE (card (i).busy);
    }

    // Each "Ä" takes two bytes in UTF-8, so 2^19 of them make 2^20 bytes: the name reached the
    // card at full length.
    EXPECT_EQ (card (std::size (names) - 1).product.name.getNumBytesAsUTF8(), (size_t) 1 << 20);

    runMessageLoopFor (100);
    for (const auto& r : server.requests())
        EXPECT_EQ (r.path, "/api/products");
    EXPECT_FALSE (data.file().getChildFile ("Downloads").exists());

    // A name of a Windows file name's full length goes on to the download.
    list().showMessage ({}, false);
    clickPrimary (std::size (names));
    ASSERT_TRUE (installEnds());
    EXPECT_NE (list().messageLabel.getText(), programNameRefusedText);
    EXPECT_EQ (requestsTo ("/api/products/lang/download").size(), 1u);
}

TEST_F (MainComponentFlows, ProductsWithPlainIdsInstall)
{
    // These ids sit close to refused ones, but none is a reserved name, a path part or an escape,
    // so each installs.
    const char* const ids[] = { "tonstudio", "a.b-c_1", "42", "COM10", "Console", "lpt0", "x..y" };

    juce::Array<juce::var> products;
    for (size_t i = 0; i < std::size (ids); ++i)
    {
        products.add (productJson (ids[i], "Programm " + juce::String ((int) i), "1.0"));
        server.reply ("GET", "/api/products/" + std::string (ids[i]) + "/download", tonstudioDownload());
    }

    startSignedIn (catalogue (products));

    for (size_t i = 0; i < std::size (ids); ++i)
    {
        SCOPED_TRACE (ids[i]);
        list().showMessage ({}, false);
        clickPrimary (i);
        ASSERT_TRUE (installEnds());
        EXPECT_TRUE (list().messageLabel.getText().startsWith ("Programm " + juce::String ((int) i) +
                                                               " 1.2.0 ist installiert: "))
            << list().messageLabel.getText();
        EXPECT_EQ (requestsTo ("/api/products/" + std::string (ids[i]) + "/download").size(), 1u);
    }
}

TEST_F (MainComponentFlows, AProgramFolderThatTheRegistryRecordsForAnotherProductIsNeverReplaced)
{
    // "?" and "*" both become "_" in a folder name; the own part keeps the folder apart from
    // other runs where the programs root is shared (Windows).
    const auto own = juce::Uuid().toString().substring (0, 8);
    // Both display names map to this one folder, whose name ends in "_".
    const auto folder = programsRoot().getChildFile ("Kollision " + own + "_");

    struct Case
    {
        const char* name;
        const char* recordedFor;
        juce::String recordedFolder;
        bool refused;
    };

    // Folder matching ignores letter case, so an uppercase record for another product still
    // blocks. A record for the same product counts as an update.
    const Case cases[] = {
        { "another product", "zweites", folder.getFileName(), true },
        { "another product, other letter case", "zweites", folder.getFileName().toUpperCase(), true },
        { "an update of the same product", "erstes", folder.getFileName(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto recorded = programsRoot().getChildFile (c.recordedFolder);
        const auto program = recorded.getChildFile ("Kollision.exe");
        program.getParentDirectory().createDirectory();
        program.replaceWithText ("das andere Programm");

        const auto registryFile = data.file().getChildFile ("installed.json");
        registryFile.replaceWithText (toJsonText (juce::Array<juce::var> { makeJsonObject (
            { { "product", c.recordedFor }, { "version", "0.9" }, { "location", program.getFullPathName() } }) }));
        const auto registryBefore = registryFile.loadFileAsString();

        const auto archive = zipOf ({ { "Kollision.exe", "neu" } });
        server.reply ("GET", "/api/products/erstes/download", downloadReply (archive, sha256Of (archive), "1.0"));
        startSignedIn (catalogue ({ productJson ("erstes", "Kollision " + own + "?", "1.0"),
                                    productJson ("zweites", "Kollision " + own + "*", "1.0") }));

        clickPrimary (0);
        ASSERT_TRUE (installEnds());

        // When refused, no download is requested, and the other program and the registry stay byte
        // for byte as they were.
        if (c.refused)
        {
            expectLine (list().messageLabel,
                        "Der Ordner " + folder.getFullPathName() + utf8 (" gehört schon zu einem anderen Programm."),
                        errorColour);
            EXPECT_FALSE (card (0).busy);
            runMessageLoopFor (100);
            EXPECT_EQ (requestsTo ("/api/products/erstes/download").size(), 0u);
            EXPECT_EQ (program.loadFileAsString(), "das andere Programm");
            EXPECT_EQ (registryFile.loadFileAsString(), registryBefore);
        }
        else
        {
            const auto location = folder.getChildFile ("Kollision.exe");
            expectLine (list().messageLabel,
                        "Kollision " + own + "? 1.0 ist installiert: " + location.getFullPathName(), theme::info);
            EXPECT_EQ (location.loadFileAsString(), "neu");
            EXPECT_EQ (jsonString (storedRegistry()[0], "product"), "erstes");
        }

        // The component and both folders are removed so the next case starts clean.
        main.reset();
        recorded.deleteRecursively();
        folder.deleteRecursively();
    }
}

TEST_F (MainComponentFlows, AProgramFolderThatARunningInstallFillsIsNotTakenByAnotherProduct)
{
    // Names that Windows makes one folder of; the own part keeps the folders apart from other
    // runs where the programs root is shared (Windows).
    const auto own = juce::Uuid().toString().substring (0, 8) + " ";

    const std::pair<const char*, const char*> cases[] = {
        { "Foo?", "Foo*" }, { "Foo", "Foo." }, { "Äpfel", "äpfel" }, { "Σ", "σ" }, { "П", "п" },
    };

    for (const auto& [first, second] : cases)
    {
        SCOPED_TRACE (first);
        const auto firstName = own + utf8 (first);
        const auto secondName = own + utf8 (second);
        const auto folder = programFolder (programsRoot(), firstName);
        // programFolder must map both names to one folder, or the case would test nothing.
        ASSERT_TRUE (sameFile (folder, programFolder (programsRoot(), secondName))) << secondName;

        Gate gate;
        const auto archive = zipOf ({ { "Erstes.exe", "erstes" } });
        server.handle ("GET", "/api/products/erstes/download",
                       heldBehind (gate, downloadReply (archive, sha256Of (archive), "1.0")));
        startSignedIn (
            catalogue ({ productJson ("erstes", firstName, "1.0"), productJson ("zweites", secondName, "1.0") }));

        const auto downloadsBefore = requestsTo ("/api/products/erstes/download").size();
        clickPrimary (0);
        // Waiting for the download request ensures the first install is running when the second
        // product is clicked.
        ASSERT_TRUE (arrives ([&] { return requestsTo ("/api/products/erstes/download").size() > downloadsBefore; }));

        clickPrimary (1);
        ASSERT_TRUE (installEnds());
        expectLine (list().messageLabel,
                    "Der Ordner " + programFolder (programsRoot(), secondName).getFullPathName() +
                        utf8 (" gehört schon zu einem anderen Programm."),
                    errorColour);
        EXPECT_FALSE (card (1).busy);

        list().showMessage ({}, false);
        gate.open();
        ASSERT_TRUE (installEnds());
        EXPECT_TRUE (list().messageLabel.getText().startsWith (firstName + " 1.0 ist installiert: "))
            << list().messageLabel.getText();
        EXPECT_EQ (folder.getChildFile ("Erstes.exe").loadFileAsString(), "erstes");
        EXPECT_EQ (requestsTo ("/api/products/zweites/download").size(), 0u);

        main.reset();
        folder.deleteRecursively();
        data.file().getChildFile ("installed.json").deleteFile();
    }
}

TEST_F (MainComponentFlows, ARunningInstallIsRecordedUntilItsCompletionHasRun)
{
    Gate gate;
    server.handle ("GET", "/api/products/tonstudio/download", heldBehind (gate, tonstudioDownload()));
    startSignedIn (tonstudio);
    const auto record = data.file().getChildFile ("installing.json");

    clickPrimary (0);
    ASSERT_TRUE (arrives ([this] { return requestsTo ("/api/products/tonstudio/download").size() == 1; }));
    // While the download is held, the record lists the running product.
    EXPECT_EQ (record.loadFileAsString(), "[\r\n  \"tonstudio\"\r\n]");

    gate.open();
    ASSERT_TRUE (installEnds());
    EXPECT_TRUE (list().messageLabel.getText().startsWith ("Tonstudio 1.2.0 ist installiert: "));
    EXPECT_FALSE (record.exists());
}

TEST_F (MainComponentFlows, ASecondInstallOfARunningProductStartsNoSecondJob)
{
    Gate gate;
    server.handle ("GET", "/api/products/tonstudio/download", heldBehind (gate, tonstudioDownload()));
    startSignedIn (tonstudio);

    clickPrimary (0);
    ASSERT_TRUE (arrives ([this] { return requestsTo ("/api/products/tonstudio/download").size() == 1; }));

    // A refresh shows the card's button again while the download is under way.
    button (list(), "Neu laden").triggerClick();
    // A refresh clears the busy state while the download still runs, and a second click starts no
    // further download.
    ASSERT_TRUE (arrives ([this] { return ! card (0).busy && list().messageLabel.getText().isEmpty(); }));
    ASSERT_TRUE (card (0).primaryButton.isVisible());
    clickPrimary (0);
    runMessageLoopFor (200);

    gate.open();
    ASSERT_TRUE (installEnds());
    EXPECT_TRUE (list().messageLabel.getText().startsWith ("Tonstudio 1.2.0 ist installiert: "));
    runMessageLoopFor (100);
    EXPECT_EQ (requestsTo ("/api/products/tonstudio/download").size(), 1u);
}

TEST_F (MainComponentFlows, PrimaryActionOpensTheInstalledProgram)
{
    const auto home = userData.file().getChildFile ("home");
    // demoHome points the demo program at a home folder whose log the test reads.
    const auto demoHomeSet = demoHome (home);
    const auto program = installedTonstudio ({}, demoProgram());
    startSignedIn (tonstudio);
    ASSERT_EQ (card (0).model.buttonLabel, utf8 ("Öffnen"));

    clickPrimary (0);
    // The demo program logs its start, and a successful open leaves the message line empty.
    ASSERT_TRUE (arrives ([&] { return demoLog (home).joinIntoString ("\n").endsWith ("Tonstudio 1.0.0 gestartet"); }));
    EXPECT_EQ (list().messageLabel.getText(), "");

    // With its file gone the same button installs again.
    program.deleteFile();
    // With the program file gone, the button installs again, and the 404's message is shown.
    server.reply ("GET", "/api/products/tonstudio/download", ScriptedReply::json (404, R"({"message":"weg"})"));
    clickPrimary (0);
    ASSERT_TRUE (installEnds());
    EXPECT_EQ (list().messageLabel.getText(), "weg");
}

TEST_F (MainComponentFlows, AProgramThatDoesNotStartIsReported)
{
    // It exists, so the card offers to open it, but its interpreter does not.
    installedTonstudio ("#!/gibt/es/nicht\n");
    startSignedIn (tonstudio);

    clickPrimary (0);
    ASSERT_TRUE (arrives ([this] { return list().messageLabel.getText().isNotEmpty(); }));
    expectLine (list().messageLabel, utf8 ("Das Programm ließ sich nicht starten."), errorColour);
    // A failed start leaves the registry as it was, still an array.
    EXPECT_TRUE (storedRegistry().isArray());
}

TEST_F (MainComponentFlows, DestroyingTheComponentStopsItsJobsAndWaitsForThem)
{
    Gate gate;
    server.handle ("GET", "/api/products/tonstudio/download", heldBehind (gate, tonstudioDownload()));
    startSignedIn (tonstudio);

    // The refresh waits at the same gate as the download, so two jobs are in flight when the
    // component is destroyed.
    server.handle ("GET", "/api/products",
                   [&] (const RecordedRequest&)
                   {
                       gate.wait();
                       return ScriptedReply::json (200, tonstudio);
                   });

    clickPrimary (0);
    button (list(), "Neu laden").triggerClick();
    ASSERT_TRUE (arrives (
        [this] {
            return requestsTo ("/api/products/tonstudio/download").size() == 1 &&
                   requestsTo ("/api/products").size() == 2;
        }));

    // The held replies go out while the destruction waits for the jobs.
    const auto before = threadCount();
    // The gate opens 300 ms after destruction begins, while reset is still waiting for the jobs.
    std::thread opener (
        [&gate]
        {
            juce::Thread::sleep (300);
            gate.open();
        });
    main.reset();
    opener.join();

    // Both job threads are gone with the component; the download was cancelled, not kept.
    if (before > 0)
    {
        // Two fewer threads means both job threads have ended. The check is skipped when the count
        // is unknown.
        EXPECT_LE (threadCount(), before - 2);
    }
    EXPECT_FALSE (data.file().getChildFile ("Downloads/tonstudio.zip").exists());

    // Their results reach no component.
    runMessageLoopFor (200);
    EXPECT_FALSE (data.file().getChildFile ("installed.json").exists());
    EXPECT_FALSE (data.file().getChildFile ("Staging/tonstudio").exists());
}

TEST_F (MainComponentFlows, StoppingTheJobsEndsTheirRequestsAtOnceAndReportsWhenEveryJobHasEnded)
{
    // The server holds both answers until the test ends: only the stop can end the two jobs.
    auto gate = std::make_shared<Gate>();
    const auto held = [gate] (const ScriptedReply& reply)
    {
        return [gate, reply] (const RecordedRequest&)
        {
            gate->wait();
            return reply;
        };
    };

    server.handle ("GET", "/api/products/tonstudio/download", held (tonstudioDownload()));
    startSignedIn (tonstudio);
    server.handle ("GET", "/api/products", held (ScriptedReply::json (200, tonstudio)));

    clickPrimary (0);
    button (list(), "Neu laden").triggerClick();
    ASSERT_TRUE (arrives (
        [this] {
            return requestsTo ("/api/products/tonstudio/download").size() == 1 &&
                   requestsTo ("/api/products").size() == 2;
        }));

    bool stopped = false;
    // The callback runs once every job has ended.
    main->stopJobs ([&stopped] { stopped = true; });

    // Wine's WinINet lets a request whose handle was closed wait for the held answer all the same.
    if (! runningUnderWine())
    {
        EXPECT_TRUE (runMessageLoopUntil ([&stopped] { return stopped; }, 2000));
    }

    gate->open();
    // Once the gate opens, the callback must arrive on every platform.
    ASSERT_TRUE (arrives ([&stopped] { return stopped; }));

    EXPECT_FALSE (card (0).busy);
    // A stopped install shows "Abgebrochen." as an error and leaves no archive, staging folder or
    // registry.
    expectLine (list().messageLabel, "Abgebrochen.", errorColour);
    EXPECT_FALSE (data.file().getChildFile ("Downloads/tonstudio.zip").exists());
    EXPECT_FALSE (data.file().getChildFile ("Staging/tonstudio").exists());
    EXPECT_FALSE (data.file().getChildFile ("installed.json").exists());
}

TEST_F (MainComponentFlows, StoppingWithoutRunningJobsReportsAtOnce)
{
    startSignedIn (tonstudio);

    bool stopped = false;
    main->stopJobs ([&stopped] { stopped = true; });
    // With no job running, the callback runs at once, inside stopJobs.
    EXPECT_TRUE (stopped);
}
