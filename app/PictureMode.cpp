/*
 * Builds demo catalogue entries, lays each view out at 900×640 under one shared look-and-feel, and
 * passes it to saveSnapshot for a PNG. renderPictures keeps the look-and-feel and the product list
 * in a shared holder that a delayed callback captures. That callback takes the third picture,
 * destroys the list, and only then clears the default look-and-feel before calling done.
 */
#include "PictureMode.h"

#include "views/CardModel.h"
#include "views/LoginView.h"
#include "views/ProductsView.h"
#include "views/Theme.h"

namespace center
{
namespace
{
    const juce::String demoEmail ("mara.keller@example.org");

    // Produces an idle card: busy is false and progress starts at -1.0 rather than at a fraction,
    // until setCardBusy changes it.
    CardEntry demoEntry (const juce::String& id, const juce::String& name, const juce::String& description,
                         const Release& release, const CardModel& model)
    {
        CardEntry entry;
        entry.product.id = id;
        entry.product.name = name;
        entry.product.description = description;
        entry.product.latest = release;
        entry.model = model;
        entry.busy = false;
        entry.progress = -1.0;
        return entry;
    }

    // The order matters: renderPictures marks entries.front() busy, so the update card with its
    // notes comes first. The install card's release has no notes and no whatsNew text.
    std::vector<CardEntry> demoEntries()
    {
        Release newer;
        newer.version = "0.9.6";
        newer.notes =
            juce::String (juce::CharPointer_UTF8 ("Schnellerer Export und ein neuer Hall für Gesangsspuren."));
        newer.size = 48'234'496;

        CardModel update;
        update.action = CardAction::update;
        update.buttonLabel = "Aktualisieren";
        update.versionLine = juce::String (juce::CharPointer_UTF8 ("Installiert: 0.9.5 · Neu: 0.9.6"));
        update.whatsNew = newer.notes;

        Release first;
        first.version = "1.0.0";
        first.size = 21'495'808;

        CardModel install;
        install.action = CardAction::install;
        install.buttonLabel = "Installieren";
        install.versionLine = "Aktuell: 1.0.0";

        std::vector<CardEntry> entries;
        entries.push_back (demoEntry ("tonstudio", "Tonstudio",
                                      juce::String (juce::CharPointer_UTF8 (
                                          "Nimmt Stimmen und Instrumente auf und mischt sie zu fertigen Stücken.")),
                                      newer, update));
        entries.push_back (demoEntry ("notenblatt", "Notenblatt",
                                      "Schreibt Noten am Bildschirm und druckt sie sauber gesetzt aus.", first,
                                      install));
        return entries;
    }
} // namespace

std::optional<juce::String> pictureFolderToken (const juce::String& commandLineParameters)
{
    // The true argument keeps quoted strings whole, so `--bild "/tmp/my pics"` gives the tokens
    // "--bild" and "\"/tmp/my pics\"", and unquoted() then returns /tmp/my pics.
    const auto tokens = juce::StringArray::fromTokens (commandLineParameters, true);
    const auto index = tokens.indexOf ("--bild");

    // A trailing "--bild" with nothing after it counts the same as no "--bild" at all.
    if (index < 0 || index + 1 >= tokens.size())
        return std::nullopt;

    return tokens[index + 1].unquoted();
}

void renderPictures (const juce::File& folder, std::function<void()> done)
{
    // What lives on until the last picture is taken.
    struct Pictures
    {
        // Lives in the shared holder because the default look-and-feel only points at it, and it
        // must outlast every component drawn with it, including the list in the delayed callback.
        theme::LookAndFeel lookAndFeel;
        std::unique_ptr<ProductsView> list;
    };

    auto pictures = std::make_shared<Pictures>();
    juce::LookAndFeel::setDefaultLookAndFeel (&pictures->lookAndFeel);

    // FileOutputStream cannot open a child of a folder that does not exist, so the folder is
    // created before any picture is written.
    folder.createDirectory();

    {
        // Scoped so that the sign-in view is destroyed right after its picture, before the product
        // list exists.
        LoginView login;
        login.setBounds (0, 0, 900, 640);
        login.setEmail (demoEmail);
        saveSnapshot (folder, login, "anmelden.png");
    }

    pictures->list = std::make_unique<ProductsView>();
    auto& list = *pictures->list;
    list.setBounds (0, 0, 900, 640);
    list.setAccount (demoEmail);

    const auto entries = demoEntries();
    list.setItems (entries);
    saveSnapshot (folder, list, "programme.png");

    // The first card's id turns the update card busy at 42 %, with a label that matches the bar.
    list.setCardBusy (entries.front().product.id, true, 0.42,
                      juce::String (juce::CharPointer_UTF8 ("Wird geladen … 42 %")));

    // The bar's timer ticks every 30 ms; by then it has taken the new value.
    juce::Timer::callAfterDelay (200,
                                 [pictures, folder, done]
                                 {
                                     saveSnapshot (folder, *pictures->list, "laden.png");
                                     // The list is released first, so no component still uses the
                                     // look-and-feel when the default is cleared. The holder
                                     // itself goes when the last copy of this lambda is destroyed.
                                     pictures->list.reset();
                                     juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

                                     // done may be empty; the pictures are written either way.
                                     if (done != nullptr)
                                         done();
                                 });
}

void saveSnapshot (const juce::File& folder, juce::Component& component, const juce::String& fileName)
{
    // A scale of 2.0 doubles the pixel size: a 900×640 view becomes an 1800×1280 image.
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 2.0f);

    juce::FileOutputStream stream (folder.getChildFile (fileName), 16384);
    // FileOutputStream opens an existing file at its end. Rewinding and truncating make a second
    // run replace the old PNG instead of appending to it.
    stream.setPosition (0);
    stream.truncate();

    juce::PNGImageFormat().writeImageToStream (image, stream);
}
} // namespace center
