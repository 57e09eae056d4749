/*
 * Settings page that edits a database's synchronization settings through three cards of controls.
 * The constructor builds the controls and ends with Load, which reads the configuration into
 * m_loaded and from there into the controls. After that the read-only folder field changes through
 * SetFolder, whether the source is ChooseFolder or Disconnect, and SetFolder also derives which
 * controls are enabled. Edits stay in the controls until Save compares them with m_loaded, writes
 * the configuration and tells the host what changed.
 */
#include "ui/settings/OPSync.h"

#include "app/AppContext.h"
#include "app/AppStartup.h"
#include "appearance/FluentIconResources.h"
#include "ui/appearance/FluentIcons.h"
#include "ui/controls/FluentSettingsCard.h"
#include "ui/controls/FluentTextCtrl.h"
#include "ui/controls/FluentToggle.h"
#include "ui/controls/SettingsUi.h"
#include "ui/settings/OptionsHost.h"
#include "ui/settings/OptionsPageSupport.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace
{
// One hook shared by all instances of the page, created on first use. An empty function means the
// real dialog is shown.
std::function<wxString()>& FolderHook()
{
    static std::function<wxString()> hook;
    return hook;
}

// A stored folder as an absolute path: relative ones lie in the program folder.
wxString Resolve(const wxString& path)
{
    // An empty path must stay empty, because SetFolder reads it as "no folder"; MakeAbsolute would
    // turn it into the program folder.
    if (path.empty())
        return path;
    wxFileName name(path);
    name.MakeAbsolute(GetAppContext().programFolder);
    // Removing dots gives one spelling for one folder, which the text comparison in Save needs:
    // with the program folder C:\App, "..\Sync" becomes C:\Sync.
    name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return name.GetFullPath();
}
} // namespace

void COPSync::SetFolderChooserHook(std::function<wxString()> hook)
{
    FolderHook() = std::move(hook);
}

COPSync::COPSync(OptionsHost& host, wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                 long style)
    : m_host(host)
{
    // The control pointers stay null when the panel could not be created; Load and Save
    // dereference them unchecked, so they need a created panel.
    if (OptionsPage::CreatePanel(this, parent, id, pos, size, style))
        CreateControls();
}

wxString COPSync::PortableDatabasePath() const
{
    // Load and Save both take the path from here, so that the database is named in the same form
    // when Save compares it with the one loaded.
    const AppContext& context = GetAppContext();
    return ToPortablePath(m_host.GetDatabasePath(), context.programFolder, context.portable);
}

void COPSync::CreateControls()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);
    const int b = SettingsUi::FromScaledDIP(this, 16);
    const int icon = SettingsUi::FromScaledDIP(this, 16);

    FluentSettingsCard* card = SettingsUi::AddCard(this, sizer, _("Path to synchronization folder"));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    FluentTextCtrl* folder = SettingsUi::CreateTextField(card, 10001, _("Path to synchronization folder"),
                                                         "SyncPath", wxTE_READONLY | wxTE_NOHIDESEL);
    folder->SetLeadingButton(FluentIcons::GetSecondary(FLUENT_ARROW_SYNC_16_REGULAR, wxSize(icon, icon)),
                             wxString(), nullptr);
    folder->SetMinSize(wxSize(FromDIP(280), -1));
    m_folder = folder->GetTextCtrl();
    row->Add(folder, 1, wxEXPAND | wxRIGHT, FromDIP(12));
    auto* choose = new wxButton(card, 10003, "...");
    choose->SetToolTip(_("Choose a directory"));
    choose->SetMinSize(FromDIP(wxSize(36, 32)));
    row->Add(choose, 0, wxALIGN_CENTER_VERTICAL);
    card->GetSizer()->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT, b);
    row = new wxBoxSizer(wxHORIZONTAL);
    wxButton* open = SettingsUi::CreateIconButton(card, 10002, _("&Open folder"), FLUENT_FOLDER_16_REGULAR);
    row->Add(open, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(8));
    m_disconnect = SettingsUi::CreateIconButton(card, 10004, _("Disconnect"), FLUENT_DISMISS_16_REGULAR);
    row->Add(m_disconnect, 0, wxALIGN_CENTER_VERTICAL);
    card->GetSizer()->Add(row, 0, wxEXPAND | wxALL, b);

    card = SettingsUi::AddCard(this, sizer, wxString());
    m_automatic = SettingsUi::AddToggle(
        card, 10006, _("Synchronize this database automatically every X minutes"), "AutomaticSync");
    // Captures card by reference, so it adds to whatever card is current at the call. It hands out
    // two pointers: the wrapper, whose parent is the row that UpdateControlStates enables, and the
    // inner text control that holds the minutes.
    auto addInterval = [&](const wxString& label, int id, const wxString& name, FluentTextCtrl*& field)
    {
        SettingRow intervalRow = SettingsUi::AddRow(card, this, label);
        field = SettingsUi::CreateNumberField(intervalRow.panel, id, label, 300, name);
        intervalRow.sizer->Add(field, 0, wxALIGN_CENTER_VERTICAL);
        return field->GetTextCtrl();
    };
    m_check = addInterval(_("Check for updates every (minutes)"), 10008, "SyncCheckInterval", m_checkField);
    m_publish =
        addInterval(_("Send local changes every (minutes)"), 10009, "SyncPublishInterval", m_publishField);
    m_checkOnOpen =
        SettingsUi::AddToggle(card, 10007, _("Check for updates when opening the window"), "SyncCheckOnOpen");
    card->GetSizer()->AddSpacer(SettingsUi::FromScaledDIP(this, 8));

    const wxString instance = _("Instance name (leave blank to use the computer and user names)");
    card = SettingsUi::AddCard(this, sizer, instance);
    FluentTextCtrl* name = SettingsUi::CreateTextField(card, 10005, instance, "InstanceName");
    m_instance = name->GetTextCtrl();
    card->GetSizer()->Add(name, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, b);

    // Covers the user's clicks. Load and Disconnect set the toggle in code and do not depend on
    // this event, since both end in SetFolder, which updates the states itself.
    m_automatic->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateControlStates(); });
    choose->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ChooseFolder(); });
    open->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OpenFolder(); });
    m_disconnect->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Disconnect(); });
    // COptionsDlg::AddPage reads this minimum when it sizes the page.
    SetMinSize(sizer->GetMinSize());
    Load();
}

void COPSync::Load()
{
    // The baseline that Save compares with. Calling Load again drops unsaved edits.
    m_loaded = Options::LoadSyncSettings(*wxConfigBase::Get(), PortableDatabasePath());
    m_automatic->SetValue(m_loaded.automatic);
    m_checkOnOpen->SetValue(m_loaded.checkOnOpen);
    m_check->ChangeValue(wxString::Format("%ld", m_loaded.checkMinutes));
    m_publish->ChangeValue(wxString::Format("%ld", m_loaded.publishMinutes));
    m_instance->ChangeValue(m_loaded.instanceName);
    // Comes after the toggle is set, because the enabled states of the interval rows depend on its
    // value.
    SetFolder(m_loaded.folder);
}

void COPSync::SetFolder(const wxString& path)
{
    const wxString resolved = Resolve(path);
    // The toggle's enabled state stands for "a folder is set" and must be up to date before
    // UpdateControlStates reads it.
    m_automatic->Enable(!resolved.empty());
    m_disconnect->Enable(!resolved.empty());
    UpdateControlStates();
    m_folder->ChangeValue(resolved);
}

void COPSync::UpdateControlStates()
{
    // A toggle can be on yet disabled when no folder is set, so both are tested. The check on
    // opening needs just the folder, while the intervals also need the switch on.
    const bool active = m_automatic->IsEnabled() && m_automatic->GetValue();
    m_checkOnOpen->Enable(m_automatic->IsEnabled());
    SettingsUi::EnableRow(m_checkField->GetParent(), active);
    SettingsUi::EnableRow(m_publishField->GetParent(), active);
}

void COPSync::Disconnect()
{
    // Switched off first, so that a folder chosen later does not bring automatic synchronization
    // back by itself. Nothing is stored until Save.
    m_automatic->SetValue(false);
    SetFolder(wxString());
}

void COPSync::ChooseFolder()
{
    wxString chosen;
    if (FolderHook())
        chosen = FolderHook()();
    else
    {
        const wxString current = Resolve(m_folder->GetValue());
        // The dialog starts in the current folder if that still exists, otherwise without a preset
        // path.
        wxDirDialog dialog(this, _("Choose a directory"), wxDirExists(current) ? current : wxString(),
                           wxDD_DEFAULT_STYLE, wxDefaultPosition, wxDefaultSize, "wxDirCtrl");
        if (dialog.ShowModal() == wxID_OK)
            chosen = dialog.GetPath();
    }
    // Empty means cancelled and keeps the present folder; clearing it is the job of Disconnect.
    if (!chosen.empty())
        SetFolder(chosen);
}

void COPSync::OpenFolder()
{
    const wxString folder = Resolve(m_folder->GetValue());
    if (!folder.empty() && !OptionsPage::OpenFolder(folder))
        wxLogError(_("Could not open the synchronization folder: %s"), folder);
}

void COPSync::Save()
{
    Options::SyncSettings s = m_loaded; // keeps the database it was loaded for
    s.instanceName = m_instance->GetValue();
    s.checkOnOpen = m_checkOnOpen->GetValue();
    s.automatic = m_automatic->GetValue();
    const wxString shown = m_folder->GetValue();
    // The stored spelling is replaced only after a real change: a stored "sync" is shown as an
    // absolute path, and if that text is untouched, "sync" is kept.
    if (shown != Resolve(m_loaded.folder))
    {
        const AppContext& context = GetAppContext();
        s.folder = ToPortablePath(shown, context.programFolder, context.portable);
    }
    Options::ApplySyncIntervalTexts(s, m_check->GetValue(), m_publish->GetValue());
    // The main window stores the working database's folder and switch itself,
    // comparing them with the ones in force.
    const wxString database = PortableDatabasePath();
    // True when the host is ready and still has the database these settings were loaded for.
    // Otherwise this page writes the folder and switch itself.
    const bool windowStoresFolder = m_host.IsReady() && !database.empty() && s.databasePath == database;
    Options::SyncSettings written = s;
    if (windowStoresFolder)
    {
        // The old values go to the configuration call, while s carries the new ones to the host.
        written.folder = m_loaded.folder;
        written.automatic = m_loaded.automatic;
    }
    Options::SyncChanges changes = Options::SaveSyncSettings(written, *wxConfigBase::Get(), database);
    // SaveSyncSettings was given the old folder here, so the change is worked out by hand.
    // Flipping the switch counts only with a folder: with none before or after, the result is
    // false.
    if (windowStoresFolder)
        changes.folder =
            s.folder != m_loaded.folder || (!s.folder.empty() && s.automatic != m_loaded.automatic);
    // Moves the baseline, so that a second Save does not report the same folder change again.
    m_loaded.folder = s.folder;
    m_loaded.automatic = s.automatic;
    if (m_host.IsReady())
        m_host.ApplySyncOptions(s, changes);
}
