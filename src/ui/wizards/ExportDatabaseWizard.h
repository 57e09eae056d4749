// Exports every note of the working database as text: one text file, or a
// tree of text files in folders that mirrors the notes tree.
#pragma once

#include <wx/dialog.h>

class ExportDatabaseHost;
class FluentComboBox;
class FluentTextCtrl;
class wxButton;
class wxTextCtrl;
class wxCloseEvent;
class wxScrolledWindow;
class wxStaticText;

class ExportDatabaseWizard : public wxDialog
{
public:
    enum Kind
    {
        SingleFile = 1,
        FolderTree = 2,
    };

    ExportDatabaseWizard() = default;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition);
    virtual wxRect GetDisplayWorkArea() const;

    int GetKind() const { return m_kind; }
    // The file or folder the last export wrote.
    const wxString& GetResultPath() const { return m_resultPath; }
    bool IsBusy() const { return m_busy; }
    bool HasExported() const { return m_exported; }

    FluentComboBox* GetKindChoice() const { return m_kindChoice; }
    wxTextCtrl* GetFolderEditor() const;
    wxTextCtrl* GetNameEditor() const;
    wxStaticText* GetResultText() const { return m_result; }
    wxButton* GetOpenFileButton() const { return m_openFile; }
    wxButton* GetOpenFolderButton() const { return m_openFolder; }

    void OnExportTypeChanged(wxCommandEvent& event);
    void OnExportClick(wxCommandEvent& event);
    void RunExport();
    void OnCloseClick(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

private:
    void CreateControls();
    void FitToDisplay();
    // Grows the dialog, within the work area, until its content shows whole.
    void GrowToContent();
    // The name field expanded (date macros) and made valid as a file name.
    wxString ExpandedName() const;
    void OnBrowseClick(wxCommandEvent& event);
    void OnOpenFileClick(wxCommandEvent& event);
    void OnOpenFolderClick(wxCommandEvent& event);
    void SetBusy(bool busy);
    ExportDatabaseHost* Host() const;

    wxScrolledWindow* m_content = nullptr;
    FluentComboBox* m_kindChoice = nullptr;
    FluentTextCtrl* m_folder = nullptr;
    FluentTextCtrl* m_name = nullptr;
    wxStaticText* m_result = nullptr;
    wxStaticText* m_resultPathText = nullptr;
    wxButton* m_export = nullptr;
    wxButton* m_close = nullptr;
    wxButton* m_openFile = nullptr;
    wxButton* m_openFolder = nullptr;
    wxString m_names[2];
    wxString m_resultPath;
    int m_kind = SingleFile;
    int m_lastKind = SingleFile;
    bool m_busy = false;
    bool m_exported = false;
    bool m_shownOnce = false;

    wxDECLARE_DYNAMIC_CLASS(ExportDatabaseWizard);
};
