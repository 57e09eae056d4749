/*
 * Connects to the D-Bus session bus and makes blocking calls on it. Both ways of getting a
 * connection first check Available, so GLib is not asked to connect where it would have to launch
 * a bus. Open builds a private connection that the object closes when destroyed, while Get hands
 * out a counted reference to the one GLib shares.
 */
#include "ui/platform/SessionBus.h"

#include <cstdlib>
#include <sys/stat.h>

bool SessionBus::Available()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    // With a runtime folder of /run/user/1000 this looks for /run/user/1000/bus, and a plain file
    // of that name does not count.
    return runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &st) == 0 &&
           S_ISSOCK(st.st_mode);
}

GDBusConnection* SessionBus::Get()
{
    if (!Available())
        return nullptr;
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (error)
        g_error_free(error);
    return connection;
}

std::unique_ptr<SessionBus> SessionBus::Open()
{
    if (!Available())
        return nullptr;
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address)
    {
        g_clear_error(&error);
        return nullptr;
    }
    // The message-bus flag makes GLib say Hello to the bus, which gives the connection its unique
    // name.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (!connection)
    {
        g_clear_error(&error);
        return nullptr;
    }
    // Losing the bus must not end the whole process, which is what GLib does when this is set.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    return std::unique_ptr<SessionBus>(new SessionBus(connection));
}

SessionBus::~SessionBus()
{
    g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
    g_object_unref(m_connection);
}

bool SessionBus::NameHasOwner(const char* name) const
{
    GVariant* reply = Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", g_variant_new("(s)", name), "(b)", 5000);
    // A failed or timed-out call reads the same as a name without an owner.
    if (!reply)
        return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

GVariant* SessionBus::Call(const char* destination, const char* path, const char* interface,
                           const char* method, GVariant* parameters, const char* replyType, int timeoutMs,
                           std::string* error) const
{
    GError* failure = nullptr;
    // Floating parameters are consumed here whether or not the call succeeds, so callers must not
    // unref them.
    GVariant* reply = g_dbus_connection_call_sync(m_connection, destination, path, interface, method,
                                                  parameters, replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, &failure);
    if (!reply)
    {
        if (error)
            *error = failure && failure->message ? failure->message : "";
        g_clear_error(&failure);
    }
    return reply;
}
