// A menu published on the session bus with the dbusmenu protocol
// (com.canonical.dbusmenu), which status-icon hosts draw themselves.
#pragma once

#include "app/TrayMenuModel.h"

#include <gio/gio.h>

#include <functional>
#include <string>

class DBusMenuExporter
{
public:
    struct Callbacks
    {
        // An item was chosen; runs on the GUI thread after the call was answered.
        std::function<void(int id)> clicked;
        // The host is about to show the menu: a chance to refresh the items.
        std::function<void()> aboutToShow;
    };

    DBusMenuExporter(GDBusConnection* connection, std::string path, Callbacks callbacks);
    ~DBusMenuExporter();
    DBusMenuExporter(const DBusMenuExporter&) = delete;
    DBusMenuExporter& operator=(const DBusMenuExporter&) = delete;

    bool IsExported() const { return m_registration != 0; }
    const std::string& GetPath() const { return m_path; }
    // Hosts are told (LayoutUpdated) when the items change.
    void SetItems(std::vector<TrayMenuItem> items);
    const TrayMenuModel& GetModel() const { return m_model; }

private:
    static void OnMethodCall(GDBusConnection*, const char* sender, const char* path, const char* interface,
                             const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer self);
    static GVariant* OnGetProperty(GDBusConnection*, const char* sender, const char* path,
                                   const char* interface, const char* property, GError** error,
                                   gpointer self);
    GVariant* ItemProperties(int id, GVariant* names) const;
    GVariant* Layout(int id, int depth, GVariant* names) const;
    void Clicked(int id);

    GDBusConnection* m_connection;
    std::string m_path;
    Callbacks m_callbacks;
    TrayMenuModel m_model;
    unsigned m_registration = 0;
    guint m_idle = 0;
    std::vector<int> m_clicks;
};
