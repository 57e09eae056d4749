// A desktop portal backend for tests: implements the GlobalShortcuts backend
// interface under its own bus name, binds every shortcut it is asked for, and
// takes orders from the test on org.quillmark.test.ShortcutsBackend:
// Press(id) sends Activated to the session that bound id, Bound() lists
// "session id trigger" of the shortcuts in force, RefuseNext() makes the next
// BindShortcuts answer "cancelled".
#include <gio/gio.h>

#include <map>
#include <string>

namespace
{
const char kName[] = "org.freedesktop.impl.portal.desktop.quillmarktest";
const char kPath[] = "/org/freedesktop/portal/desktop";

// GDBus checks incoming arguments against these signatures before a handler runs, so the format
// strings in CallMethod have to change together with this text. Both interfaces are exported on
// the same object and end in the same handler.
const char kInterfaces[] = R"xml(
<node>
  <interface name="org.freedesktop.impl.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <signal name="ShortcutsChanged">
      <arg type="o" name="session_handle"/>
      <arg type="a(sa{sv})" name="shortcuts"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.quillmark.test.ShortcutsBackend">
    <method name="Press">
      <arg type="s" name="shortcut_id" direction="in"/>
      <arg type="b" name="sent" direction="out"/>
    </method>
    <method name="Bound">
      <arg type="as" name="shortcuts" direction="out"/>
    </method>
    <method name="RefuseNext"/>
  </interface>
</node>)xml";

// This is a node of its own because it is exported once per session, at the path the caller chose,
// while OnBus puts the interfaces of the other node at kPath.
const char kSessionInterface[] = R"xml(
<node>
  <interface name="org.freedesktop.impl.portal.Session">
    <method name="Close"/>
    <signal name="Closed"/>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";

// State shared by the D-Bus callbacks. They are dispatched from the main loop, one after the other
// on one thread, so no lock is needed.
struct Backend
{
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* node = nullptr;
    GDBusNodeInfo* sessionNode = nullptr;
    // session path → (its registration id, shortcut id → trigger)
    struct Session
    {
        guint registration = 0;
        std::map<std::string, std::string> shortcuts;
    };
    // The sorted maps give Bound a stable order: by session path, then by shortcut id.
    std::map<std::string, Session> sessions;
    // Holds for one BindShortcuts call, which clears it again.
    bool refuseNext = false;
};

Backend backend;

// A reply with the given response code and an empty dictionary, e.g. (1, {}). g_variant_new
// consumes the builder, and the floating result is taken over by the call that sends the reply.
GVariant* EmptyResults(guint32 response)
{
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE("a{sv}"));
    return g_variant_new("(ua{sv})", response, &results);
}

// Serves the objects that CreateSession registers. They share one function table, so the object
// path is what tells which session is meant.
void CallSession(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* method,
                 GVariant*, GDBusMethodInvocation* invocation, gpointer)
{
    if (g_strcmp0(method, "Close") == 0)
    {
        auto it = backend.sessions.find(path);
        if (it != backend.sessions.end())
        {
            // Unregistering comes first because the registration id is stored in the entry that
            // erase destroys. Afterwards the path is free for a new CreateSession.
            g_dbus_connection_unregister_object(backend.connection, it->second.registration);
            backend.sessions.erase(it);
        }
    }
    // A null value stands for the empty tuple, which fits a method without out arguments. It is
    // sent for a path that is not in the map as well.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// The property name is not looked at, since "version" is the single property of the interface.
GVariant* GetSessionProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                             GError**, gpointer)
{
    return g_variant_new_uint32(1);
}

const GDBusInterfaceVTable kSessionTable = {CallSession, GetSessionProperty, nullptr, {}};

// Handles both interfaces and tells the methods apart by name alone, which works as long as the
// two share no method name. An invocation must be answered exactly once, so each branch replies
// and returns before the error reply at the end.
void CallMethod(GDBusConnection* connection, const gchar*, const gchar*, const gchar*, const gchar* method,
                GVariant* parameters, GDBusMethodInvocation* invocation, gpointer)
{
    if (g_strcmp0(method, "CreateSession") == 0)
    {
        const gchar* handle = nullptr;
        const gchar* session = nullptr;
        // The "&" formats lend pointers into parameters instead of copying, so nothing has to be
        // freed here. A null argument skips a value that is not needed.
        g_variant_get(parameters, "(&o&o&s@a{sv})", &handle, &session, nullptr, nullptr);
        // The entry is made here even though it has no shortcuts yet, because BindShortcuts
        // accepts only sessions it finds in the map.
        Backend::Session& entry = backend.sessions[session];
        entry.registration =
            g_dbus_connection_register_object(connection, session, backend.sessionNode->interfaces[0],
                                              &kSessionTable, nullptr, nullptr, nullptr);
        // In the portal protocol response 0 means success, 1 cancelled by the user.
        g_dbus_method_invocation_return_value(invocation, EmptyResults(0));
        return;
    }
    if (g_strcmp0(method, "BindShortcuts") == 0)
    {
        const gchar* session = nullptr;
        GVariantIter* shortcuts = nullptr;
        // The array format allocates an iterator, which has to be freed on both ways out of this
        // branch.
        g_variant_get(parameters, "(&o&oa(sa{sv})&s@a{sv})", nullptr, &session, &shortcuts, nullptr, nullptr);
        auto found = backend.sessions.find(session);
        // An unknown session gets the same answer as a refusal. The flag is cleared in either
        // case, and shortcuts bound earlier stay in force.
        if (backend.refuseNext || found == backend.sessions.end())
        {
            backend.refuseNext = false;
            g_variant_iter_free(shortcuts);
            g_dbus_method_invocation_return_value(invocation, EmptyResults(1));
            return;
        }
        GVariantBuilder bound;
        g_variant_builder_init(&bound, G_VARIANT_TYPE("a(sa{sv})"));
        const gchar* id = nullptr;
        GVariant* properties = nullptr;
        // "@a{sv}" hands out a new reference in each round, hence the unref at the end of the
        // body, while id is borrowed from the array. g_variant_iter_loop would free the values
        // itself and must not be mixed with that unref.
        while (g_variant_iter_next(shortcuts, "(&s@a{sv})", &id, &properties))
        {
            // g_variant_lookup leaves trigger as it is when the key is missing or not a string, so
            // a shortcut without a preferred trigger is bound too. The pointer found is borrowed
            // from properties and must be copied before the unref.
            const gchar* trigger = "";
            g_variant_lookup(properties, "preferred_trigger", "&s", &trigger);
            // Assigning adds to what the session already has: binding "a" and then "b" in two
            // calls leaves both, and binding "a" again replaces its trigger.
            found->second.shortcuts[id] = trigger;
            GVariantBuilder described;
            g_variant_builder_init(&described, G_VARIANT_TYPE("a{sv}"));
            g_variant_builder_add(&described, "{sv}", "trigger_description", g_variant_new_string(trigger));
            // For the "a{sv}" part g_variant_builder_add takes a pointer to the inner builder and
            // ends it, so described is built afresh for the next shortcut.
            g_variant_builder_add(&bound, "(sa{sv})", id, &described);
            g_variant_unref(properties);
        }
        g_variant_iter_free(shortcuts);
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE("a{sv}"));
        // The finished array becomes the variant value of one dictionary entry; the "v" in the
        // format does the wrapping.
        g_variant_builder_add(&results, "{sv}", "shortcuts", g_variant_builder_end(&bound));
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ua{sv})", 0u, &results));
        return;
    }
    if (g_strcmp0(method, "ListShortcuts") == 0)
    {
        g_dbus_method_invocation_return_value(invocation, EmptyResults(0));
        return;
    }
    if (g_strcmp0(method, "Press") == 0)
    {
        const gchar* wanted = nullptr;
        g_variant_get(parameters, "(&s)", &wanted);
        gboolean sent = FALSE;
        // Does not stop at the first match: if two sessions bound the same id, both get a signal.
        // With no match the reply is false and nothing is emitted.
        for (const auto& [session, entry] : backend.sessions)
        {
            if (entry.shortcuts.count(wanted) == 0)
                continue;
            GVariantBuilder options;
            g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
            // Microseconds become milliseconds, e.g. 5250000 gives 5250. The variable must be 64
            // bits wide because "t" reads that much from the variable arguments.
            const guint64 now = static_cast<guint64>(g_get_monotonic_time() / 1000);
            // The null destination broadcasts the signal. It comes from kPath, not from the
            // session object; the session travels as the first argument.
            g_dbus_connection_emit_signal(
                connection, nullptr, kPath, "org.freedesktop.impl.portal.GlobalShortcuts", "Activated",
                g_variant_new("(osta{sv})", session.c_str(), wanted, now, &options), nullptr);
            sent = TRUE;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", sent));
        return;
    }
    if (g_strcmp0(method, "Bound") == 0)
    {
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
        for (const auto& [session, entry] : backend.sessions)
        {
            // The builder copies the string, so the temporary may go at the end of the statement.
            for (const auto& [id, trigger] : entry.shortcuts)
                g_variant_builder_add(&list, "s", (session + " " + id + " " + trigger).c_str());
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &list));
        return;
    }
    if (g_strcmp0(method, "RefuseNext") == 0)
    {
        backend.refuseNext = true;
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                               method);
}

GVariant* GetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                      gpointer)
{
    return g_variant_new_uint32(1);
}

const GDBusInterfaceVTable kTable = {CallMethod, GetProperty, nullptr, {}};

// Runs when the bus connection is there but before the name is requested, so a client that sees
// the name finds the objects in place.
void OnBus(GDBusConnection* connection, const gchar*, gpointer)
{
    backend.connection = connection;
    // The interface array ends with a null pointer.
    for (int i = 0; backend.node->interfaces[i]; ++i)
        g_dbus_connection_register_object(connection, kPath, backend.node->interfaces[i], &kTable, nullptr,
                                          nullptr, nullptr);
}

// GLib calls this when there is no bus connection, when another process holds the name and when
// the name is lost later. The loop then ends, and with it the program.
void OnNameLost(GDBusConnection*, const gchar*, gpointer loop)
{
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
}
} // namespace

// Exits with 2 when an interface description does not parse, and with 1 once the loop has ended
// through OnNameLost.
int main()
{
    backend.node = g_dbus_node_info_new_for_xml(kInterfaces, nullptr);
    backend.sessionNode = g_dbus_node_info_new_for_xml(kSessionInterface, nullptr);
    if (!backend.node || !backend.sessionNode)
        return 2;
    // The loop has to exist before the name is requested, since it is handed to OnNameLost as its
    // user data.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_bus_own_name(G_BUS_TYPE_SESSION, kName, G_BUS_NAME_OWNER_FLAGS_NONE, OnBus, nullptr, OnNameLost, loop,
                   nullptr);
    g_main_loop_run(loop);
    return 1;
}
