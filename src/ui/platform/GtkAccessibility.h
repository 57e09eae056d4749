// Names and roles that screen readers see for windows the program draws itself
// (ATK objects of the windows' GTK widgets).
#pragma once

#include <wx/string.h>

class wxWindow;

namespace GtkAccessibility
{
enum class Role
{
    PushButton,
    ToggleSwitch,
    ComboBox,
    Text,
};

// Sets the accessible name of the window's widget; an empty name clears it.
void SetAccessibleName(wxWindow* window, const wxString& name);
// The accessible name of the window's widget (empty when it has none).
wxString GetAccessibleName(wxWindow* window);
void SetAccessibleRole(wxWindow* window, Role role);
} // namespace GtkAccessibility
