// The question which database to keep when synchronised copies cannot be
// reconciled (or a synchronisation folder is used for the first time): a
// list of the candidates, an explanation and "Use selected database".
#pragma once

#include <wx/arrstr.h>
#include <wx/dialog.h>

class wxButton;
class wxListBox;

class SyncChoiceDialog : public wxDialog
{
public:
    // rows: the candidates as shown, in the caller's order; conflict: changes
    // were made on more than one computer.
    SyncChoiceDialog(wxWindow* parent, const wxArrayString& rows, bool conflict);

    wxListBox* GetList() const { return m_list; }
    // The chosen row (an index into the caller's rows), or wxNOT_FOUND.
    int GetSelection() const;
    wxButton* GetUseButton() const { return m_use; }

private:
    wxListBox* m_list = nullptr;
    wxButton* m_use = nullptr;
};
