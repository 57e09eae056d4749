/*
 * Checks the current password against the store's key and, if it matches, has the store switch to
 * the new one; two empty new fields ask for an empty key. Typing and toggling the check box both
 * end in UpdateOkButton, which judges only what the fields contain. The comparison with the real
 * key waits until OK, when ChangePassword runs its checks in order and saves the note before
 * changing the key. OK closes the dialog only if that returns true. A hook shared by all instances
 * can stand in for the modal loop.
 */
#include "ui/dialogs/SetPasswordDlg.h"
#include "store/MyDataProvider.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

wxIMPLEMENT_DYNAMIC_CLASS(SetPasswordDlg, wxDialog);

namespace
{
// Created on first use; an empty function means that no hook is set.
std::function<int(SetPasswordDlg&)>& RunHook()
{
    static std::function<int(SetPasswordDlg&)> hook;
    return hook;
}
} // namespace

void SetPasswordDlg::SetRunHook(std::function<int(SetPasswordDlg& dialog)> hook)
{
    RunHook() = std::move(hook);
}

SetPasswordDlg::SetPasswordDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                               const wxSize& size, long style, Host host)
    : m_host(std::move(host))
{
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, title, pos, size, style);
    CreateControls();
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    Centre();
}

int SetPasswordDlg::RunModal()
{
    // The hook's result is returned in place of ShowModal's, so callers see it as the dialog's
    // return code.
    if (RunHook())
        return RunHook()(*this);
    return ShowModal();
}

wxTextCtrl* SetPasswordDlg::MakeField(wxWindowID id, const wxString& value, int width)
{
    // The check box is created after the first three fields, so it is still null for them and they
    // start masked.
    const long style = m_showPassword && m_showPassword->IsChecked() ? 0 : wxTE_PASSWORD;
    auto* field =
        new wxTextCtrl(m_box ? m_box : this, id, value, wxDefaultPosition, wxSize(width, -1), style);
    return field;
}

void SetPasswordDlg::CreateControls()
{
    auto* main = new wxBoxSizer(wxVERTICAL);
    m_notice = new wxStaticText(
        this, ID_NOTICE,
        _("1. Important: If you lose the password to an encrypted database, you will not be able to open "
          "it.\n\n2. Before encrypting the database, make a backup and keep it in a safe place.\n\n3. To "
          "protect your data, delete any unencrypted backups you no longer need."));
    m_notice->Wrap(350);
    main->Add(m_notice, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 15);

    auto* backupRow = new wxBoxSizer(wxHORIZONTAL);
    main->Add(backupRow, 0, wxALIGN_RIGHT | wxALL, 5);
    backupRow->Add(new wxButton(this, ID_BACKUP_NOW, _("&Back up now")), 0, wxALIGN_CENTER_VERTICAL | wxALL,
                   5);
    backupRow->Add(new wxButton(this, ID_OPEN_BACKUP_FOLDER, _("&Open backup folder")), 0,
                   wxALIGN_CENTER_VERTICAL | wxALL, 5);

    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, _("Password"));
    main->Add(group, 0, wxEXPAND | wxALL, 15);
    wxWindow* box = group->GetStaticBox();
    m_box = box;
    m_grid = new wxFlexGridSizer(2, 0, 0);
    group->Add(m_grid, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    const wxString labels[] = {_("Password"), _("New password"), _("Repeat password")};
    wxTextCtrl** fields[] = {&m_password, &m_newPassword, &m_repeatPassword};
    // Ids run on from ID_PASSWORD: i = 0, 1, 2 gives 10001, 10002, 10003. They must stay
    // consecutive for this loop and for the range binding of the text event below.
    for (int i = 0; i < 3; ++i)
    {
        m_grid->Add(new wxStaticText(box, wxID_STATIC, labels[i]), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        *fields[i] = MakeField(ID_PASSWORD + i, wxEmptyString, i == 0 ? 200 : -1);
        m_grid->Add(*fields[i], 1, wxEXPAND | wxALL, 15);
    }
    m_showPassword = new wxCheckBox(box, ID_SHOW_PASSWORD, _("&Show password"));
    group->Add(m_showPassword, 0, wxALL, 15);
    main->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto* buttons = new wxStdDialogButtonSizer;
    m_ok = new wxButton(this, wxID_OK, _("&OK"));
    m_ok->SetDefault();
    buttons->AddButton(m_ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, _("&Cancel")));
    buttons->Realize();
    main->Add(buttons, 0, wxEXPAND | wxALL, 5);
    SetSizer(main);

    Bind(wxEVT_BUTTON, &SetPasswordDlg::OnBackupNowClick, this, ID_BACKUP_NOW);
    Bind(wxEVT_BUTTON, &SetPasswordDlg::OnOpenBackupFolderClick, this, ID_OPEN_BACKUP_FOLDER);
    Bind(wxEVT_TEXT, &SetPasswordDlg::OnPasswordText, this, ID_PASSWORD, ID_REPEAT_PASSWORD);
    Bind(wxEVT_CHECKBOX, &SetPasswordDlg::OnShowPasswordClick, this, ID_SHOW_PASSWORD);
    Bind(wxEVT_BUTTON, &SetPasswordDlg::OnOkClick, this, wxID_OK);
    UpdateOkButton();
}

bool SetPasswordDlg::IsOkEnabled() const
{
    return m_ok && m_ok->IsEnabled();
}

void SetPasswordDlg::UpdateOkButton()
{
    if (!m_ok || !m_password || !m_newPassword || !m_repeatPassword)
        return;
    const bool hasPassword = m_host.store && m_host.store->IsOpen() && !m_host.store->GetKey().empty();
    // The two must differ: an encrypted database needs something typed as the current password, an
    // unencrypted one needs the field left empty. With a key set and "abc" typed, empty() is false
    // and hasPassword true, so the test passes even if "abc" is wrong.
    const bool currentOk = m_password->GetValue().empty() != hasPassword;
    m_ok->Enable(currentOk && m_newPassword->GetValue() == m_repeatPassword->GetValue());
}

void SetPasswordDlg::OnPasswordText(wxCommandEvent&)
{
    UpdateOkButton();
}

void SetPasswordDlg::ApplyShowPassword()
{
    Freeze();
    wxTextCtrl** fields[] = {&m_password, &m_newPassword, &m_repeatPassword};
    for (int i = 0; i < 3; ++i)
    {
        wxTextCtrl* old = *fields[i];
        const wxString value = old->GetValue();
        // Detached first, so that the grid no longer refers to the window about to be destroyed;
        // the items after it move up by one until the insert below.
        m_grid->Detach(old);
        old->Destroy();
        // Null while the new field is made, so that its text event finds the set incomplete.
        *fields[i] = nullptr;
        wxTextCtrl* field = MakeField(ID_PASSWORD + i, value, i == 0 ? 200 : -1);
        // Labels and fields alternate in the grid, so the field of row i belongs at 2 * i + 1: the
        // second row's field returns to index 3, after its label at 2.
        m_grid->Insert(2 * i + 1, field, 1, wxEXPAND | wxALL, 15);
        *fields[i] = field;
    }
    Layout();
    Thaw();
    // Text events during the swap leave the button alone, so it is brought up to date here.
    UpdateOkButton();
}

void SetPasswordDlg::OnShowPasswordClick(wxCommandEvent&)
{
    ApplyShowPassword();
}

void SetPasswordDlg::OnBackupNowClick(wxCommandEvent&)
{
    if (m_host.backupNow)
        m_host.backupNow();
}

void SetPasswordDlg::OnOpenBackupFolderClick(wxCommandEvent&)
{
    if (m_host.openBackupFolder)
        m_host.openBackupFolder();
}

bool SetPasswordDlg::ChangePassword()
{
    MyDataProvider* store = m_host.store;
    // A pending rollback is dealt with before the key is looked at; recovery is tried only when
    // there is one.
    if (store && store->HasPendingRollback() && !store->RecoverConnection())
    {
        if (m_host.showRecoveryError)
            m_host.showRecoveryError();
        return false;
    }
    // An unencrypted store has an empty key, which an empty field matches. A null or closed store
    // gets the same message as a wrong password.
    if (!store || !store->IsOpen() || m_password->GetValue() != store->GetKey())
    {
        if (m_host.showError)
            m_host.showError(_("Incorrect password."));
        return false;
    }
    if (IsDatabaseChangedSafe(*store))
    {
        wxLogWarning(_("Resolve external changes to the working database before changing its password."));
        return false;
    }
    // Blocks input to the dialog while the note is saved and the key changed. Both results are
    // kept in variables so that Enable runs whether or not they succeed.
    Disable();
    // A missing saveNote counts as success. If saving fails, ReKey is not called.
    const bool saved = !m_host.saveNote || m_host.saveNote();
    const bool changed = saved && store->ReKey(m_newPassword->GetValue());
    Enable();
    if (changed)
        return true;
    // A rollback pending after the failure is reported through its own callback, ahead of the
    // general message.
    if (store->HasPendingRollback())
    {
        if (m_host.showRecoveryError)
            m_host.showRecoveryError();
        return false;
    }
    // If saving the note failed, no message about the password is given here.
    if (saved)
        wxLogError(_("Could not change the database password."));
    return false;
}

void SetPasswordDlg::OnOkClick(wxCommandEvent& event)
{
    // Skipping lets wxDialog end with wxID_OK; without it the dialog stays open for another try.
    if (ChangePassword())
        event.Skip();
}
