/*
 * Lets the user pick a backup, from the backup folder's list or as a custom file, and hands its
 * path to the parent window, which does the actual replacement through RestoreBackupHost. Create
 * builds the window, CreateControls adds and binds the controls, and FillBackupList runs last to
 * load the list and set the first enabled state. The controls themselves hold the choice:
 * CanRestore reads them to enable Restore, and GetChosenPath reads them again on the click. The
 * dialog closes with wxID_OK when the host reports success; otherwise it stays open.
 */
#include "ui/wizards/RestoreBackupWizard.h"

#include "app/AppContext.h"
#include "ui/appearance/FluentIcons.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/controls/FluentSettingsCard.h"
#include "ui/controls/FluentTextCtrl.h"
#include "ui/controls/FluentToggle.h"
#include "ui/controls/SettingsUi.h"
#include "ui/controls/WorkflowDialogLayout.h"
#include "ui/wizards/RestoreBackupHost.h"

#include <algorithm>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/dir.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>

wxIMPLEMENT_DYNAMIC_CLASS(RestoreBackupWizard, wxDialog);

// The resize border is added whatever style the caller passes. On failure no control has been
// built, so the member pointers are still null.
bool RestoreBackupWizard::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                 const wxSize& size, long style)
{
    // Stops command events from the controls travelling on to the parent window, where the same
    // numeric IDs could mean something else.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    if (!wxDialog::Create(parent, id, title, pos, size, style | wxRESIZE_BORDER, "RestoreBackup"))
        return false;
    SetEscapeId(wxID_CANCEL);
    CreateControls();
    // Fitting has to follow CreateControls, because the size comes from the finished content.
    WorkflowDialogLayout::FitDialog(this, m_content, GetDisplayWorkArea());
    return true;
}

wxRect RestoreBackupWizard::GetDisplayWorkArea() const
{
    return WorkflowDialogLayout::GetDisplayArea(this);
}

wxString RestoreBackupWizard::GetBackupFolder()
{
    return BackupFolderPath();
}

void RestoreBackupWizard::CreateControls()
{
    wxBoxSizer* buttons = nullptr;
    m_content = WorkflowDialogLayout::CreateContentPanel(this, buttons);
    wxSizer* contentSizer = m_content->GetSizer();
    const ThemeColours& colours = GetThemeColours();
    const int side = SettingsUi::FromScaledDIP(this, 16);

    FluentSettingsCard* card = SettingsUi::AddCard(m_content, contentSizer, _("Available backups"));
    wxSizer* cardSizer = card->GetSizer();
    // wxRB_GROUP starts the group and m_fromFile, created later without it, joins it, so choosing
    // one clears the other. SetValue sends no event, so the matching enabled states are set at the
    // end of FillBackupList.
    m_fromFolder = new wxRadioButton(card, ID_FROM_FOLDER, _("From Quillmark backup &folder"),
                                     wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_fromFolder->SetValue(true);
    cardSizer->Add(m_fromFolder, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, side);
    cardSizer->Add(new WorkflowDialogLayout::WrappedLabel(card, m_content, GetBackupFolder(), true), 0,
                   wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, side);
    m_backupList = new wxListCtrl(card, ID_BACKUP_LIST, wxDefaultPosition, wxDefaultSize,
                                  wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL | wxBORDER_SIMPLE,
                                  wxDefaultValidator, "BackupList");
    m_backupList->SetFont(GetFont());
    m_backupList->SetBackgroundColour(colours.ControlBackground);
    m_backupList->SetForegroundColour(colours.Text);
    // A minimum width of 1 lets the list shrink with the dialog; wxEXPAND gives it the real width.
    m_backupList->SetMinSize(wxSize(1, SettingsUi::FromScaledDIP(this, 160)));
    cardSizer->Add(m_backupList, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, side);
    m_fromFile = new wxRadioButton(card, ID_FROM_FILE, _("From a c&ustom file"));
    cardSizer->Add(m_fromFile, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, side);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // Read-only, so the path comes from the Browse dialog rather than from typing. The radio
    // button's text, without its mnemonic mark, is reused as the label.
    m_fileField = SettingsUi::CreateTextField(card, ID_FILE_FIELD, wxStripMenuCodes(m_fromFile->GetLabel()),
                                              "RestoreFile", wxTE_READONLY);
    m_fileField->ApplyStyle(card->GetFont(), colours.ControlBackground, colours.Text);
    m_fileField->SetMinSize(wxSize(1, -1));
    m_fileEditor = m_fileField->GetTextCtrl();
    row->Add(m_fileField, 1, wxEXPAND | wxRIGHT, SettingsUi::FromScaledDIP(this, 8));
    m_browse = SettingsUi::CreateIconButton(card, ID_BROWSE, _("Browse..."), FLUENT_FOLDER_16_REGULAR);
    row->Add(m_browse, 0, wxALIGN_CENTER_VERTICAL);
    cardSizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, side);

    FluentSettingsCard* second = SettingsUi::AddCard(m_content, contentSizer, wxString());
    m_backupFirst =
        SettingsUi::AddToggle(second, ID_BACKUP_FIRST, _("Back up current database"), "BackupBeforeRestore");
    second->GetSizer()->Add(
        new WorkflowDialogLayout::WrappedLabel(
            second, m_content, wxStripMenuCodes(_("&Back up current database before restoring")), true),
        0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, side);
    second->GetSizer()->AddSpacer(SettingsUi::FromScaledDIP(this, 8));

    buttons->AddStretchSpacer();
    m_restore = SettingsUi::CreateIconButton(this, ID_RESTORE, _("&Restore"), FLUENT_ARROW_UNDO_16_REGULAR);
    m_restore->SetName("RestoreStart");
    buttons->Add(m_restore, 0, wxEXPAND | wxRIGHT, SettingsUi::FromScaledDIP(this, 8));
    auto* cancel = new wxButton(this, wxID_CANCEL, _("Cancel"));
    cancel->SetMinSize(wxSize(-1, m_restore->GetEffectiveMinSize().y));
    // With Cancel as the default button, Enter does not start a restore by itself.
    cancel->SetDefault();
    buttons->Add(cancel, 0, wxEXPAND);

    m_fromFolder->Bind(wxEVT_RADIOBUTTON, &RestoreBackupWizard::OnSourceChanged, this);
    m_fromFile->Bind(wxEVT_RADIOBUTTON, &RestoreBackupWizard::OnSourceChanged, this);
    m_browse->Bind(wxEVT_BUTTON, &RestoreBackupWizard::OnBrowseClick, this);
    m_restore->Bind(wxEVT_BUTTON, &RestoreBackupWizard::OnRestoreClick, this);
    // Update events re-evaluate the button in idle time, while the handlers below react at once to
    // a changed selection or path.
    Bind(wxEVT_UPDATE_UI, &RestoreBackupWizard::OnUpdateRestoreUI, this, ID_RESTORE);
    auto follow = [this](wxEvent& event)
    {
        event.Skip();
        m_restore->Enable(CanRestore());
    };
    m_backupList->Bind(wxEVT_LIST_ITEM_SELECTED, follow);
    m_backupList->Bind(wxEVT_LIST_ITEM_DESELECTED, follow);
    m_fileEditor->Bind(wxEVT_TEXT, follow);
    m_backupList->Bind(wxEVT_SIZE, &RestoreBackupWizard::OnBackupListSize, this);

    // Must come after the controls and bindings: selecting an item can raise the list events bound
    // above, and the closing UpdateSourceControls uses the file field and both buttons.
    FillBackupList();
}

// Meant to run once per dialog, since each call would insert another column and append the names
// again.
void RestoreBackupWizard::FillBackupList()
{
    m_backupList->InsertColumn(0, _("Available backups"), wxLIST_FORMAT_LEFT);
    const wxString folder = GetBackupFolder();
    std::vector<wxString> names;
    if (wxDir::Exists(folder))
    {
        // Silences wxWidgets log messages until the block ends, so a folder that can't be opened
        // just leaves the list empty.
        wxLogNull quiet;
        wxDir dir(folder);
        wxString name;
        if (dir.IsOpened())
            for (bool more = dir.GetFirst(&name, "*.db", wxDIR_FILES); more; more = dir.GetNext(&name))
                names.push_back(name);
    }
    // wxDir promises no order, so the names are sorted here, case-sensitively: "B.db" comes before
    // "a.db".
    std::sort(names.begin(), names.end(),
              [](const wxString& a, const wxString& b) { return a.compare(b) < 0; });
    for (const wxString& name : names)
        m_backupList->InsertItem(m_backupList->GetItemCount(), name);
    // Preselects the last name in sort order, not the latest by file time. With three files the
    // index is 2; with none it is -1, nothing is selected and Restore stays disabled.
    const long last = m_backupList->GetItemCount() - 1;
    if (last >= 0)
    {
        m_backupList->SetItemState(last, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                   wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        m_backupList->EnsureVisible(last);
    }
    UpdateSourceControls();
}

// Tests just that something is chosen for the active source. With the folder source and no
// selected row, both tests fail and the result is false. The file extension is checked later, in
// OnRestoreClick.
bool RestoreBackupWizard::CanRestore() const
{
    if (m_fromFolder->GetValue() && m_backupList->GetSelectedItemCount() > 0)
        return true;
    if (m_fromFile->GetValue())
        return !m_fileEditor->GetValue().empty();
    return false;
}

// Enables the controls of the chosen source and disables the other's. Neither the selection nor
// the path is cleared, so switching back finds the earlier choice.
void RestoreBackupWizard::UpdateSourceControls()
{
    const bool custom = m_fromFile->GetValue();
    m_fileField->Enable(custom);
    m_fileEditor->Enable(custom);
    m_browse->Enable(custom);
    m_backupList->Enable(!custom);
    m_restore->Enable(CanRestore());
}

void RestoreBackupWizard::OnSourceChanged(wxCommandEvent&)
{
    UpdateSourceControls();
}

void RestoreBackupWizard::OnUpdateRestoreUI(wxUpdateUIEvent& event)
{
    event.Enable(CanRestore());
}

void RestoreBackupWizard::OnBackupListSize(wxSizeEvent& event)
{
    // Keeps the single column as wide as the list less a small margin. At 100% scaling a client
    // width of 300 gives 296, while a width of 2 would give -2 and is raised to 1.
    m_backupList->SetColumnWidth(0, std::max(1, m_backupList->GetClientSize().x - FromDIP(4)));
    event.Skip();
}

void RestoreBackupWizard::OnBrowseClick(wxCommandEvent&)
{
    wxFileDialog dialog(this, _("Choose a custom backup file"), wxString(), wxString(),
                        _("Quillmark Database (*.db)|*.db|All Files (*)|*"),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // ChangeValue sends no wxEVT_TEXT, so the handler bound to the editor does not run and Restore
    // has to be updated here.
    m_fileEditor->ChangeValue(dialog.GetPath());
    m_restore->Enable(CanRestore());
}

wxString RestoreBackupWizard::GetChosenPath() const
{
    if (!m_fromFolder->GetValue())
        return m_fileEditor->GetValue();
    const long item = m_backupList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    // Plain concatenation, which relies on the folder ending in a separator.
    return item >= 0 ? GetBackupFolder() + m_backupList->GetItemText(item) : wxString();
}

void RestoreBackupWizard::OnRestoreClick(wxCommandEvent&)
{
    const wxString path = GetChosenPath();
    // The file dialog also offers all files, so the extension is tested here, ignoring case:
    // "notes.DB" passes, "notes.bak" is refused and the dialog stays open.
    if (path.empty() || !wxFileName(path).GetExt().IsSameAs("db", false))
    {
        wxLogError("invalid file name");
        return;
    }
    // The parent must also implement RestoreBackupHost. If it doesn't, the cast gives null and the
    // click changes nothing.
    auto* host = dynamic_cast<RestoreBackupHost*>(GetParent());
    if (host && host->RestoreDatabaseFromBackup(path, m_backupFirst->GetValue()))
    {
        // EndDialog merely hides a dialog that was not shown modally, so the return code is stored
        // separately first.
        SetReturnCode(wxID_OK);
        EndDialog(wxID_OK);
    }
}
