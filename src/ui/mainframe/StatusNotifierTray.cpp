/*
 * Shows the tray icon through a StatusNotifierItem and passes what the user does with it to the
 * TrayIconHost. Create gathers the icon images and callbacks, starts the item and then fills its
 * menu. The desktop draws that menu itself or asks for one, in which case the main window shows a
 * wxMenu built from the same items. Both ways end in RunMenuItem, so the two menus act alike.
 */
#include "ui/mainframe/StatusNotifierTray.h"

#include "appearance/StatusIconPixmap.h"
#include "ui/appearance/ToolbarIcons.h"
#include "ui/appearance/WindowHelpers.h"
#include "ui/mainframe/TrayIcon.h"
#include "ui/platform/DesktopSession.h"
#include "ui/platform/StatusNotifierItem.h"

#include <wx/menu.h>

namespace
{
constexpr int kMenuIconSize = 16;
} // namespace

std::unique_ptr<StatusNotifierTray> StatusNotifierTray::Create(TrayIconHost& host, const wxString& tooltip)
{
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<StatusNotifierTray> tray(new StatusNotifierTray(host));
    StatusNotifierItem::Appearance look;
    look.id = DesktopSession::kApplicationId;
    look.title = tooltip.utf8_string();
    look.toolTip = look.title;
    // A size that yields no icon is left out, so the list may hold fewer than four images.
    for (int size : {16, 22, 32, 48})
    {
        const wxIcon icon = CTrayIcon::GetAppIcon(size);
        if (!icon.IsOk())
            continue;
        wxBitmap bitmap;
        bitmap.CopyFromIcon(icon);
        const wxImage image = bitmap.ConvertToImage();
        look.icon.push_back({image.GetWidth(), image.GetHeight(), StatusIconPixmap::ToArgb32(image)});
    }
    // The callbacks keep the plain address, because the unique_ptr is moved out on return while
    // the object stays where it is.
    StatusNotifierTray* self = tray.get();
    StatusNotifierItem::Callbacks callbacks;
    callbacks.activate = [self](const std::string& token)
    {
        // The token has to reach the host before the showing it is meant for.
        self->m_host.UseActivationToken(token);
        self->m_host.ShowFromTray();
    };
    callbacks.contextMenu = [self](int, int) { self->ShowMenuFromWindow(); };
    callbacks.menu.clicked = [self](int id) { self->RunMenuItem(id); };
    callbacks.menu.aboutToShow = [self] { self->RefreshMenu(); };
    tray->m_item = StatusNotifierItem::Start(std::move(look), std::move(callbacks));
    if (!tray->m_item)
        return nullptr;
    // RefreshMenu uses m_item without a check, so it may run only after the start has succeeded.
    tray->RefreshMenu();
    return tray;
}

StatusNotifierTray::StatusNotifierTray(TrayIconHost& host) : m_host(host) {}

// Defined here because the header only declares StatusNotifierItem, and unique_ptr needs the full
// type to delete it.
StatusNotifierTray::~StatusNotifierTray() = default;

bool StatusNotifierTray::IsShown() const
{
    return m_item && m_item->IsShown();
}

bool StatusNotifierTray::IsAvailable()
{
    return StatusNotifierItem::IsHostAvailable();
}

// The ids are those of CTrayIcon, which RunMenuItem compares against. An item whose bitmap is
// missing stays in the list with an empty icon string.
std::vector<TrayMenuItem> StatusNotifierTray::MenuItems(int toolbarSetting)
{
    auto icon = [toolbarSetting](const char* name)
    {
        const wxBitmapBundle bundle = ToolbarIcons::MenuBitmap(name, toolbarSetting);
        if (!bundle.IsOk())
            return std::string();
        return StatusIconPixmap::ToPng(
            bundle.GetBitmap(wxSize(kMenuIconSize, kMenuIconSize)).ConvertToImage());
    };
    std::vector<TrayMenuItem> items;
    items.push_back({CTrayIcon::ID_OPEN_MAIN_WINDOW, false, _("&Open main window"), icon("open_main")});
    items.push_back({kSeparatorId, true, wxString(), std::string()});
    items.push_back({CTrayIcon::ID_EXIT, false, _("E&xit"), icon("power")});
    return items;
}

// Rebuilds the whole list each time the menu is about to show, so a changed toolbar style is
// picked up.
void StatusNotifierTray::RefreshMenu()
{
    m_item->Menu().SetItems(MenuItems(m_host.GetToolbarSetting()));
}

// Other ids do nothing, including the negative number ChooseFromTrayMenu gives when nothing was
// chosen.
void StatusNotifierTray::RunMenuItem(int id)
{
    if (id == CTrayIcon::ID_OPEN_MAIN_WINDOW)
        m_host.ShowMainWindow();
    else if (id == CTrayIcon::ID_EXIT)
        m_host.ExitApplication(false);
}

void StatusNotifierTray::ShowMenuFromWindow()
{
    // A host that draws no menu: the same menu, over the main window.
    wxMenu menu;
    for (const TrayMenuItem& item : MenuItems(m_host.GetToolbarSetting()))
        if (item.separator)
            menu.AppendSeparator();
        else
            AppendMenuItem(&menu, item.id, item.label, wxEmptyString,
                           ToolbarIcons::MenuBitmap(item.id == CTrayIcon::ID_EXIT ? "power" : "open_main",
                                                    m_host.GetToolbarSetting()),
                           wxBitmapBundle());
    RunMenuItem(m_host.ChooseFromTrayMenu(menu));
}
