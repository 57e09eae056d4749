// The global hot key through the desktop's own service, for Wayland
// sessions, where no program can grab keys: KWin's kglobalaccel on KDE
// Plasma (its portal binds nothing for an unsandboxed program until the user
// assigns a key), else the XDG desktop portal's GlobalShortcuts.
#pragma once

#include "hotkey/HotKey.h"

#include <functional>
#include <memory>

class SessionBus;
class KGlobalAccelShortcut;
class PortalGlobalShortcuts;

class DesktopHotKey
{
public:
    enum class Service
    {
        None, // GNOME 43: the user binds a desktop shortcut to the program instead
        KGlobalAccel,
        Portal
    };

    // A Wayland compositor runs the session, whatever backend our windows use.
    static bool IsWaylandSession();
    // The service a hot key goes through in this session (None on X11).
    static Service FindService();

    // nullptr when the session has no service.
    static std::unique_ptr<DesktopHotKey> Connect();
    ~DesktopHotKey();
    DesktopHotKey(const DesktopHotKey&) = delete;
    DesktopHotKey& operator=(const DesktopHotKey&) = delete;

    Service GetService() const { return m_service; }
    // Makes hotKey the shortcut (the empty hot key or a tap gesture: none).
    // False when the service refuses it; the portal may still refuse later,
    // which onRefused tells.
    bool Bind(const HotKey& hotKey);

    std::function<void()> onPressed;
    std::function<void()> onRefused;

private:
    DesktopHotKey(std::unique_ptr<SessionBus> bus, Service service);
    static Service Probe(const SessionBus& bus);

    std::unique_ptr<SessionBus> m_bus;
    Service m_service;
    std::unique_ptr<KGlobalAccelShortcut> m_kglobalaccel;
    std::unique_ptr<PortalGlobalShortcuts> m_portal;
};
