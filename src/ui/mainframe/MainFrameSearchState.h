// The main window's search state: the search panel and its layout, the
// search across notes with the filtered tree, and the find dialog.
#pragma once

#include "ui/mainframe/MainFrame.h"

#include <cstddef>
#include <memory>
#include <unordered_set>
#include <wx/fdrepdlg.h>
#include <wx/treebase.h>

class MyDataProvider;
class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxTextCtrl;

struct MainFrame::SearchState
{
    // The search panel's controls, children of the window.
    wxWindow* panel = nullptr;
    wxTextCtrl* box = nullptr; // the search box's text field
    FluentSearchBox* field = nullptr;
    wxButton* nextButton = nullptr;
    wxButton* previousButton = nullptr;
    wxCheckBox* matchCaseBox = nullptr;
    wxCheckBox* filterTreeBox = nullptr;
    wxBoxSizer* mainSizer = nullptr;
    wxBoxSizer* rowSizer = nullptr;
    wxBoxSizer* buttonSizer = nullptr;
    wxBoxSizer* optionSizer = nullptr;
    int panelWidth = -1;
    bool layoutRunning = false;
    bool layoutUpdatePending = false;

    // The search across notes and the tree it filters.
    bool filterStale = true;
    bool treeFiltered = false;
    bool panelSearch = false;
    wxTreeItemId lastTextMatch;
    wxTreeItemId lastNameMatch;
    int filterNoteId = 0;
    // The notes the search across notes found in one read of the store, and
    // what that read depended on.
    struct NoteMatches
    {
        bool valid = false;
        const MyDataProvider* store = nullptr;
        size_t commits = 0;
        wxString needle;
        bool matchCase = false;
        bool markdownAsPlainText = false;
        std::unordered_set<int> ids;

        // Read from this store for this search, and still current.
        bool Answer(MyDataProvider* from, const wxString& text, bool withCase, bool plainText) const;
    };
    NoteMatches noteMatches;
    // The walk of the search across notes in progress, or null.
    struct NoteWalk;
    NoteWalk* walk = nullptr;

    // The find and find-and-replace dialog over the current note.
    std::unique_ptr<wxFindReplaceData> findData;
    wxFindReplaceDialog* findDialog = nullptr;
    bool findReplaceVariant = false;
};
