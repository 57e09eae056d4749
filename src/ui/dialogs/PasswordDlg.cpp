/*
 * Collects a password and passes it to a callback supplied by the owner, along with requests to
 * switch database or exit. The constructor builds the controls first and binds the handlers last,
 * so nothing done while building reaches a handler. OK becomes available once the field holds
 * text; clicking it runs SubmitPassword, which hides the window and makes the callback its last
 * action. Toggling the check box swaps in a new text field, so a pointer taken from m_password
 * earlier is no longer valid afterwards.
 */
#include "ui/dialogs/PasswordDlg.h"
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

wxIMPLEMENT_DYNAMIC_CLASS(PasswordDlg, wxDialog);

PasswordDlg::PasswordDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                         const wxSize& size, long style, const wxString& databasePath, Actions actions)
    : m_actions(std::move(actions))
{
    // Command events from the controls stop at this dialog instead of travelling on to the parent
    // window.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, title, pos, size, style);
    CreateControls(databasePath);
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    Centre();
}

void PasswordDlg::CreateControls(const wxString& databasePath)
{
    auto* main = new wxBoxSizer(wxVERTICAL);
    m_passwordSizer = new wxStaticBoxSizer(wxVERTICAL, this, _("Password"));
    main->Add(m_passwordSizer, 0, wxEXPAND | wxALL, 15);
    m_password = new wxTextCtrl(m_passwordSizer->GetStaticBox(), ID_PASSWORD, wxEmptyString,
                                wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    m_passwordSizer->Add(m_password, 1, wxEXPAND | wxALL, 15);
    m_showPassword = new wxCheckBox(m_passwordSizer->GetStaticBox(), ID_SHOW_PASSWORD, _("&Show password"));
    m_passwordSizer->Add(m_showPassword, 0, wxLEFT | wxRIGHT | wxBOTTOM, 15);
    main->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    auto* pathSizer = new wxStaticBoxSizer(wxVERTICAL, this, _("Path to database"));
    main->Add(pathSizer, 0, wxEXPAND | wxALL, 15);
    m_path = new wxTextCtrl(pathSizer->GetStaticBox(), ID_PATH, wxEmptyString, wxDefaultPosition,
                            wxDefaultSize, wxTE_READONLY | wxTE_NOHIDESEL);
    pathSizer->Add(m_path, 0, wxEXPAND | wxALL, 15);
    pathSizer->Add(
        new wxButton(pathSizer->GetStaticBox(), ID_SWITCH_DATABASE, _("Switch to another database")), 0,
        wxALIGN_CENTER_HORIZONTAL | wxALL, 10);
    main->Add(5, 20, 0, wxALL, 5);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    main->Add(row, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    row->Add(new wxButton(this, ID_EXIT, _("E&xit")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(50, 5, 0, wxALL, 5);
    auto* ok = new wxButton(this, wxID_OK, _("OK"));
    ok->SetDefault();
    // The field starts empty and no text event has come yet, so the button has to begin in the
    // state OnPasswordText would give it.
    ok->Disable();
    row->Add(ok, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(new wxButton(this, wxID_CANCEL, _("Cancel")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    SetSizer(main);
    m_path->ChangeValue(databasePath);
    m_password->SetFocus();

    Bind(wxEVT_TEXT, &PasswordDlg::OnPasswordText, this, ID_PASSWORD);
    Bind(wxEVT_CHECKBOX, &PasswordDlg::OnShowPasswordClick, this, ID_SHOW_PASSWORD);
    Bind(wxEVT_BUTTON, &PasswordDlg::OnSwitchDatabaseClick, this, ID_SWITCH_DATABASE);
    Bind(wxEVT_BUTTON, &PasswordDlg::OnExitClick, this, ID_EXIT);
    Bind(wxEVT_BUTTON, &PasswordDlg::OnOkClick, this, wxID_OK);
    Bind(wxEVT_BUTTON, &PasswordDlg::OnCancelClick, this, wxID_CANCEL);
}

void PasswordDlg::OnPasswordText(wxCommandEvent& event)
{
    if (wxWindow* ok = FindWindow(wxID_OK))
        ok->Enable(!m_password->GetValue().empty());
    event.Skip();
}

void PasswordDlg::OnShowPasswordClick(wxCommandEvent&)
{
    // The masked style cannot change after creation: the field is replaced.
    const wxString value = m_password->GetValue();
    const long style = m_showPassword->IsChecked() ? 0 : wxTE_PASSWORD;
    // Made with wxID_ANY so that a text event raised while the value is filled in does not match
    // the ID_PASSWORD binding; the real id follows once m_password points to the new field.
    auto* field = new wxTextCtrl(m_passwordSizer->GetStaticBox(), wxID_ANY, value, wxDefaultPosition,
                                 wxDefaultSize, style);
    m_passwordSizer->Replace(m_password, field);
    m_password->Destroy();
    m_password = field;
    m_password->SetId(ID_PASSWORD);
    // A new window comes last in the tab order, so it is moved back in front of the check box.
    m_password->MoveBeforeInTabOrder(m_showPassword);
    m_passwordSizer->Layout();
    m_password->SetFocus();
    m_password->SetInsertionPointEnd();
}

void PasswordDlg::OnSwitchDatabaseClick(wxCommandEvent&)
{
    if (m_actions.switchDatabase)
        m_actions.switchDatabase();
}

void PasswordDlg::OnExitClick(wxCommandEvent&)
{
    if (m_actions.exit)
        m_actions.exit();
}

void PasswordDlg::OnOkClick(wxCommandEvent&)
{
    // The event is not skipped, so wxDialog's own OK handling does not run on a dialog the
    // callback may have released.
    SubmitPassword();
}

void PasswordDlg::SubmitPassword()
{
    // The owner releases this dialog when it tries the password: nothing here
    // after the call.
    Hide();
    const wxString password = m_password->GetValue();
    if (m_actions.tryPassword)
    {
        // A local copy, because m_actions goes away with the dialog while the callback is still
        // running; the password is a local for the same reason.
        const auto tryPassword = m_actions.tryPassword;
        tryPassword(password);
    }
}

void PasswordDlg::OnCancelClick(wxCommandEvent& event)
{
    // Left to wxDialog, which hides a modeless dialog on Cancel; none of the owner's callbacks is
    // called.
    event.Skip();
}
