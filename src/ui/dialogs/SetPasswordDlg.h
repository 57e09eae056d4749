// Sets, changes or removes the password that encrypts the working database:
// the current password is confirmed, the new one typed twice. The dialog
// changes the key through the store; its owner locks the database afterwards.
#pragma once

#include <functional>
#include <wx/dialog.h>

class MyDataProvider;
class wxButton;
class wxCheckBox;
class wxFlexGridSizer;
class wxStaticText;
class wxTextCtrl;

class SetPasswordDlg : public wxDialog
{
public:
    enum
    {
        ID_PASSWORD = 10001,
        ID_NEW_PASSWORD = 10002,
        ID_REPEAT_PASSWORD = 10003,
        ID_SHOW_PASSWORD = 10004,
        ID_BACKUP_NOW = 10005,
        ID_OPEN_BACKUP_FOLDER = 10006,
        ID_NOTICE = 10024,
    };

    // What the dialog needs of its owner; store is the working store.
    struct Host
    {
        MyDataProvider* store = nullptr;
        std::function<bool()> saveNote;
        std::function<void()> showRecoveryError;
        std::function<void()> backupNow;
        std::function<void()> openBackupFolder;
        std::function<void(const wxString& message)> showError;
    };

    SetPasswordDlg() = default;
    SetPasswordDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                   const wxSize& size, long style, Host host);

    // Runs the dialog modally, or through the test hook when one is set.
    int RunModal();
    // While set, RunModal hands the dialog to the hook instead of showing it.
    static void SetRunHook(std::function<int(SetPasswordDlg& dialog)> hook);

    wxTextCtrl* GetPasswordField() const { return m_password; }
    wxTextCtrl* GetNewPasswordField() const { return m_newPassword; }
    wxTextCtrl* GetRepeatPasswordField() const { return m_repeatPassword; }
    wxCheckBox* GetShowPasswordBox() const { return m_showPassword; }
    bool IsOkEnabled() const;
    // What OK does before the dialog ends: true when the key was changed and
    // the dialog may end with OK.
    bool ChangePassword();
    void UpdateOkButton();
    // Masks or unmasks the three fields as the check box says.
    void ApplyShowPassword();

private:
    void CreateControls();
    wxTextCtrl* MakeField(wxWindowID id, const wxString& value, int width);
    void OnBackupNowClick(wxCommandEvent& event);
    void OnOpenBackupFolderClick(wxCommandEvent& event);
    void OnPasswordText(wxCommandEvent& event);
    void OnShowPasswordClick(wxCommandEvent& event);
    void OnOkClick(wxCommandEvent& event);

    wxStaticText* m_notice = nullptr;
    wxFlexGridSizer* m_grid = nullptr;
    wxWindow* m_box = nullptr; // the password group, parent of its fields
    wxTextCtrl* m_password = nullptr;
    wxTextCtrl* m_newPassword = nullptr;
    wxTextCtrl* m_repeatPassword = nullptr;
    wxCheckBox* m_showPassword = nullptr;
    wxButton* m_ok = nullptr;
    Host m_host;

    wxDECLARE_DYNAMIC_CLASS(SetPasswordDlg);
};
