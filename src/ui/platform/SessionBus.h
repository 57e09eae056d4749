// The desktop's session bus (GDBus), never started on demand: either a private connection, so that its
// signals and names are our own and a changed $DBUS_SESSION_BUS_ADDRESS is honoured, or the one GLib shares.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

class SessionBus
{
public:
    // A private connection; nullptr when the session has no bus.
    static std::unique_ptr<SessionBus> Open();
    // A new reference to the shared connection, or nullptr when the session has no bus (no address and
    // no bus socket in the runtime folder: GLib would otherwise try to start one).
    static GDBusConnection* Get();
    // Whether the session has a bus to connect to, without starting one.
    static bool Available();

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
