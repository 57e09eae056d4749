/*
 * Connects five toggles and a language list with the configuration, the running main window and
 * the system's login entry. Load fills the controls, preferring the host's live value where there
 * is one. Save first calls ApplyTrayAndStartupOptions for the settings that take effect at once,
 * then reloads the stored settings, adds the remaining toggles and writes them. The language is
 * saved last, and only if it changed.
 */
#include "ui/settings/OPGeneral.h"

#include "app/AppContext.h"
#include "app/LocalizationHelper.h"
#include "common/begutils.h"
#include "settings/OptionsConfig.h"
#include "ui/controls/FluentComboBox.h"
#include "ui/controls/FluentSettingsCard.h"
#include "ui/controls/FluentToggle.h"
#include "ui/controls/SettingsUi.h"
#include "ui/settings/OptionsHost.h"
#include "ui/settings/OptionsPageSupport.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace
{
// Indexes into m_toggles. The order must match the table in CreateControls, or Load and Save would
// use the wrong switch.
enum
{
    kTrayIcon,
    kMinimizeOnRun,
    kMinimizeOnClose,
    kRunAtLogin,
    kCheckForUpdates
};
} // namespace

COPGeneral::COPGeneral(OptionsHost& host, wxWindow* parent, wxWindowID id, const wxPoint& pos,
                       const wxSize& size, long style)
    : m_host(host)
{
    if (OptionsPage::CreatePanel(this, parent, id, pos, size, style))
        CreateControls();
}

// Checking, loading and changing the login entry all use this one result, so they compare and
// write the same command. A portable copy adds --portable, so that it also starts as portable at
// login.
Options::AutoRunEntry COPGeneral::GetRunOnStartupEntry()
{
    const AppContext& context = GetAppContext();
    wxArrayString arguments;
    if (context.portable)
        arguments.Add("--portable");
    // Falls back to a fixed name when no application object exists.
    const wxString name = wxTheApp ? wxTheApp->GetAppName() : wxString("Quillmark");
    return {name, MakeAutoRunCommand(context.programPath, arguments)};
}

bool COPGeneral::IsRunOnStartupEnabled()
{
    const Options::AutoRunEntry entry = GetRunOnStartupEntry();
    return IsAutoRunEnabled(entry.name, entry.command);
}

void COPGeneral::CreateControls()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);
    FluentSettingsCard* card = SettingsUi::AddCard(this, sizer, wxString());
    const struct
    {
        int id;
        wxString label;
    } toggles[] = {{10003, _("&Display icon in the system tray")},
                   {10004, _("&Minimize to the system tray at startup")},
                   {10005, _("Minimize to the system tray instead of &closing")},
                   {10006, _("&Run at system startup")},
                   {10007, _("Automatically &check for updates every 10 days")}};
    // Position i in the table becomes index i in m_toggles: the fourth row, id 10006, is
    // m_toggles[3], which is kRunAtLogin.
    for (size_t i = 0; i < std::size(toggles); ++i)
        m_toggles[i] = SettingsUi::AddToggle(card, toggles[i].id, toggles[i].label);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(card, wxID_STATIC, _("Interface language:")), 1,
             wxALIGN_CENTER_VERTICAL | wxRIGHT, SettingsUi::FromScaledDIP(this, 16));
    m_language = new FluentComboBox(card, 10008, wxArrayString());
    m_language->SetName(_("Interface language:"));
    m_language->SetAccessibleName(_("Interface language:"));
    m_language->SetMinSize(wxSize(FromDIP(160), -1));
    row->Add(m_language, 0, wxALIGN_CENTER_VERTICAL);
    card->GetSizer()->Add(row, 0, wxEXPAND | wxALL, SettingsUi::FromScaledDIP(this, 16));
    SetMinSize(sizer->GetMinSize());
    Load();
}

void COPGeneral::Load()
{
    const Options::GeneralSettings s =
        Options::LoadGeneralSettings(*wxConfigBase::Get(), GetRunOnStartupEntry());
    m_toggles[kTrayIcon]->SetValue(s.showTrayIcon);
    m_toggles[kMinimizeOnRun]->SetValue(s.minimizeOnRun);
    // Once the host is ready its live value counts, as it is also what ApplyTrayAndStartupOptions
    // compares with; before that the stored one is shown.
    m_toggles[kMinimizeOnClose]->SetValue(m_host.IsReady() ? m_host.GetMinimizeOnClose() : s.minimizeOnClose);
    m_toggles[kRunAtLogin]->SetValue(s.runAtLogin);
    m_toggles[kCheckForUpdates]->SetValue(s.checkForUpdates);

    // Names and ids are parallel arrays and the list shows the names in the same order, so all
    // three are emptied together before refilling. This lets Load run again without doubling the
    // languages.
    m_languageNames.clear();
    m_languageIds.clear();
    m_language->Clear();
    CLocalizationHelper::GetAvailableLanguages(m_languageNames, m_languageIds);
    if (!m_languageNames.empty())
        m_language->Append(m_languageNames);
    m_savedLanguage = CLocalizationHelper::GetSavedLanguage();
    if (!m_languageIds.empty())
        m_language->SetSelection(CLocalizationHelper::FindLanguageIndex(m_languageIds, m_savedLanguage));
    OptionsPage::StyleChoice(m_language);
}

void COPGeneral::ApplyTrayAndStartupOptions(OptionsHost& host, bool runOnStartup, bool showTrayIcon,
                                            bool minimizeOnClose)
{
    wxConfigBase& config = *wxConfigBase::Get();
    // The write comes first in the condition, so the setting is stored even when the host is not
    // ready; the icon is updated only if the write returns true as well.
    if (Options::WriteBoolIfChanged(config, Options::kShowIconInSystrayKey, showTrayIcon, true) &&
        host.IsReady())
        host.UpdateTrayIcon(showTrayIcon);
    // A ready host receives the new value itself, and only if it differs. Otherwise there is no
    // window to tell and the value goes straight to the configuration.
    if (host.IsReady())
    {
        if (minimizeOnClose != host.GetMinimizeOnClose())
            host.ApplyMinimizeOnClose(minimizeOnClose);
    }
    else
        Options::WriteBoolIfChanged(config, Options::kMinimizeOnCloseKey, minimizeOnClose, true);
    const Options::AutoRunEntry entry = GetRunOnStartupEntry();
    // The login entry is touched only when its present state differs from the wanted one.
    if (runOnStartup != IsAutoRunEnabled(entry.name, entry.command))
        SetAutoRun(runOnStartup, entry.name, entry.command);
}

void COPGeneral::Save()
{
    // Must come before the settings are loaded below. Loaded earlier, they would hold the old
    // values of these three switches, and SaveGeneralSettings would be given those.
    ApplyTrayAndStartupOptions(m_host, m_toggles[kRunAtLogin]->GetValue(), m_toggles[kTrayIcon]->GetValue(),
                               m_toggles[kMinimizeOnClose]->GetValue());
    wxConfigBase& config = *wxConfigBase::Get();
    const Options::AutoRunEntry entry = GetRunOnStartupEntry();
    Options::GeneralSettings s = Options::LoadGeneralSettings(config, entry); // the three above now stored
    s.minimizeOnRun = m_toggles[kMinimizeOnRun]->GetValue();
    s.checkForUpdates = m_toggles[kCheckForUpdates]->GetValue();
    Options::SaveGeneralSettings(s, config, entry);

    const int selection = m_language->GetSelection();
    // Guards the array access: with three languages only 0 to 2 pass, and an empty list gives
    // wxNOT_FOUND. An unchanged language is not written again.
    if (selection == wxNOT_FOUND || selection >= static_cast<int>(m_languageIds.size()) ||
        m_languageIds[selection] == m_savedLanguage)
        return;
    CLocalizationHelper::SaveLanguage(m_languageIds[selection]);
    // Remembered so that a second Save with the same choice stops at the check above.
    m_savedLanguage = m_languageIds[selection];
}
