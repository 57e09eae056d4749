<<<<<<< HEAD
// A private connection to the session bus (GDBus), so that its signals and
// names are our own and a changed $DBUS_SESSION_BUS_ADDRESS is honoured.
#pragma once

#include <memory>
#include <string>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

class SessionBus
{
public:
    // nullptr when there is no session bus.
    static std::unique_ptr<SessionBus> Open();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    GDBusConnection* Connection() const { return m_connection; }
    bool NameHasOwner(const char* name) const;
    // A method call that waits at most timeoutMs; the reply (to unref), or
    // nullptr with the error's text in error.
    GVariant* Call(const char* destination, const char* path, const char* interface, const char* method,
                   GVariant* parameters, const char* replyType, int timeoutMs,
                   std::string* error = nullptr) const;

private:
    explicit SessionBus(GDBusConnection* connection) : m_connection(connection) {}
    GDBusConnection* m_connection;
};
=======
// The session bus of the desktop, shared with GLib; never started on demand.
#pragma once

#include <gio/gio.h>

namespace SessionBus
{
// A new reference to the session bus, or nullptr when the session has none
// (no address and no bus socket in the runtime folder: GLib would otherwise
// try to start one).
GDBusConnection* Get();
} // namespace SessionBus
>>>>>>> wayland-tray-clip
