#include "ProductsView.h"

#include "Fonts.h"
#include "Keyboard.h"
#include "Theme.h"

namespace center
{
namespace
{
    void showState (ProductsView::Card& card)
    {
        const auto shown = ! card.busy && card.model.action != CardAction::none;

        // The focus of a button that goes would pass on to another card's button, where the next
        // press of Return or Space would start another program's install; the list keeps it.
        if (! shown && card.primaryButton.hasKeyboardFocus (false))
            card.owner.grabKeyboardFocus();

        card.primaryButton.setVisible (shown);
        card.progressBar.setVisible (card.busy);
        card.progressBar.setTextToDisplay (card.progressText);
    }
} // namespace

ProductsView::ProductsView()
{
    titleLabel.setText ("Meine Programme", juce::dontSendNotification);
    titleLabel.setFont (makeFont (22.0f, true));

    accountLabel.setColour (juce::Label::textColourId, theme::mutedText);
    accountLabel.setJustificationType (juce::Justification::centredRight);

    messageLabel.setJustificationType (juce::Justification::centredLeft);

    emptyLabel.setText ("Hier erscheinen deine Programme.", juce::dontSendNotification);
    emptyLabel.setColour (juce::Label::textColourId, theme::mutedText);
    emptyLabel.setJustificationType (juce::Justification::centred);

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (accountLabel);
    addAndMakeVisible (messageLabel);
    addAndMakeVisible (emptyLabel);

    reloadButton.onClick = [this]
    {
        if (onReload)
            onReload();
    };
    signOutButton.onClick = [this]
    {
        if (onSignOut)
            onSignOut();
    };

    addAndMakeVisible (reloadButton);
    addAndMakeVisible (signOutButton);

    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);

    // Last, so that the list lies in front of the empty text.
    addAndMakeVisible (viewport);

    // Tab goes from the header's buttons straight to the cards' buttons. The focus goes where
    // the keyboard sends it: a click in the list would otherwise hand it to a button that
    // nobody clicked, and a click on a button leaves it where it was.
    viewport.setWantsKeyboardFocus (false);

    for (auto* part :
         std::initializer_list<juce::Component*> { this, &reloadButton, &signOutButton, &viewport, &content })
        part->setMouseClickGrabsKeyboardFocus (false);

    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
}

void ProductsView::setItems (std::vector<CardEntry> items)
{
    while ((size_t) cards.size() > items.size())
    {
        // As for a button that a busy card hides.
        if (cards.getLast()->hasKeyboardFocus (true))
            grabKeyboardFocus();

        cards.removeLast();
    }

    while ((size_t) cards.size() < items.size())
        content.addAndMakeVisible (cards.add (std::make_unique<Card> (*this)));

    for (size_t i = 0; i < items.size(); ++i)
    {
        auto& card = *cards.getUnchecked ((int) i);
        auto& item = items[i];

        card.product = std::move (item.product);
        card.model = std::move (item.model);
        card.busy = item.busy;
        card.progress = item.progress;
        card.progressText = std::move (item.progressText);
        card.barValue = card.progress;
        card.primaryButton.setButtonText (card.model.buttonLabel);
        showState (card);
        card.repaint();
        card.resized();
    }

    emptyLabel.setVisible (items.empty());
    layoutCards();
}

void ProductsView::setCardBusy (const juce::String& productId, bool busy, double progress, const juce::String& text)
{
    for (auto* card : cards)
    {
        if (card->product.id != productId)
            continue;

        card->progress = progress;
        card->busy = busy;
        card->progressText = text;
        card->barValue = progress;
        showState (*card);
    }
}

void ProductsView::showMessage (const juce::String& text, bool isError)
{
    theme::showMessage (messageLabel, text, isError);
}

void ProductsView::setAccount (const juce::String& email)
{
    accountLabel.setText (email, juce::dontSendNotification);
}

void ProductsView::layoutCards()
{
    const auto width = juce::jmax (300, viewport.getMaximumVisibleWidth());
    auto y = 4;
    auto total = 0;

    for (auto* card : cards)
    {
        const auto height = card->model.whatsNew.isNotEmpty() ? 150 : 118;
        card->setBounds (8, y, width - 16, height);
        y += height + 12;
        total += height + 12;
    }

    content.setSize (width, juce::jmax (1, total));

    // The new height can show or hide the scroll bar, which changes the width the cards may take;
    // the height does not depend on the width, so one more pass settles it.
    if (juce::jmax (300, viewport.getMaximumVisibleWidth()) != width)
        layoutCards();
}

void ProductsView::paint (juce::Graphics& g)
{
    g.fillAll (theme::background);

    g.setColour (theme::hairline);
    g.fillRect (0, 64, getWidth(), 1);
}

bool ProductsView::keyPressed (const juce::KeyPress& key)
{
    return pressFocusedButton (*this, key);
}

std::unique_ptr<juce::ComponentTraverser> ProductsView::createKeyboardFocusTraverser()
{
    return std::make_unique<ViewFocusTraverser> (*this);
}

void ProductsView::resized()
{
    auto area = getLocalBounds();

    auto row = area.removeFromTop (64).reduced (24, 14);
    signOutButton.setBounds (row.removeFromRight (100));
    row.removeFromRight (8);
    reloadButton.setBounds (row.removeFromRight (100));
    row.removeFromRight (150);
    accountLabel.setBounds (row.removeFromRight (260));
    titleLabel.setBounds (row);

    messageLabel.setBounds (area.removeFromBottom (36).reduced (24, 6));

    viewport.setBounds (area.reduced (16, 12));
    emptyLabel.setBounds (viewport.getBounds());

    layoutCards();
}
} // namespace center
