/*
 * Builds settings pages from cards, rows and controls that take their fonts from the parent and
 * their colours from the current theme. A page first adds a card to its sizer, then puts rows or
 * toggles into the card's own vertical sizer; a choice is a row with a combo box at its end.
 * Descriptions, labels and headings carry a size handler that re-wraps them to the width they
 * really get and asks the page's PageLayout for a relayout, so the wrap widths used at creation
 * are only starting values.
 */
#include "ui/controls/SettingsUi.h"

#include "appearance/InterfaceScale.h"
#include "ui/appearance/FluentIcons.h"
#include "ui/appearance/InterfaceFont.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/controls/FluentComboBox.h"
#include "ui/controls/FluentSettingsCard.h"
#include "ui/controls/FluentTextCtrl.h"
#include "ui/controls/FluentToggle.h"
#include "ui/controls/FluentToolTip.h"
#include "ui/controls/SettingsPageLayout.h"

#include <algorithm>
#include <wx/button.h>
#include <wx/math.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/valnum.h>

namespace SettingsUi
{
namespace
{
// Re-wraps a description to its new width (see CreateDescription).
class DescriptionWrapper
{
public:
    DescriptionWrapper(wxStaticText* label, wxWindow* page, const wxString& text, bool fitRowHeight)
        : m_label(label), m_page(page), m_text(text), m_fitRowHeight(fitRowHeight)
    {
    }

    // Bind keeps its own copy of this object, so m_lastWidth lasts from one size event to the
    // next. The relayout requested at the end may send another size event; at an unchanged width
    // it stops at the early return, which keeps the two from triggering each other endlessly.
    void operator()(wxSizeEvent& event)
    {
        event.Skip();
        const int width = event.GetSize().x;
        if (width <= 0 || width == m_lastWidth)
            return;
        m_lastWidth = width;
        // Wrap writes line breaks into the label, so the unbroken text goes back in first.
        // Otherwise the old breaks would remain when the label grows wider.
        m_label->SetLabelText(m_text);
        m_label->Wrap(width);
        if (m_fitRowHeight)
        {
            // Two breaks make three lines; at a character height of 15 the label gets a minimum
            // height of 45. The minimum width of 1 lets the sizer make it narrower than its text.
            const int lines = static_cast<int>(m_label->GetLabel().Freq('\n')) + 1;
            const int height = lines * m_label->GetCharHeight();
            m_label->SetMinSize(wxSize(1, height));
            wxWindow* row = m_label->GetParent();
            // One line of the row's font stands for the label above the description. The 28 is the
            // sum of AddRow's borders: 12 above, 12 below and 4 between the two texts. With 45
            // pixels of description, a 17 pixel line and no scaling the row gets 45 + 17 + 28 =
            // 90.
            row->SetMinSize(wxSize(-1, height + row->GetCharHeight() + FromScaledDIP(row, 28)));
        }
        PageLayout::For(m_page)->RequestLayout();
    }

private:
    wxStaticText* m_label;
    wxWindow* m_page;
    wxString m_text;
    bool m_fitRowHeight;
    // 0 means not wrapped by a size event yet; widths of 0 and below are refused, so the first
    // real width is never taken for a repeat.
    int m_lastWidth = 0;
};

wxFont ScaledFont(const wxFont& font, double factor)
{
    wxFont scaled = font;
    // The fractional size keeps small factors visible: 9 points times 1.1 stays 9.9.
    scaled.SetFractionalPointSize(font.GetFractionalPointSize() * factor);
    return scaled;
}
} // namespace

int FromScaledDIP(const wxWindow* window, int dip)
{
    // The leading :: reaches the global function, which takes its arguments in the other order and
    // is hidden here by this one.
    return ::FromScaledDIP(dip, window);
}

wxStaticText* CreateDescription(wxWindow* parent, wxWindow* page, const wxString& text, bool secondary,
                                bool fitRowHeight)
{
    auto* label = new wxStaticText(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                   wxST_NO_AUTORESIZE, "staticText");
    // SetLabelText escapes ampersands, so they show as typed and do not become mnemonics.
    label->SetLabelText(text);
    label->SetFont(parent->GetFont());
    const ThemeColours& colours = GetThemeColours();
    label->SetForegroundColour(secondary ? colours.SecondaryText : colours.Text);
    // Gives the sizers a bounded best size before the first size event arrives.
    label->Wrap(FromScaledDIP(parent, 300));
    label->Bind(wxEVT_SIZE, DescriptionWrapper(label, page, text, fitRowHeight));
    return label;
}

// The parent also acts as the page that the heading asks for relayouts. An empty title leaves the
// card's sizer empty, and AddRow and AddToggle react to that with a top gap.
FluentSettingsCard* AddCard(wxWindow* parent, wxSizer* sizer, const wxString& title, int proportion)
{
    auto* card = new FluentSettingsCard(parent);
    card->SetFont(parent->GetFont());
    auto* cardSizer = new wxBoxSizer(wxVERTICAL);
    card->SetSizer(cardSizer);
    sizer->Add(card, proportion, wxEXPAND | wxALL, parent->FromDIP(4));
    if (!title.empty())
    {
        wxStaticText* heading = CreateDescription(card, parent, title, false, false);
        heading->SetFont(ScaledFont(card->GetFont(), 1.1));
        cardSizer->Add(heading, 0, wxEXPAND | wxALL, FromScaledDIP(parent, 16));
    }
    return card;
}

SettingRow AddRow(FluentSettingsCard* card, wxWindow* page, const wxString& label,
                  const wxString& description)
{
    wxSizer* cardSizer = card->GetSizer();
    // A heading brings its own 16 DIP border; without one, the first row gets 8 DIP of space above
    // it.
    if (cardSizer->GetItemCount() == 0)
        cardSizer->AddSpacer(FromScaledDIP(card, 8));

    auto* row =
        new wxPanel(card, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    row->SetFont(card->GetFont());
    row->SetBackgroundColour(card->GetBackgroundColour());
    auto* rowSizer = new wxBoxSizer(wxHORIZONTAL);
    row->SetSizer(rowSizer);
    auto* text = new wxBoxSizer(wxVERTICAL);
    // The label has to be created before any other text of the row, because EnableRow takes the
    // first wxStaticText child for it.
    text->Add(CreateDescription(row, page, label, false, false), 0, wxEXPAND, 0);
    const bool hasDescription = !description.empty();
    if (hasDescription)
    {
        wxStaticText* detail = CreateDescription(row, page, description, true, true);
        detail->SetFont(ScaledFont(row->GetFont(), 0.9));
        detail->Wrap(FromScaledDIP(card, 180));
        // A width of 1 keeps a long description from forcing the row wide; -1 leaves the height to
        // the best size.
        detail->SetMinSize(wxSize(1, -1));
        text->Add(detail, 0, wxEXPAND | wxTOP, FromScaledDIP(card, 4));
    }
    rowSizer->Add(text, 1,
                  hasDescription ? wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxRIGHT
                                 : wxALIGN_CENTER_VERTICAL | wxRIGHT,
                  FromScaledDIP(card, 12));
    // With a description 44 is only a start, since DescriptionWrapper raises it. Without one the
    // label counts: unscaled, a 17 pixel label gives max(12 + 17, 44) = 44, and two lines of 17
    // give 46.
    const int minHeight =
        hasDescription ? FromScaledDIP(card, 44)
                       : std::max(FromScaledDIP(card, 12) + text->CalcMin().y, FromScaledDIP(card, 44));
    row->SetMinSize(wxSize(-1, minHeight));
    cardSizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT, FromScaledDIP(card, 16));
    card->RegisterRow(row);
    cardSizer->AddSpacer(1);
    return {row, rowSizer};
}

FluentComboBox* AddChoice(FluentSettingsCard* card, wxWindow* page, const wxString& label,
                          const wxArrayString& choices, const wxString& name, const wxString& description)
{
    const SettingRow row = AddRow(card, page, label, description);
    auto* combo = new FluentComboBox(row.panel, wxID_ANY, choices);
    const ThemeColours& colours = GetThemeColours();
    combo->ApplyStyle(row.panel->GetFont(), colours.ControlBackground, colours.Text);
    combo->SetName(name);
    combo->SetAccessibleName(label);
    // The text column takes the spare width, so the combo box stays at this width at the right
    // edge.
    combo->SetMinSize(wxSize(std::max(combo->GetBestSize().x, FromScaledDIP(card, 155)), -1));
    row.sizer->Add(combo, 0, wxALIGN_CENTER_VERTICAL, 0);
    return combo;
}

// Covers the direct children only. Texts after the first, such as the description, are enabled or
// disabled but not recoloured.
void EnableRow(wxWindow* rowPanel, bool enable)
{
    if (!rowPanel)
        return;
    // Each control itself, so that the flat ones restyle; the first text of a
    // row is its label (see AddRow).
    bool labelDone = false;
    for (wxWindow* child : rowPanel->GetChildren())
    {
        child->Enable(enable);
        auto* label = dynamic_cast<wxStaticText*>(child);
        if (label && !labelDone)
        {
            const ThemeColours& colours = GetThemeColours();
            label->SetForegroundColour(enable ? colours.Text : DisabledTextColour(colours));
            label->Refresh();
            labelDone = true;
        }
    }
}

// The toggle sits in the card without a row panel and is itself registered as the row.
FluentToggle* AddToggle(FluentSettingsCard* card, int id, const wxString& label, const wxString& name,
                        const wxString& tooltip)
{
    wxSizer* cardSizer = card->GetSizer();
    if (cardSizer->GetItemCount() == 0)
        cardSizer->AddSpacer(FromScaledDIP(card, 8));
    auto* toggle = new FluentToggle(card, id, label);
    toggle->SetFont(card->GetFont());
    if (!name.empty())
        toggle->SetName(name);
    if (!tooltip.empty())
        SetFluentToolTip(toggle, tooltip);
    cardSizer->Add(toggle, 0, wxEXPAND | wxLEFT | wxRIGHT, FromScaledDIP(card, 16));
    card->RegisterRow(toggle);
    cardSizer->AddSpacer(1);
    return toggle;
}

FluentTextCtrl* CreateTextField(wxWindow* parent, int id, const wxString& accessibleName,
                                const wxString& name, long style)
{
    auto* field = new FluentTextCtrl(parent, id, wxString(), style);
    const ThemeColours& colours = GetThemeColours();
    field->ApplyStyle(parent->GetFont(), colours.ControlBackground, colours.Text);
    // The accessible name goes to the inner text control, while the optional name belongs to the
    // outer field.
    field->GetTextCtrl()->SetName(accessibleName);
    if (!name.empty())
        field->SetName(name);
    return field;
}

FluentTextCtrl* CreateNumberField(wxWindow* parent, int id, const wxString& accessibleName,
                                  unsigned long maximum, const wxString& name)
{
    FluentTextCtrl* field = CreateTextField(parent, id, accessibleName, name, wxTE_CENTER);
    field->SetMinSize(wxSize(FromScaledDIP(parent, 72), -1));
    // Without a variable to fill, the validator only restricts the input, and callers read the
    // value from the control. SetValidator stores a clone, so this local one may go out of scope.
    wxIntegerValidator<unsigned long> validator(nullptr, wxNUM_VAL_ZERO_AS_BLANK);
    validator.SetRange(1, maximum);
    field->GetTextCtrl()->SetValidator(validator);
    return field;
}

wxButton* CreateIconButton(wxWindow* parent, int id, const wxString& label, FluentIconId icon)
{
    auto* button = new wxButton(parent, id, label);
    const int s = wxRound(16 * GetInterfaceFontScale());
    button->SetBitmap(FluentIcons::GetSecondary(icon, wxSize(s, s)), wxLEFT);
    button->SetBitmapMargins(FromScaledDIP(button, 6), 0);
    // Measured after the bitmap and its margins are set, so that the best height includes them.
    button->SetMinSize(wxSize(-1, std::max(button->GetBestSize().y, FromScaledDIP(button, 32))));
    return button;
}
} // namespace SettingsUi
