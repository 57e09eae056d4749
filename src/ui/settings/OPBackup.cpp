/*
 * Edits the automatic backup settings through a toggle, a period field and a read-only folder
 * field, and starts a backup or opens the folder on request. Load reads the settings into m_loaded
 * and the controls, and Save puts the control values over a copy of m_loaded and writes it.
 * ValidatePeriodicity is a separate step that Save does not call, so the owner of the page has to
 * call it before saving. In wizard mode the two action buttons are not created and the folder
 * chooser leaves the disk untouched.
 */
#include "ui/settings/OPBackup.h"

#include "app/AppContext.h"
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
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/valnum.h>

namespace
{
// A function-local static is built on first use and shared by all pages. While it is empty it
// tests as false, and ChooseFolder shows the real dialog.
std::function<wxString(const wxString&)>& FolderHook()
{
    static std::function<wxString(const wxString&)> hook;
    return hook;
}
} // namespace

void COPBackup::SetFolderChooserHook(std::function<wxString(const wxString& start)> hook)
{
    FolderHook() = std::move(hook);
}

COPBackup::COPBackup(OptionsHost& host, wxWindow* parent, bool wizard) : m_host(host), m_wizard(wizard)
{
    if (OptionsPage::CreatePanel(this, parent, 10000, wxDefaultPosition, wxSize(450, 300), wxTAB_TRAVERSAL))
        CreateControls();
}

// Built afresh for each Load and Save, so it carries the host's database path at that moment.
Options::BackupContext COPBackup::Context() const
{
    const AppContext& context = GetAppContext();
    return {m_host.GetDatabasePath(), context.programFolder, context.portable};
}

void COPBackup::CreateControls()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);
    const int b = SettingsUi::FromScaledDIP(this, 16);
    // Ends a card with its button or, in wizard mode where the button is null, with a little space
    // inside and below the card.
    auto closeCard = [&](FluentSettingsCard* card, wxButton* button)
    {
        if (button)
            card->GetSizer()->Add(button, 0, wxALL, b);
        else
        {
            card->GetSizer()->AddSpacer(SettingsUi::FromScaledDIP(this, 8));
            sizer->AddSpacer(FromDIP(4));
        }
    };

    FluentSettingsCard* card = SettingsUi::AddCard(this, sizer, wxString());
    m_enable = SettingsUi::AddToggle(card, 10001, _("Make &automatic backup every X days"));
    SettingRow row = SettingsUi::AddRow(card, this, _("Enter a number from 1 to 30"));
    m_periodField = SettingsUi::CreateNumberField(row.panel, 10002, _("Enter a number from 1 to 30"), 30,
                                                  "BackupPeriodicity");
    m_period = m_periodField->GetTextCtrl();
    row.sizer->Add(m_periodField, 0, wxALIGN_CENTER_VERTICAL);
    wxButton* now =
        m_wizard ? nullptr
                 : SettingsUi::CreateIconButton(card, 10005, _("&Back up now"), FLUENT_SAVE_16_REGULAR);
    closeCard(card, now);

    card = SettingsUi::AddCard(this, sizer, _("Path to backup folder"));
    auto* folderRow = new wxBoxSizer(wxHORIZONTAL);
    FluentTextCtrl* folder = SettingsUi::CreateTextField(card, 10003, _("Path to backup folder"),
                                                         "BackupPath", wxTE_READONLY | wxTE_NOHIDESEL);
    const int icon = SettingsUi::FromScaledDIP(this, 16);
    folder->SetLeadingButton(FluentIcons::GetSecondary(FLUENT_FOLDER_16_REGULAR, wxSize(icon, icon)),
                             wxString(), nullptr);
    folder->SetMinSize(wxSize(SettingsUi::FromScaledDIP(this, 280), -1));
    m_folder = folder->GetTextCtrl();
    folderRow->Add(folder, 1, wxEXPAND | wxRIGHT, SettingsUi::FromScaledDIP(this, 12));
    auto* choose = new wxButton(card, 10006, "...");
    choose->SetToolTip(_("Choose a directory"));
    choose->SetMinSize(wxSize(SettingsUi::FromScaledDIP(this, 36), SettingsUi::FromScaledDIP(this, 32)));
    folderRow->Add(choose, 0, wxALIGN_CENTER_VERTICAL);
    card->GetSizer()->Add(folderRow, 0, wxEXPAND | wxLEFT | wxRIGHT, b);
    wxButton* open = m_wizard ? nullptr
                              : SettingsUi::CreateIconButton(card, 10004, _("&Open backup folder"),
                                                             FLUENT_FOLDER_ARROW_UP_16_REGULAR);
    closeCard(card, open);

    m_enable->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdatePeriodState(); });
    choose->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ChooseFolder(); });
    // Both action buttons are null in the wizard, so they are bound only when they exist.
    if (now)
        now->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { BackupNow(); });
    if (open)
        open->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OpenFolder(); });
    SetMinSize(sizer->GetMinSize());
    Load();
}

void COPBackup::Load()
{
    m_loaded = Options::LoadBackupSettings(*wxConfigBase::Get(), Context());
    m_folder->ChangeValue(m_loaded.folder);
    m_period->ChangeValue(m_loaded.periodText);
    m_enable->SetValue(m_loaded.enabled);
    // The checkbox handler covers later changes; this call matches the field to the value just
    // loaded.
    UpdatePeriodState();
}

void COPBackup::UpdatePeriodState()
{
    // Disables the whole framed control, not just the inner m_period text field.
    m_periodField->Enable(m_enable->GetValue());
}

void COPBackup::Save()
{
    Options::BackupSettings s = m_loaded; // keeps the database it was loaded for
    s.folder = m_folder->GetValue();
    s.periodText = m_period->GetValue();
    s.enabled = m_enable->GetValue();
    Options::SaveBackupSettings(s, *wxConfigBase::Get(), Context());
}

bool COPBackup::ValidatePeriodicity()
{
    // An empty result means that the period is valid. With the toggle off the text is not checked
    // at all, so a leftover bad number does not block the user.
    if (!m_enable->GetValue() || Options::ValidateBackupPeriod(m_period->GetValue()).empty())
        return true;
    m_host.ShowMessage(Options::ValidateBackupPeriod(m_period->GetValue()), _("Backup frequency"),
                       wxOK | wxICON_EXCLAMATION);
    // Focus and selection let the user type a new number straight over the refused one.
    m_period->SetFocus();
    m_period->SelectAll();
    return false;
}

void COPBackup::ChooseFolder()
{
    wxString start = m_folder->GetValue();
    // Creates the folder with any missing parents, so that the dialog can start in it. It remains
    // on disk even if the user cancels.
    if (!m_wizard)
        wxFileName::Mkdir(start, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    else
    {
        wxFileName name = wxFileName::DirName(start);
        // Climbs to the nearest existing folder instead of creating one: for /data/notes/backup
        // with only /data present, it drops "backup", then "notes", and starts in /data. If
        // nothing exists, the start is empty.
        while (name.GetDirCount() > 0 && !name.DirExists())
            name.RemoveLastDir();
        start = name.DirExists() ? name.GetPath() : wxString();
    }
    wxString chosen;
    if (FolderHook())
        chosen = FolderHook()(start);
    else
    {
        wxDirDialog dialog(this, _("Choose a directory"), start, wxDD_DEFAULT_STYLE, wxDefaultPosition,
                           wxDefaultSize, "wxDirCtrl");
        if (dialog.ShowModal() == wxID_OK)
            chosen = dialog.GetPath();
    }
    // Empty means cancelled and leaves the field as it was. A new folder is only shown here; Save
    // or BackupNow stores it.
    if (!chosen.empty())
        m_folder->ChangeValue(chosen);
}

void COPBackup::OpenFolder()
{
    OptionsPage::OpenFolder(m_folder->GetValue());
}

void COPBackup::BackupNow()
{
    // The backup goes to the folder shown; this write stays after Cancel.
    wxConfigBase::Get()->Write(Options::kBackupPathKey, m_folder->GetValue());
    // Only the folder was written above; a changed toggle or period still waits for Save.
    m_host.BackupNow();
}
