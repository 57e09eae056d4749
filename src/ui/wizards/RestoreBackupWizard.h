// Replaces the working database with a backup: one of the backup folder's
// files or any database file, optionally after backing up the current one.
#pragma once

#include <wx/dialog.h>

// Declares a dialog that can be created in one step, through the constructor with a parent, or in
// two, by default construction followed by Create. The chosen source, file and toggle state live
// in the child controls, not in separate fields, so CanRestore and GetChosenPath need Create to
// have succeeded. The getters hand out those same controls, which stay owned by the window.
class FluentTextCtrl;
class FluentToggle;
class wxButton;
class wxListCtrl;
class wxListEvent;
class wxRadioButton;
class wxScrolledWindow;
class wxSizeEvent;
class wxTextCtrl;

class RestoreBackupWizard : public wxDialog
{
public:
    enum
    {
        // Fixed IDs for the child controls; ID_RESTORE also ties the update event handler to its
        // button.
        ID_FROM_FOLDER = 10018,
        ID_FROM_FILE = 10019,
        ID_BACKUP_LIST = 10020,
        ID_FILE_FIELD = 10021,
        ID_BROWSE = 10022,
        ID_RESTORE = 10023,
        ID_BACKUP_FIRST = 10025,
    };

    // Used by the wxWidgets dynamic class macros; the control pointers stay null until Create
    // runs.
    RestoreBackupWizard() = default;
    RestoreBackupWizard(wxWindow* parent, wxWindowID id, const wxString& title,
                        const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                        long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER)
    {
        Create(parent, id, title, pos, size, style);
    }
    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                const wxSize& size, long style);
    // An override takes effect only with two-step creation: during the constructor that calls
    // Create, the virtual call still resolves to this class.
    virtual wxRect GetDisplayWorkArea() const;

    // The backup folder with a trailing separator, read from the settings.
    static wxString GetBackupFolder();
    bool CanRestore() const;
    void UpdateSourceControls();
    // The chosen file; empty when nothing is chosen.
    wxString GetChosenPath() const;

    wxListCtrl* GetBackupList() const { return m_backupList; }
    wxTextCtrl* GetFileEditor() const { return m_fileEditor; }
    wxRadioButton* GetFolderRadio() const { return m_fromFolder; }
    wxRadioButton* GetFileRadio() const { return m_fromFile; }
    FluentToggle* GetBackupToggle() const { return m_backupFirst; }
    wxButton* GetRestoreButton() const { return m_restore; }
    wxButton* GetBrowseButton() const { return m_browse; }

    void OnRestoreClick(wxCommandEvent& event);

private:
    void CreateControls();
    void FillBackupList();
    void OnSourceChanged(wxCommandEvent& event);
    void OnBrowseClick(wxCommandEvent& event);
    void OnUpdateRestoreUI(wxUpdateUIEvent& event);
    void OnBackupListSize(wxSizeEvent& event);

    // These point to child windows that wxWidgets destroys with the dialog, so they must not be
    // deleted here.
    wxRadioButton* m_fromFolder = nullptr;
    wxRadioButton* m_fromFile = nullptr;
    wxListCtrl* m_backupList = nullptr;
    // The text control inside m_fileField; both are enabled and disabled together.
    wxTextCtrl* m_fileEditor = nullptr;
    wxButton* m_browse = nullptr;
    wxButton* m_restore = nullptr;
    FluentToggle* m_backupFirst = nullptr;
    wxScrolledWindow* m_content = nullptr;
    FluentTextCtrl* m_fileField = nullptr;

    wxDECLARE_DYNAMIC_CLASS(RestoreBackupWizard);
};
