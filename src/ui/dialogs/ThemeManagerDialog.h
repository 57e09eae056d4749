// The "Manage themes" dialog: the built-in choices and the user themes in one
// list; create (from the selected entry), edit and delete user themes on a
// working copy that the caller gets back only after OK.
#pragma once

#include "ui/appearance/UserThemes.h"

#include <functional>
#include <vector>
#include <wx/dialog.h>

class ThemeEditor;
class wxListBox;

class ThemeManager : public wxDialog
{
public:
    ThemeManager(wxWindow* parent, const std::vector<UserTheme>& themes, int appearance,
                 const wxString& selectedId);

    // The list's selected entry minus the three built-in ones, when that is a
    // theme of the working copy; else -1.
    int SelectedUserThemeIndex() const;
    void PopulateList(const wxString& id, int appearance);
    void OnCreate();
    void OnEdit();
    void OnDelete();

    wxListBox* GetList() const { return m_list; }
    std::vector<UserTheme>& Themes() { return m_themes; }
    const wxString& ResultId() const { return m_resultId; }
    bool SelectionChanged() const { return m_selectionChanged; }
    bool ApplyNow() const { return m_applyNow; }

private:
    // Runs the editor on the theme; true with the edited theme after "Save and apply".
    bool RunEditor(UserTheme& theme);
    // Ends the manager after a saved theme: select it and apply at once.
    void ChooseSavedTheme(const wxString& id);

    std::vector<UserTheme> m_themes;
    wxString m_resultId;
    bool m_selectionChanged = false;
    bool m_applyNow = false;
    wxListBox* m_list = nullptr;
};

// Runs the manager modally. After OK: the list becomes the edited one, id the
// chosen theme (empty: the built-in "System"), and the two flags tell whether
// to select it and to apply the settings at once; returns true. Otherwise
// returns false and changes nothing.
bool ShowThemeManager(wxWindow* parent, std::vector<UserTheme>& themes, int appearance,
                      const wxString& selectedId, wxString& id, bool& selectionChanged, bool& applyNow);
