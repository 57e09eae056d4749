// Command icons for menus and the toolbar, in the Fluent style (painted in the
// theme's text colour) or the classic PNG style, the main window's toolbar and
// the walker that gives a menu tree its icons.
#pragma once

#include "appearance/CommandIcons.h"

#include <wx/bmpbndl.h>
#include <wx/colour.h>
#include <wx/toolbar.h>

class wxMenu;

namespace ToolbarIcons
{
// {command id, command-icon name, matches the item whose submenu holds the id}
struct MenuBitmapEntry
{
    int commandId;
    const char* iconName;
    bool bySubmenu;
};

// The zip archive of the classic PNG icons ("resource.bin" beside the program).
// Without one the classic settings draw the Fluent icons.
void SetClassicIconArchive(const wxString& path);
const wxString& GetClassicIconArchive();

wxBitmapBundle Bitmap(const wxString& name, int setting, int size, bool disabled);
wxBitmapBundle MenuBitmap(const wxString& name, int setting);
wxBitmapBundle ToolbarBitmap(const wxString& name, int setting, bool disabled);
// The setting from the global configuration (created if needed).
int ReadToolbarSetting();
wxColour GetDisabledIconColour();

// The main window's toolbar; dropdownToolId names its drop-down tool, whose
// arrow follows the disabled icon colour while the tool is disabled.
class Toolbar : public wxToolBar
{
public:
    Toolbar(wxWindow* parent, int id, int dropdownToolId);
    ~Toolbar() override;
    int GetDropdownToolId() const { return m_dropdownToolId; }

private:
    int m_dropdownToolId;
};

Toolbar* CreateToolbar(wxWindow* parent, int id, int dropdownToolId);
// Colours and spacing of a toolbar for the icon size.
void StyleToolbar(wxToolBar* toolbar, int iconSize);
void SetMenuBitmaps(wxMenu* menu, int setting, const MenuBitmapEntry* begin, const MenuBitmapEntry* end);
} // namespace ToolbarIcons
