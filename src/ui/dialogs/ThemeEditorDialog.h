// The "Edit theme" dialog: name, light or dark appearance and the twelve
// colours of one user theme, a live preview and a weak-contrast warning.
// The caller's theme changes only when it copies GetTheme() after wxID_OK.
#pragma once

#include "ui/appearance/UserThemes.h"

#include <vector>
#include <wx/dialog.h>

class ThemePreview;
class wxChoice;
class wxColourPickerCtrl;
class wxStaticText;
class wxTextCtrl;

// Sizes (DIP) limited to the work area of the parent's display (display 0
// when it lies on none), minimum first; centred and moved inside the area.
void FitDialogToDisplay(wxDialog* dialog, const wxSize& size, const wxSize& minimum);

class ThemeEditor : public wxDialog
{
public:
    ThemeEditor(wxWindow* parent, const UserTheme& theme, const std::vector<UserTheme>* themes);

    const UserTheme& GetTheme() const { return m_theme; }
    // The warning text now shown (empty without a warning).
    wxString GetWarningText() const;
    wxColourPickerCtrl* GetPicker(size_t role) const { return m_pickers.at(role); }
    // Sets a role's colour as the picker would.
    void SetRoleColour(size_t role, const wxColour& colour);
    void ResetRole(size_t role);
    void ResetAll();
    void SetDark(bool dark);
    void OnSave();

private:
    void UpdateContrastWarning();

    UserTheme m_theme;
    const std::vector<UserTheme>* m_themes;
    wxTextCtrl* m_name = nullptr;
    wxChoice* m_appearance = nullptr;
    wxStaticText* m_warning = nullptr;
    ThemePreview* m_preview = nullptr;
    std::vector<wxColourPickerCtrl*> m_pickers;
};
