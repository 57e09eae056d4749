/*
 * Turns a command name and a toolbar setting into an icon, and puts icons on menu items and styles
 * on toolbars. Requests for menus and toolbars meet in Bitmap, which picks between a Fluent glyph
 * tinted with a colour of the current theme and a PNG from the classic archive. The archive path
 * is state shared by these functions, so it has to be set before classic icons can appear. A
 * Fluent bitmap is made for the colour of that moment and has to be requested again after a theme
 * change.
 */
#include "ui/appearance/ToolbarIcons.h"

#include "ui/appearance/AppearanceCss.h"
#include "ui/appearance/FluentIcons.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/appearance/WindowHelpers.h"
#include "ui/platform/GtkWidgets.h"

#include <wx/config.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/menu.h>

namespace ToolbarIcons
{
namespace
{
wxString& ClassicArchive()
{
    // Built on first use, so the path can be set whatever the order in which static objects are
    // initialised.
    static wxString path;
    return path;
}

bool HasClassicArchive()
{
    // The disk is asked on each call: if the archive goes away, the next request falls back to
    // Fluent.
    return !ClassicArchive().empty() && wxFileName::FileExists(ClassicArchive());
}

// Menu items that have a submenu directly holding an item of the id.
bool SubmenuHolds(const wxMenuItem* item, int commandId)
{
    const wxMenu* submenu = item->GetSubMenu();
    return submenu && submenu->FindChildItem(commandId) != nullptr;
}
} // namespace

void SetClassicIconArchive(const wxString& path)
{
    ClassicArchive() = path;
}

const wxString& GetClassicIconArchive()
{
    return ClassicArchive();
}

wxBitmapBundle Bitmap(const wxString& name, int setting, int size, bool disabled)
{
    const CommandIcon* icon = FindCommandIcon(name);
    wxCHECK_MSG(icon, wxBitmapBundle(), "Unknown command icon: " + name);
    if (IsFluentSetting(setting) || icon->fluentOnly || !HasClassicArchive())
    {
        const wxColour colour = disabled ? GetDisabledIconColour() : GetThemeColours().Text;
        return FluentIcons::Get(FluentIconForSize(*icon, size), colour, wxSize(size, size));
    }
    // From here on a missing entry or an unreadable picture gives an empty bundle; there is no
    // second fallback to Fluent.
    const wxString entry = ClassicIconEntry(*icon, size);
    if (entry.empty())
        return wxBitmapBundle();
    const wxImage image = GetImageFromZipResource(ClassicArchive(), entry, wxBITMAP_TYPE_PNG);
    return image.IsOk() ? wxBitmapBundle(wxBitmap(image)) : wxBitmapBundle();
}

wxBitmapBundle MenuBitmap(const wxString& name, int setting)
{
    return Bitmap(name, setting, 16, false);
}

wxBitmapBundle ToolbarBitmap(const wxString& name, int setting, bool disabled)
{
    return Bitmap(name, setting, IconSizeForSetting(setting), disabled);
}

int ReadToolbarSetting()
{
    return ReadToolbarSetting(*wxConfigBase::Get());
}

wxColour GetDisabledIconColour()
{
    return GetThemeColours().dark ? wxColour(0x77, 0x77, 0x77) : wxColour(0x99, 0x99, 0x99);
}

Toolbar::Toolbar(wxWindow* parent, int id, int dropdownToolId)
    : wxToolBar(parent, id, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER,
                "toolbar"),
      m_dropdownToolId(dropdownToolId)
{
}

Toolbar::~Toolbar() = default;

Toolbar* CreateToolbar(wxWindow* parent, int id, int dropdownToolId)
{
    return new Toolbar(parent, id, dropdownToolId);
}

void StyleToolbar(wxToolBar* toolbar, int iconSize)
{
    if (!toolbar)
        return;
    const ThemeColours& colours = GetThemeColours();
    toolbar->SetBackgroundColour(colours.WindowBackground);
    toolbar->SetForegroundColour(colours.Text);
    toolbar->SetToolPacking(toolbar->FromDIP(12));
    toolbar->SetToolSeparation(toolbar->FromDIP(8));
    // The padding around the tools comes from the style sheet.
    GtkWidgets::SetCssName(toolbar, kThemedToolbarCssName);
    // Just the class equal to iconSize stays on: going from 16 to 32 clears the 16 class, and a
    // size outside these three leaves none of them.
    for (const int size : {16, 24, 32})
        GtkWidgets::SetStyleClass(toolbar, ToolbarIconSizeClass(size).c_str(), size == iconSize);
    RefreshAppearanceCss();
}

void SetMenuBitmaps(wxMenu* menu, int setting, const MenuBitmapEntry* begin, const MenuBitmapEntry* end)
{
    if (!menu)
        return;
    for (size_t position = 0; position < menu->GetMenuItemCount(); ++position)
    {
        wxMenuItem* item = menu->FindItemByPosition(position);
        if (wxMenu* submenu = item->GetSubMenu())
            SetMenuBitmaps(submenu, setting, begin, end);
        // The first matching entry wins, so the order of the table matters when two entries fit
        // one item.
        const MenuBitmapEntry* entry = begin;
        while (entry != end &&
               !(entry->bySubmenu ? SubmenuHolds(item, entry->commandId) : item->GetId() == entry->commandId))
            ++entry;
        // GTK shows pictures on plain items only.
        if (entry == end || item->GetKind() != wxITEM_NORMAL)
            continue;
        item->SetBitmap(MenuBitmap(entry->iconName, setting));
        // GTK gives an item room for a picture only when the item goes into
        // the menu (the picture itself follows when the menu is shown): put an
        // item that is already there in again.
        if (item->GetMenuItem())
        {
            // Remove hands the item back without deleting it, and Insert gives it to the menu
            // again. Using the same position keeps the item count and the loop index valid.
            menu->Remove(item);
            menu->Insert(position, item);
        }
    }
}
} // namespace ToolbarIcons
