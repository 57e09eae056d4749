// Small GTK operations on the native widgets of wx windows.
#pragma once

class wxMenu;
class wxMenuItem;
class wxString;
class wxWindow;

namespace GtkWidgets
{
// Names the window's widget for the style sheet ("#name").
void SetCssName(wxWindow* window, const char* name);
// Adds or removes a style class (".class") on the window's widget.
void SetStyleClass(wxWindow* window, const char* styleClass, bool on);
// Switches GTK's own tooltips off on the window's widget and all widgets inside it.
void DisableNativeToolTips(wxWindow* window);
// Position of the toolbar item under a point in the toolbar's client
// coordinates, or -1 (wx's own lookup is not available on GTK).
int ToolbarItemAt(wxWindow* toolbar, int x, int y);
// Lets mouse input pass through the (realised) window.
void SetInputTransparent(wxWindow* window);
// Gives the window a rounded outline of the size; false when it has no native window.
bool SetRoundedShape(wxWindow* window, int width, int height, int radius);
// Sets the title of the window's native GTK window.
void SetNativeTitle(wxWindow* window, const wxString& title);
// Takes the picture off a menu item: GTK gives items with a stock id its own
// stock picture.
void RemoveMenuItemImage(wxMenuItem* item);
// Brings the styles of the window's widgets and of every widget inside it up
// to date now rather than at GTK's next frame, so that sizes asked for right
// after a font change follow the new font.
void UpdateStylesNow(wxWindow* window);
// The same for a menu (its popup window and items, not its submenus): GTK
// restyles a menu that is not open only as it opens, too late for its size.
void UpdateMenuStylesNow(wxMenu* menu);
// Lets menu items show their pictures (GTK hides them unless its settings say otherwise).
void ShowMenuImages();
} // namespace GtkWidgets
