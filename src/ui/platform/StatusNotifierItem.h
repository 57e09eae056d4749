// The program's status icon on desktops that show StatusNotifierItems
// (org.kde.StatusNotifierItem): a name and object of our own on the session
// bus, registered with the desktop's org.kde.StatusNotifierWatcher and again
// whenever a new watcher appears. Its menu is a dbusmenu at /MenuBar.
#pragma once

#include "ui/platform/DBusMenuExporter.h"

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class StatusNotifierItem
{
public:
    struct Pixmap
    {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> argb; // network byte order
    };
    struct Appearance
    {
        std::string id;
        std::string title;
        std::string toolTip;
        std::vector<Pixmap> icon;
    };
    struct Callbacks
    {
        // The left click (Activate) and the middle click (SecondaryActivate);
        // run on the GUI thread after the call was answered. token is the
        // activation token the host gave for it, or empty.
        std::function<void(const std::string& token)> activate;
        // A host that draws no dbusmenu asks for the menu at screen x, y.
        std::function<void(int x, int y)> contextMenu;
        DBusMenuExporter::Callbacks menu;
    };

    // nullptr without a session bus.
    static std::unique_ptr<StatusNotifierItem> Start(Appearance appearance, Callbacks callbacks);
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // Whether a watcher accepted the item and has a host that shows it.
    bool IsShown() const { return m_registered && m_hostRegistered; }
    const std::string& GetBusName() const { return m_busName; }
    DBusMenuExporter& Menu() { return *m_menu; }
    void SetToolTip(const std::string& toolTip);

    // Whether the session has a watcher with a registered host (asks the bus).
    static bool IsHostAvailable();

    static constexpr const char* kObjectPath = "/StatusNotifierItem";
    static constexpr const char* kMenuPath = "/MenuBar";

private:
    StatusNotifierItem() = default;
    static void OnMethodCall(GDBusConnection*, const char* sender, const char* path, const char* interface,
                             const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer self);
    static GVariant* OnGetProperty(GDBusConnection*, const char* sender, const char* path,
                                   const char* interface, const char* property, GError** error,
                                   gpointer self);
    GVariant* PixmapsVariant() const;
    void TryRegister();
    void ReadHostRegistered();
    void Defer(std::function<void()> work);

    GDBusConnection* m_connection = nullptr;
    std::unique_ptr<DBusMenuExporter> m_menu;
    Appearance m_appearance;
    Callbacks m_callbacks;
    std::string m_busName;
    std::string m_token;
    unsigned m_registration = 0;
    guint m_ownName = 0;
    guint m_watchWatcher = 0;
    guint m_hostSignals = 0;
    bool m_nameAcquired = false;
    bool m_watcherPresent = false;
    bool m_registered = false;
    bool m_hostRegistered = false;
    GCancellable* m_cancellable = nullptr;
    guint m_idle = 0;
    std::vector<std::function<void()>> m_pending;
};
