/*
 * Builds the sign-in card: three text fields, three buttons and three labels in a centred card,
 * with a flag that switches between signing in and creating an account. Return in any field and
 * the submit button both run submit, which checks the input and hands it to onSignIn or
 * onCreateAccount. The owner brackets its request with setBusy. setCreateMode rewrites the texts,
 * shows either the repeat field or the forgot link, and lays the card out again. Whenever no field
 * can hold the keyboard focus, the view holds it itself; focusGained, keyPressed and the traverser
 * from Keyboard.h move it on from there.
 */
#include "LoginView.h"

#include "Fonts.h"
#include "Keyboard.h"
#include "Theme.h"
#include "app/Configuration.h"

namespace center
{
namespace
{
    // The card keeps this width at any view size; cardBounds centres it and lets it overhang a
    // narrower view.
    constexpr int cardWidth = 440;
} // namespace

LoginView::LoginView()
{
    titleLabel.setText (applicationName, juce::dontSendNotification);
    titleLabel.setFont (makeFont (26.0f, true));
    titleLabel.setJustificationType (juce::Justification::centred);

    subtitleLabel.setJustificationType (juce::Justification::centred);
    subtitleLabel.setFont (makeFont (14.0f, false));
    // Wrap the sentence rather than squeeze it.
    subtitleLabel.setMinimumHorizontalScale (1.0f);
    subtitleLabel.setColour (juce::Label::textColourId, theme::mutedText);

    messageLabel.setJustificationType (juce::Justification::centred);

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (subtitleLabel);
    addAndMakeVisible (messageLabel);

    emailEditor.setTextToShowWhenEmpty ("E-Mail", theme::mutedText);
    passwordEditor.setTextToShowWhenEmpty ("Passwort", theme::mutedText);
    repeatEditor.setTextToShowWhenEmpty ("Passwort wiederholen", theme::mutedText);

    // Both password fields mask their characters with the same glyph, so the two entries look
    // alike while typed.
    passwordEditor.setPasswordCharacter ((juce::juce_wchar) 0x2022);
    repeatEditor.setPasswordCharacter ((juce::juce_wchar) 0x2022);

    for (auto* editor : { &emailEditor, &passwordEditor, &repeatEditor })
    {
        editor->setFont (makeFont (15.0f, false));
        editor->setIndents (12, 9);
        // Return in any of the three fields submits, exactly like a click on the submit button.
        editor->onReturnKey = [this] { submit(); };
        addAndMakeVisible (*editor);
    }

    theme::markPrimary (submitButton);
    submitButton.onClick = [this] { submit(); };

    modeButton.onClick = [this] { setCreateMode (! createMode); };

    forgotButton.setButtonText ("Passwort vergessen?");
    forgotButton.getProperties().set (theme::linkProperty, true);
    forgotButton.onClick = [this] { forgotPassword(); };

    addAndMakeVisible (submitButton);
    addAndMakeVisible (modeButton);
    addAndMakeVisible (forgotButton);

    // The view holds the keyboard focus while every input is disabled, so that the focus
    // comes back to a field afterwards; Tab goes round the inputs in reading order. A click
    // on a button leaves the focus where it was: only the keyboard puts it on a button.
    for (auto* button : { &submitButton, &modeButton, &forgotButton })
        button->setMouseClickGrabsKeyboardFocus (false);

    // Together with the container type, this lets the view keep the focus itself and confines Tab
    // to its own controls.
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    // Subtitle and button texts are set only by setCreateMode, and it also runs the first layout,
    // so this call must come after the controls are set up.
    setCreateMode (false);
}

void LoginView::submit()
{
    // Fields are disabled while busy, but submit is public and can still be called; this guard
    // stops a second request from starting.
    if (busy)
        return;

    // Trimming means an address of only blanks counts as empty and gets the same message as a
    // missing one.
    const auto email = emailEditor.getText().trim();
    // A password is taken exactly as typed, blanks included.
    const auto password = passwordEditor.getText();

    if (email.isEmpty() || password.isEmpty())
    {
        showMessage ("Bitte E-Mail und Passwort eingeben.", true);
        return;
    }

    if (createMode)
    {
        // In create mode the repeat must match the password character for character, blanks
        // included; on a mismatch no callback runs.
        if (repeatEditor.getText() != password)
        {
            showMessage (juce::String::fromUTF8 ("Die beiden Passwörter sind nicht gleich."), true);
            return;
        }

        // An unset callback makes a valid submit do nothing at all, not even show a message.
        if (onCreateAccount)
            onCreateAccount (email, password);

        return;
    }

    if (onSignIn)
        onSignIn (email, password);
}

void LoginView::forgotPassword()
{
    const auto email = emailEditor.getText().trim();

    if (email.isEmpty())
    {
        showMessage (juce::String::fromUTF8 ("Bitte zuerst deine E-Mail eingeben — dorthin kommt der Link."), true);
        // The focus goes to the empty field so the address can be typed at once, and the request
        // is not sent.
        emailEditor.grabKeyboardFocus();
        return;
    }

    if (onForgotPassword)
        onForgotPassword (email);
}

void LoginView::setBusy (bool isBusy)
{
    busy = isBusy;

    // Disabling a focused input passes the focus up to the view. The labels stay enabled so that
    // the progress text can show.
    for (auto* input : std::initializer_list<juce::Component*> { &submitButton, &modeButton, &forgotButton,
                                                                 &emailEditor, &passwordEditor, &repeatEditor })
        input->setEnabled (! busy);

    // The message is not cleared when busy ends; the owner writes the result. The focus goes back
    // to a field only if the view itself holds it, meaning it was taken from a disabled input and
    // not moved elsewhere meanwhile.
    if (busy)
        showMessage (juce::String::fromUTF8 (createMode ? "Konto wird angelegt …" : "Anmelden …"), false);
    else if (hasKeyboardFocus (false))
        fieldToType().grabKeyboardFocus();
}

void LoginView::showMessage (const juce::String& text, bool isError)
{
    theme::showMessage (messageLabel, text, isError);
}

void LoginView::setEmail (const juce::String& email)
{
    // The text is replaced without sending a change notification.
    emailEditor.setText (email, false);

    if (isShowing())
        fieldToType().grabKeyboardFocus();
}

juce::TextEditor& LoginView::fieldToType()
{
    // An empty address means typing starts there. Otherwise the password field is chosen, even if
    // it already holds text.
    return emailEditor.isEmpty() ? emailEditor : passwordEditor;
}

void LoginView::focusGained (FocusChangeType)
{
    // A field that is disabled does not take it, and the view keeps it.
    fieldToType().grabKeyboardFocus();
}

bool LoginView::keyPressed (const juce::KeyPress& key)
{
    // Only Space on a focused button is handled; every other key returns false and goes on to the
    // parents.
    return pressFocusedButton (*this, key);
}

std::unique_ptr<juce::ComponentTraverser> LoginView::createKeyboardFocusTraverser()
{
    // A fresh traverser is made each time JUCE asks for one. Each holds a reference to this view,
    // so it must not outlive it.
    return std::make_unique<ViewFocusTraverser> (*this);
}

void LoginView::setCreateMode (bool on)
{
    // Set first, because cardBounds and resized both read it.
    createMode = on;

    if (createMode)
    {
        subtitleLabel.setText (
            juce::String::fromUTF8 ("Lege ein Konto an — damit installierst und testest du deine Programme."),
            juce::dontSendNotification);
        submitButton.setButtonText ("Konto anlegen");
        modeButton.setButtonText ("Ich habe schon ein Konto");
    }
    else
    {
        subtitleLabel.setText ("Melde dich an, um deine Programme zu installieren und zu aktualisieren.",
                               juce::dontSendNotification);
        submitButton.setButtonText ("Anmelden");
        modeButton.setButtonText ("Neues Konto anlegen");
    }

    // Hidden controls keep their old bounds; resized positions only the ones the current mode
    // shows.
    repeatEditor.setVisible (createMode);
    forgotButton.setVisible (! createMode);

    // A message from the other mode would no longer fit, so switching clears it.
    messageLabel.setText ({}, juce::dontSendNotification);
    resized();
}

juce::Rectangle<int> LoginView::cardBounds() const
{
    // Create mode adds a 10 px gap and a 40 px field but drops the 30 px forgot row, hence 20 px
    // taller.
    const auto cardHeight = createMode ? 420 : 400;
    // For example, a 1000 × 800 view in create mode gives a card at x (1000 − 440) / 2 = 280 and y
    // (800 − 420) / 2 = 190.
    return { (getWidth() - cardWidth) / 2, (getHeight() - cardHeight) / 2, cardWidth, cardHeight };
}

void LoginView::paint (juce::Graphics& g)
{
    g.fillAll (theme::background);

    const auto card = cardBounds().toFloat();

    g.setColour (theme::surface);
    g.fillRoundedRectangle (card, 12.0f);

    g.setColour (theme::hairline);
    // Inset by half a pixel so the 1 px line falls on pixel centres inside the filled card.
    g.drawRoundedRectangle (card.reduced (0.5f), 12.0f, 1.0f);
}

void LoginView::resized()
{
    // Rows are cut from the top in order. Each removeFromTop shrinks content, so the message line
    // gets whatever height is left.
    auto content = cardBounds().reduced (32, 28);

    titleLabel.setBounds (content.removeFromTop (38));
    subtitleLabel.setBounds (content.removeFromTop (44));
    content.removeFromTop (12);
    emailEditor.setBounds (content.removeFromTop (40));
    content.removeFromTop (10);
    passwordEditor.setBounds (content.removeFromTop (40));

    if (createMode)
    {
        content.removeFromTop (10);
        repeatEditor.setBounds (content.removeFromTop (40));
    }

    content.removeFromTop (16);
    submitButton.setBounds (content.removeFromTop (42));
    content.removeFromTop (8);
    // A full 32 px row is taken, but the button inside it is only 220 wide and centred.
    modeButton.setBounds (content.removeFromTop (32).withSizeKeepingCentre (220, 32));

    if (! createMode)
        forgotButton.setBounds (content.removeFromTop (30).withSizeKeepingCentre (220, 28));

    messageLabel.setBounds (content.removeFromTop (36));
}
} // namespace center
