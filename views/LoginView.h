// The sign-in form: e-mail and password, a switch to creating an account, the
// forgot-password link and one message line. It checks the input and hands it on.

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace center
{
class LoginView : public juce::Component
{
public:
    LoginView();

    std::function<void (const juce::String& email, const juce::String& password)> onSignIn;
    std::function<void (const juce::String& email, const juce::String& password)> onCreateAccount;
    std::function<void (const juce::String& email)> onForgotPassword;

private:
    juce::Label titleLabel;
    juce::Label subtitleLabel;

public:
    /** Errors, progress and results; the owner writes into it directly as well. */
    juce::Label messageLabel;

private:
    juce::TextEditor emailEditor;
    juce::TextEditor passwordEditor;
    juce::TextEditor repeatEditor;
    juce::TextButton submitButton;
    juce::TextButton modeButton;
    juce::TextButton forgotButton;
    bool createMode = false;
    bool busy = false;

public:
    /** Checks the fields and calls onSignIn or onCreateAccount; ignored while busy. */
    void submit();

    /** Disables the inputs while a request runs and says what is under way. */
    void setBusy (bool isBusy);

    void showMessage (const juce::String& text, bool isError);

    /** Fills the e-mail field and, while the view is on screen, puts the caret where typing
        goes next: into the password after an address, into the e-mail field otherwise. */
    void setEmail (const juce::String& email);

    void setCreateMode (bool on);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The view takes the keyboard focus when its window gets it, or when the control that had
        it goes; it hands it on to the field that typing goes to. */
    void focusGained (FocusChangeType cause) override;
    bool keyPressed (const juce::KeyPress& key) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

private:
    void forgotPassword();
    juce::TextEditor& fieldToType();
    /** The centred card, taller in create-account mode; it may stick out of a small view. */
    juce::Rectangle<int> cardBounds() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoginView)
};
} // namespace center
