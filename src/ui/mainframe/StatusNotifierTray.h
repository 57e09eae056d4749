// The tray icon on desktops that show StatusNotifierItems (Plasma, and
// Wayland desktops with a status-icon host): the same clicks and menu as
// CTrayIcon, drawn by the desktop.
#pragma once

#include "app/TrayMenuModel.h"
#include "ui/mainframe/TrayIconHost.h"

#include <wx/string.h>

#include <memory>
#include <vector>

class StatusNotifierItem;

class StatusNotifierTray
{
public:
    // nullptr without a session bus.
    static std::unique_ptr<StatusNotifierTray> Create(TrayIconHost& host, const wxString& tooltip);
    ~StatusNotifierTray();

    // Whether the desktop shows the icon now.
    bool IsShown() const;
    // Whether the session has a desktop that would show it.
    static bool IsAvailable();

    // The menu's items in the current toolbar icon style.
    static std::vector<TrayMenuItem> MenuItems(int toolbarSetting);
    static constexpr int kSeparatorId = 100;

private:
    explicit StatusNotifierTray(TrayIconHost& host);
    void RunMenuItem(int id);
    void ShowMenuFromWindow();
    void RefreshMenu();

    TrayIconHost& m_host;
    std::unique_ptr<StatusNotifierItem> m_item;
};
