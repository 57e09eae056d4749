// The New note dialog: name, format and place of a note about to be created.
// It creates nothing itself; it remembers the chosen format and place.
#pragma once

#include <wx/dialog.h>

class wxCheckBox;
class wxRadioButton;
class wxTextCtrl;

class AddNoteDlg : public wxDialog
{
public:
    AddNoteDlg(wxWindow* parent, const wxString& defaultName, bool addAsChild);
    ~AddNoteDlg() override;

    wxString GetNoteName() const;
    bool IsMarkdown() const;
    bool IsAddAtTop() const;
    bool IsAddAsChild() const;
    // /Options/NewNoteMarkdown, for notes created without the dialog.
    static bool IsMarkdownByDefault();

    wxTextCtrl* GetNameField() const { return m_name; }
    wxRadioButton* GetMarkdownButton() const { return m_markdown; }
    wxCheckBox* GetAddAsChildCheck() const { return m_addAsChild; }
    wxCheckBox* GetAddAtTopCheck() const { return m_addAtTop; }

    void OnOkClick(wxCommandEvent& event);

private:
    wxTextCtrl* m_name = nullptr;
    wxRadioButton* m_markdown = nullptr;
    wxCheckBox* m_addAsChild = nullptr;
    wxCheckBox* m_addAtTop = nullptr;
};
