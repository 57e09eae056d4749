/*
 * Passes accessible names and roles to the ATK object of a window's GTK widget, which Accessible
 * looks up anew for each call. Without a widget the setters do nothing and the getter returns an
 * empty string.
 */
#include "ui/platform/GtkAccessibility.h"

#include <gtk/gtk.h>
#include <wx/window.h>

namespace GtkAccessibility
{
namespace
{
AtkObject* Accessible(wxWindow* window)
{
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    return widget ? gtk_widget_get_accessible(widget) : nullptr;
}
} // namespace

void SetAccessibleName(wxWindow* window, const wxString& name)
{
    if (AtkObject* accessible = Accessible(window))
        atk_object_set_name(accessible, name.utf8_str());
}

wxString GetAccessibleName(wxWindow* window)
{
    AtkObject* accessible = Accessible(window);
    // The string belongs to the ATK object and may be null, so it is copied into a wxString here.
    const char* name = accessible ? atk_object_get_name(accessible) : nullptr;
    return name ? wxString::FromUTF8(name) : wxString();
}

void SetAccessibleRole(wxWindow* window, Role role)
{
    AtkObject* accessible = Accessible(window);
    if (!accessible)
        return;
    // This start value also covers a role outside the enumeration, which no case would match.
    AtkRole atkRole = ATK_ROLE_PUSH_BUTTON;
    switch (role)
    {
    case Role::PushButton:
        atkRole = ATK_ROLE_PUSH_BUTTON;
        break;
    case Role::ToggleSwitch:
        atkRole = ATK_ROLE_TOGGLE_BUTTON;
        break;
    case Role::ComboBox:
        atkRole = ATK_ROLE_COMBO_BOX;
        break;
    case Role::Text:
        atkRole = ATK_ROLE_ENTRY;
        break;
    }
    atk_object_set_role(accessible, atkRole);
}
} // namespace GtkAccessibility
