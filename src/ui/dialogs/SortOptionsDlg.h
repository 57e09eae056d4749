// The Sort options dialog: which notes to sort, by which key, and how. It
// remembers the choice; the caller sorts.
#pragma once

#include <wx/dialog.h>

class wxCheckBox;
class wxRadioButton;

class CSortOptionsDlg : public wxDialog
{
public:
    CSortOptionsDlg();
    CSortOptionsDlg(wxWindow* parent, bool hasSubNotes, wxWindowID id, const wxString& title,
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                    long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL);

    // 0 the notes at the current level, 1 the sub-notes of the current item.
    int GetTarget() const;
    void SetTarget(int target);
    // 0 name, 1 creation time, 2 last modification date.
    int GetSortBy() const;
    void SetSortBy(int sortBy);

    wxRadioButton* m_CurrentLevelRadio = nullptr;
    wxRadioButton* m_SubNotesRadio = nullptr;
    wxCheckBox* m_RecursiveCheck = nullptr;
    wxRadioButton* m_NameRadio = nullptr;
    wxRadioButton* m_CreationTimeRadio = nullptr;
    wxRadioButton* m_ModificationDateRadio = nullptr;
    wxCheckBox* m_FoldersFirstCheck = nullptr;
    wxCheckBox* m_DescendingCheck = nullptr;

    void OnOkClick(wxCommandEvent& event);

private:
    void CreateControls();
    void LoadOptions();
    void SaveOptions();

    bool m_hasSubNotes = false;

    wxDECLARE_DYNAMIC_CLASS(CSortOptionsDlg);
    wxDECLARE_EVENT_TABLE();
};
