// A StatusNotifierWatcher for tests: owns org.kde.StatusNotifierWatcher on the
// session bus given in the environment, answers that a host is registered
// and keeps the items that register. Prints "ready" once it owns the name.
#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char kIntrospection[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>)xml";

// Items in the order they registered. A repeated registration adds a second entry.
std::vector<std::string> g_items;

void OnMethodCall(GDBusConnection* connection, const char* sender, const char*, const char*,
                  const char* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer)
{
    // For example, sender ":1.42" registering "/StatusNotifierItem" is kept as
    // ":1.42/StatusNotifierItem", while a bus name is kept as it came.
    if (std::strcmp(method, "RegisterStatusNotifierItem") == 0)
    {
        const gchar* service = nullptr;
        g_variant_get(parameters, "(&s)", &service);
        // A path stands for an object of the sender.
        std::string item = service[0] == '/' ? std::string(sender) + service : std::string(service);
        g_items.push_back(item);
        // The caller gets its reply before the signal goes out. The signal is built from the item
        // copy, because service merely points into the parameters of the call just answered.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        g_dbus_connection_emit_signal(connection, nullptr, "/StatusNotifierWatcher",
                                      "org.kde.StatusNotifierWatcher", "StatusNotifierItemRegistered",
                                      g_variant_new("(s)", item.c_str()), nullptr);
        return;
    }
    // A host registration is acknowledged without being recorded, as the host property reads true
    // anyway.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* OnGetProperty(GDBusConnection*, const char*, const char*, const char*, const char* property,
                        GError**, gpointer)
{
    if (std::strcmp(property, "RegisteredStatusNotifierItems") == 0)
    {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
        for (const std::string& item : g_items)
            g_variant_builder_add(&builder, "s", item.c_str());
        return g_variant_builder_end(&builder);
    }
    if (std::strcmp(property, "IsStatusNotifierHostRegistered") == 0)
        return g_variant_new_boolean(true);
    // What remains of the declared properties is ProtocolVersion, whose type "i" asks for an
    // int32.
    return g_variant_new_int32(0);
}
} // namespace

int main()
{
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection)
    {
        // GLib sets error when it returns no connection, so the message can be read here.
        std::fprintf(stderr, "no session bus: %s\n", error->message);
        return 1;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {OnMethodCall, OnGetProperty, nullptr, {}};
    // The object is registered before the name is requested, so whoever reads "ready" can call it
    // at once.
    g_dbus_connection_register_object(connection, "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                      nullptr, nullptr, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // Without queueing, a name that already has an owner is refused straight away: the second
    // callback ends the loop and "ready" is not printed.
    g_bus_own_name_on_connection(
        connection, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        [](GDBusConnection*, const char*, gpointer)
        {
            std::printf("ready\n");
            // Standard output into a pipe is block buffered; without the flush a test waiting for
            // the line would not see it while the program runs.
            std::fflush(stdout);
        },
        [](GDBusConnection*, const char*, gpointer data) { g_main_loop_quit(static_cast<GMainLoop*>(data)); },
        loop, nullptr);
    // Blocks until the name is lost or refused.
    g_main_loop_run(loop);
    return 0;
}
