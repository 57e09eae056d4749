// Rules of the theme dialogs that need no window: ids and names of new user
// themes, the name check of the editor and the weak-contrast test.
#pragma once

#include "ui/appearance/UserThemes.h"

#include <functional>
#include <vector>
#include <wx/string.h>

class wxWindow;

// The first "theme<N>" (N = 1, 2, ...) that no theme of the list has as id.
wxString MakeUniqueThemeId(const std::vector<UserTheme>& themes);
// "New theme", else "New theme 2", "New theme 3", ... whichever no theme of
// the list is named (without regard to case).
wxString MakeNewThemeName(const std::vector<UserTheme>& themes);
// Empty when the (trimmed) name may be saved for the theme with this id,
// else the message that refuses it.
wxString CheckThemeName(const wxString& name, const wxString& id, const std::vector<UserTheme>& themes);
// Some text or accent colour of the set is below its contrast minimum.
bool HasWeakContrast(const ThemeColours& colours);

// Shows a message box for the theme dialogs (replaceable, so that tests can
// answer it); returns wxYES, wxNO, wxOK or wxCANCEL.
using ThemeMessageFunction =
    std::function<int(wxWindow* parent, const wxString& text, const wxString& caption, long style)>;
int ShowThemeMessage(wxWindow* parent, const wxString& text, const wxString& caption, long style);
// Installs a replacement (an empty function restores the message box); returns the previous one.
ThemeMessageFunction SetThemeMessageFunction(ThemeMessageFunction function);
