// The signed-in user's list of programs: a header with the account and the reload and
// sign-out buttons, one card per program in a scrolling column, and a status line.

#pragma once

#include "CardModel.h"
#include "server/Product.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace center
{
/** One card's data as the list receives it. A progress below 0 shows the bar without a fill. */
struct CardEntry
{
    Product product;
    CardModel model;
    bool busy = false;
    double progress = -1.0;
    juce::String progressText;
};

class ProductsView : public juce::Component
{
public:
    /** One program: icon tile, texts and the primary button, or a progress bar while busy.
        The list fills its members directly and decides what is visible. */
    class Card : public juce::Component
    {
    public:
        explicit Card (ProductsView& ownerView);
        ~Card() override = default;

        void paint (juce::Graphics& g) override;
        void resized() override;

        /** A card whose button gets the keyboard focus is scrolled into sight. */
        void focusOfChildComponentChanged (FocusChangeType cause) override;

        ProductsView& owner;
        Product product;
        CardModel model;
        bool busy = false;
        double progress = -1.0;
        juce::String progressText;
        double barValue = -1.0;
        juce::TextButton primaryButton;
        juce::ProgressBar progressBar { barValue };

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Card)
    };

    ProductsView();
    ~ProductsView() override = default;

    std::function<void (const juce::String& productId)> onPrimary;
    std::function<void()> onSignOut;
    std::function<void()> onReload;

private:
    juce::Label titleLabel;
    juce::Label accountLabel;

public:
    /** The status line; the owner writes into it directly as well. */
    juce::Label messageLabel;

private:
    juce::TextButton reloadButton { "Neu laden" };
    juce::TextButton signOutButton { "Abmelden" };
    juce::Viewport viewport;
    juce::Component content;
    juce::OwnedArray<Card> cards;
    juce::Label emptyLabel;

public:
    /** Reuses the cards by position: only a change in length creates or deletes any. */
    void setItems (std::vector<CardEntry> items);

    /** Updates every card of the product; an id without a card changes nothing. */
    void setCardBusy (const juce::String& productId, bool busy, double progress, const juce::String& text);

    void showMessage (const juce::String& text, bool isError);
    void setAccount (const juce::String& email);

    /** Stacks the cards in the scrolled content and sizes it. */
    void layoutCards();

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The view holds the keyboard focus while none of its buttons has it; Tab enters them. */
    bool keyPressed (const juce::KeyPress& key) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductsView)
};

/** The monogram on a card's icon tile: at most two letters, or a short first word whole. */
juce::String initialsOf (const juce::String& name);
} // namespace center
