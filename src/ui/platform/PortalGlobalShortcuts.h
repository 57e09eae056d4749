// Our global shortcut through the XDG desktop portal's GlobalShortcuts
// interface: a session, one shortcut bound with a preferred trigger, and the
// Activated signal. The portal answers through request objects, so binding
// completes later, on the GLib main loop.
#pragma once

#include <functional>
#include <string>

class SessionBus;
typedef struct _GVariant GVariant;

class PortalGlobalShortcuts
{
public:
    // bus must outlive this.
    PortalGlobalShortcuts(SessionBus& bus, std::string shortcutId, std::string description);
    ~PortalGlobalShortcuts();
    PortalGlobalShortcuts(const PortalGlobalShortcuts&) = delete;
    PortalGlobalShortcuts& operator=(const PortalGlobalShortcuts&) = delete;

    // Whether the session's portal offers the interface.
    static bool IsServed(const SessionBus& bus);

    // Binds the shortcut in a new session with trigger as the preferred
    // trigger; the old session stays in force until the new one is bound.
    // Empty: no shortcut, every session closed. False when the portal
    // refused the request at once; onBound tells the outcome later.
    bool Bind(const std::string& trigger);
    void Close();

    std::function<void()> onActivated;
    std::function<void(bool bound)> onBound;

private:
    bool Request(const char* method, GVariant* parameters, const std::string& token,
                 void (PortalGlobalShortcuts::*onResponse)(unsigned int, GVariant*));
    void OnSessionCreated(unsigned int response, GVariant* results);
    void OnShortcutsBound(unsigned int response, GVariant* results);
    void DropRequest();
    void CloseSession(std::string& path);
    static void OnResponseSignal(struct _GDBusConnection*, const char*, const char*, const char*, const char*,
                                 GVariant* parameters, void* self);
    static void OnActivatedSignal(struct _GDBusConnection*, const char*, const char*, const char*,
                                  const char*, GVariant* parameters, void* self);

    SessionBus& m_bus;
    std::string m_shortcutId;
    std::string m_description;
    std::string m_trigger;
    std::string m_session; // object path of the session in force
    std::string m_pending; // the session being bound
    unsigned int m_requestSubscription = 0;
    void (PortalGlobalShortcuts::*m_onResponse)(unsigned int, GVariant*) = nullptr;
    unsigned int m_activatedSubscription = 0;
    unsigned int m_tokens = 0;
};
