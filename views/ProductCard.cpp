// The program card nested in the program list, and the monogram on its icon tile.

#include "Fonts.h"
#include "ProductsView.h"
#include "Theme.h"

namespace center
{
// Tokens are split on single spaces, so doubled spaces give empty words, which the loop skips.
// Examples: "Max" gives "MAX" whole, "Studio" gives "ST", and "Audio Tools" gives "AT".
juce::String initialsOf (const juce::String& name)
{
    const auto words = juce::StringArray::fromTokens (name, " ", "");

    if (words.isEmpty())
        return {};

    // A first word of three letters or fewer wins over any later words: "Big Room Pro" shows
    // "BIG".
    if (words[0].length() <= 3)
        return words[0].toUpperCase();

    if (words.size() == 1)
        return words[0].substring (0, 2).toUpperCase();

    juce::String initials;

    // One letter is taken from each word until two are collected; any further words are ignored.
    for (const auto& word : words)
    {
        if (initials.length() >= 2)
            break;

        if (word.isNotEmpty())
            initials += word.substring (0, 1).toUpperCase();
    }

    return initials;
}

ProductsView::Card::Card (ProductsView& ownerView)
    : owner (ownerView)
{
    theme::markPrimary (primaryButton);
    primaryButton.onClick = [this]
    {
        // A copy: the callback may refill or delete this card before it is done with the id.
        const auto id = product.id;

        if (owner.onPrimary)
            owner.onPrimary (id);
    };

    addAndMakeVisible (primaryButton);
    // Added hidden; showState in the list shows it while the card is busy.
    addChildComponent (progressBar);

    // Only the keyboard moves the focus to the button (see the list's constructor).
    setMouseClickGrabsKeyboardFocus (false);
    primaryButton.setMouseClickGrabsKeyboardFocus (false);
}

void ProductsView::Card::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();

    // The half-pixel inset keeps the 1 px outline crisp, and jmax keeps the size non-negative on a
    // card with no size yet.
    const juce::Rectangle<float> panel (0.5f, 0.5f, (float) juce::jmax (0, width - 1),
                                        (float) juce::jmax (0, height - 1));
    g.setColour (theme::surface);
    g.fillRoundedRectangle (panel, 10.0f);
    g.setColour (theme::hairline);
    g.drawRoundedRectangle (panel, 10.0f, 1.0f);

    const juce::Rectangle<float> tile (18.0f, 18.0f, 64.0f, 64.0f);
    // The gradient runs from the tile's top-left corner (18, 18) to its bottom-right corner (82,
    // 82).
    g.setGradientFill (
        juce::ColourGradient (theme::accent, 18.0f, 18.0f, theme::accent.darker (0.6f), 82.0f, 82.0f, false));
    g.fillRoundedRectangle (tile, 14.0f);

    g.setColour (theme::onAccent);
    g.setFont (makeFont (24.0f, true));
    g.drawText (initialsOf (product.name), tile, juce::Justification::centred, false);

    // Text starts at x 100, just right of the tile (18 + 64 + 18), and leaves 200 px on the right
    // for the button column.
    const auto textWidth = juce::jmax (0, width - 300);
    // 16 px are kept free above and below. nextRow clips each row to what remains, so rows past
    // the budget get zero height. A 118 px card has a budget of 86 = 24 + 20 + 6 + 18 + 18, and a
    // 150 px card adds exactly the 32 px what's-new row.
    auto budget = juce::jmax (0, height - 32);
    auto y = 16;

    const auto nextRow = [&] (int rowHeight)
    {
        const juce::Rectangle<int> row (100, y, textWidth, juce::jmin (rowHeight, budget));
        y += row.getHeight();
        budget -= row.getHeight();
        return row;
    };

    const auto drawRow = [&] (const juce::String& text, const juce::Font& font, juce::Colour colour, int rowHeight)
    {
        g.setColour (colour);
        g.setFont (font);
        g.drawText (text, nextRow (rowHeight), juce::Justification::centredLeft, true);
    };

    const auto versionFont = makeFont (12.5f, false);

    drawRow (product.name, makeFont (18.0f, true), theme::text, 24);
    drawRow (product.description, makeFont (13.0f, false), theme::mutedText, 20);
    // Only a 6 px gap between the description and the status rows; nothing is drawn in it.
    nextRow (6);
    drawRow (model.statusLine, makeFont (13.0f, true), theme::info, 18);
    drawRow (model.versionLine, versionFont, theme::mutedText, 18);

    if (model.whatsNew.isNotEmpty())
    {
        g.setColour (theme::text.withAlpha ((juce::uint8) 0xcc));
        g.setFont (versionFont);
        // Wraps into at most two lines within the 32 px row, shrinking or cutting the text if it
        // still does not fit.
        g.drawFittedText ("Was ist neu: " + model.whatsNew, nextRow (32), juce::Justification::topLeft, 2);
    }
}

void ProductsView::Card::focusOfChildComponentChanged (FocusChangeType)
{
    // The call also comes when the focus leaves. This check acts only while the card or its button
    // holds it.
    if (! hasKeyboardFocus (true))
        return;

    // With the margin that the list keeps above and below its cards.
    auto& list = owner.viewport;
    const auto top = getY() - 4;
    const auto bottom = getBottom() + 8;
    auto y = list.getViewPositionY();

    // Scrolls up to show the top, or down just enough to show the bottom. Example: view at 0, 300
    // high, card from 380 to 498 gives top 376, bottom 506, so y = min(376, 206) = 206. For a card
    // taller than the view, jmin keeps its top in sight.
    if (top < y)
        y = top;
    else if (bottom > y + list.getViewHeight())
        y = juce::jmin (top, bottom - list.getViewHeight());

    list.setViewPosition (list.getViewPositionX(), y);
}

void ProductsView::Card::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();

    // The button column is 190 px wide, or the whole card if narrower. At width 800: x0 = 626 and
    // cw = 158, so the 158 px bar starts at 626, flush with the button.
    const auto columnWidth = juce::jmin (width, 190);
    const auto x0 = width - columnWidth + 16;
    const auto cw = juce::jmax (0, columnWidth - 32);

    // Button height is 38 px, less on a card under 74 px high; it is never negative.
    primaryButton.setBounds (x0, 18, cw, juce::jmin (38, juce::jmax (0, height - 36)));
    progressBar.setBounds (x0 + (cw - 158) / 2, (juce::jmax (0, height) - 22) / 2, 158, 22);
}
} // namespace center
