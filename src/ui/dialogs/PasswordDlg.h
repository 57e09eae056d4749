// The modeless window shown instead of the main window while the working
// database waits for its password. It never opens the database itself: its
// buttons hand over to the owner's callbacks.
#pragma once

#include <functional>
#include <wx/dialog.h>

class wxCheckBox;
class wxStaticBoxSizer;
class wxTextCtrl;

class PasswordDlg : public wxDialog
{
public:
    enum
    {
        ID_PASSWORD = 10001,
        ID_PATH = 10002,
        ID_SWITCH_DATABASE = 10003,
        ID_SHOW_PASSWORD = 10004,
        ID_EXIT = 10023,
    };

    struct Actions
    {
        std::function<void(const wxString& password)> tryPassword;
        std::function<void()> switchDatabase;
        std::function<void()> exit;
    };

    PasswordDlg() = default;
    PasswordDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                const wxSize& size, long style, const wxString& databasePath, Actions actions);

    wxTextCtrl* GetPasswordField() const { return m_password; }
    // What the OK button does, also for tests.
    void SubmitPassword();

private:
    void CreateControls(const wxString& databasePath);
    void OnPasswordText(wxCommandEvent& event);
    void OnShowPasswordClick(wxCommandEvent& event);
    void OnSwitchDatabaseClick(wxCommandEvent& event);
    void OnExitClick(wxCommandEvent& event);
    void OnOkClick(wxCommandEvent& event);
    void OnCancelClick(wxCommandEvent& event);

    wxStaticBoxSizer* m_passwordSizer = nullptr;
    wxTextCtrl* m_password = nullptr;
    wxCheckBox* m_showPassword = nullptr;
    wxTextCtrl* m_path = nullptr;
    Actions m_actions;

    wxDECLARE_DYNAMIC_CLASS(PasswordDlg);
};
