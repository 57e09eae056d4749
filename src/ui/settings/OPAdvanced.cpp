/*
 * Builds the options page out of cards and carries its values between the controls and the
 * configuration. The constructor creates the panel, then CreateControls fills it and ends with
 * Load, so the page opens with the stored settings. Save goes the other way: it collects the
 * controls' values, stores them and then has the host apply them. The toggles are tied to their
 * settings by index alone, which Load and Save both rely on.
 */
#include "ui/settings/OPAdvanced.h"

#include "ui/controls/FluentSettingsCard.h"
#include "ui/controls/FluentTextCtrl.h"
#include "ui/controls/FluentToggle.h"
#include "ui/controls/SettingsUi.h"
#include "ui/settings/OptionsHost.h"
#include "ui/settings/OptionsPageSupport.h"

#include <wx/config.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace
{
// The order must match the toggles table in CreateControls: index 3 is confirmationNewNote here
// and the "Ask for a name" toggle there. Nothing checks this, and a swapped pair would store each
// value under the other's setting. A further flag needs an entry in both tables and a higher count
// in the loops.
bool Options::AdvancedSettings::*const kFlags[] = {
    &Options::AdvancedSettings::fillNewFromClipboard, &Options::AdvancedSettings::allowTabInTextEditor,
    &Options::AdvancedSettings::hideFindDialogAfterFirstFind, &Options::AdvancedSettings::confirmationNewNote,
    &Options::AdvancedSettings::confirmationExit};
} // namespace

COPAdvanced::COPAdvanced(OptionsHost& host, wxWindow* parent, wxWindowID id, const wxPoint& pos,
                         const wxSize& size, long style)
    : m_host(host)
{
    // The controls need the panel as their parent, so they are made only once it exists.
    if (OptionsPage::CreatePanel(this, parent, id, pos, size, style))
        CreateControls();
}

void COPAdvanced::AddDescription(FluentSettingsCard* card, const wxString& text)
{
    card->GetSizer()->Add(SettingsUi::CreateDescription(card, this, text, true), 0, wxEXPAND | wxALL,
                          SettingsUi::FromScaledDIP(this, 16));
}

void COPAdvanced::CreateControls()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);
    const int b = SettingsUi::FromScaledDIP(this, 16);
    const int spacer = SettingsUi::FromScaledDIP(this, 8);

    FluentSettingsCard* card = SettingsUi::AddCard(this, sizer, _("Default name for new notes"));
    FluentTextCtrl* name =
        SettingsUi::CreateTextField(card, wxID_ANY, _("Default name for new notes"), "NewNoteName");
    // The inner text control is kept, since Load and Save work on it and not on the field around
    // it.
    m_name = name->GetTextCtrl();
    card->GetSizer()->Add(name, 0, wxEXPAND | wxLEFT | wxRIGHT, b);
    const wxString macroHelp =
        // xgettext:no-c-format
        _("Use %ExTime(#c)% to insert the current date and time, or %ExTime(#x)% for the date only.");
    AddDescription(card, macroHelp);

    const struct
    {
        wxString label, name, tooltip;
    } toggles[] = {
        {_("Fill new notes with clipboard text"), "FillNewFromClipboard",
         _("Clear this option to create empty notes.")},
        {_("Use the Tab key to insert a tab character"), "AllowTabInTextEditor",
         _("When enabled, Tab inserts a tab character. Use Shift+Tab to move between the editor and the "
           "notes "
           "tree.\nOtherwise, use Tab to move between controls and Ctrl+I to insert a tab character.")},
        {_("Hide find window after a match is located"), "HideFindDialogAfterFirstFind", wxString()},
        {_("Ask for a name when creating a note"), "ConfirmationNewNote", wxString()},
        {_("Confirm before exiting"), "ConfirmationExit", wxString()}};
    for (int i = 0; i < 5; ++i)
    {
        // Toggles 0 to 2 go on the "Note" card, 3 and 4 on "Confirmations". The spacer at 3 closes
        // the "Note" card before card moves on; the last card gets its spacer after the loop.
        if (i == 0 || i == 3)
        {
            if (i == 3)
                card->GetSizer()->AddSpacer(spacer);
            card = SettingsUi::AddCard(this, sizer, i == 0 ? _("Note") : _("Confirmations"));
        }
        m_toggles[i] =
            SettingsUi::AddToggle(card, wxID_ANY, toggles[i].label, toggles[i].name, toggles[i].tooltip);
    }
    card->GetSizer()->AddSpacer(spacer);

    card = SettingsUi::AddCard(this, sizer, _("Web search URL for selected text"));
    FluentTextCtrl* search =
        SettingsUi::CreateTextField(card, wxID_ANY, _("Web search URL for selected text"), "SearchString");
    m_search = search->GetTextCtrl();
    card->GetSizer()->Add(search, 0, wxEXPAND | wxLEFT | wxRIGHT, b);
    // The default URL is joined in from its constant, so translations need not repeat it.
    AddDescription(
        card, _("Choose the search engine used to find selected text on the web. The default URL is") + " " +
                  Options::kDefaultSearchString + _(". {SelectedText} is replaced with the selected text."));
    // Load writes to every control made above, so it has to come after the last of them.
    Load();
    Layout();
}

void COPAdvanced::Load()
{
    const Options::AdvancedSettings s = Options::LoadAdvancedSettings(*wxConfigBase::Get());
    for (int i = 0; i < 5; ++i)
        m_toggles[i]->SetValue(s.*kFlags[i]);
    // ChangeValue sends no text event, so filling the fields is not taken for typing.
    m_name->ChangeValue(s.newNoteName);
    m_search->ChangeValue(s.searchString);
}

void COPAdvanced::Save()
{
    // This starts from the struct's defaults, not from the stored settings, so a setting added to
    // the struct must also be filled in here.
    Options::AdvancedSettings s;
    for (int i = 0; i < 5; ++i)
        s.*kFlags[i] = m_toggles[i]->GetValue();
    s.newNoteName = m_name->GetValue();
    s.searchString = m_search->GetValue();
    Options::SaveAdvancedSettings(s, *wxConfigBase::Get());
    // The settings are stored even when the host is not ready; only applying them is skipped.
    if (m_host.IsReady())
        m_host.ApplyAdvancedOptions();
}
