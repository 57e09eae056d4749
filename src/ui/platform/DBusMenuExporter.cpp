/*
 * Publishes a one-level menu on D-Bus: the root has id 0 and the model's items are its direct
 * children. New items go into the model, which may lead to a layout signal, and the host then
 * reads layout and properties back through method calls answered from that same model. Clicks
 * travel the other way: they are queued and handed to the callback from an idle source, after the
 * host has its reply. The model's revision number ties the two directions together, telling the
 * host whether what it holds is still current.
 */
#include "ui/platform/DBusMenuExporter.h"

#include <algorithm>
#include <cstring>

namespace
{
const char kInterface[] = "com.canonical.dbusmenu";

// GDBus checks incoming arguments against these signatures before OnMethodCall runs, so the format
// strings there must be changed together with this text.
const char kIntrospection[] = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* InterfaceInfo()
{
    // Parsed once and kept, since the returned interface belongs to the node. The result is null
    // if the XML does not parse, and then the object is not registered.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    return node ? node->interfaces[0] : nullptr;
}

// A null or empty list of names asks for all properties.
bool Wanted(GVariant* names, const char* name)
{
    if (!names || g_variant_n_children(names) == 0)
        return true;
    // Only the array is allocated here; the strings belong to names, so g_free on the array is
    // enough.
    const gchar** list = g_variant_get_strv(names, nullptr);
    bool found = false;
    for (const gchar** at = list; at && *at; ++at)
        found = found || std::strcmp(*at, name) == 0;
    g_free(list);
    return found;
}

void ReturnError(GDBusMethodInvocation* invocation, const char* text)
{
    g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error", text);
}
} // namespace

DBusMenuExporter::DBusMenuExporter(GDBusConnection* connection, std::string path, Callbacks callbacks)
    : m_connection(connection ? G_DBUS_CONNECTION(g_object_ref(connection)) : nullptr),
      m_path(std::move(path)), m_callbacks(std::move(callbacks))
{
    // The null entry is the property setter: the properties are read-only.
    static const GDBusInterfaceVTable vtable = {
        &DBusMenuExporter::OnMethodCall, &DBusMenuExporter::OnGetProperty, nullptr, {}};
    // The object is registered with a bare pointer to this, so the registration must not outlive
    // it. Without a connection the model still works, but nothing is exported.
    if (m_connection && InterfaceInfo())
        m_registration = g_dbus_connection_register_object(m_connection, m_path.c_str(), InterfaceInfo(),
                                                           &vtable, this, nullptr, nullptr);
}

DBusMenuExporter::~DBusMenuExporter()
{
    // A pending idle call holds this pointer, so it is removed first. Unregistering still needs
    // the connection, whose reference is therefore given up last.
    if (m_idle)
        g_source_remove(m_idle);
    if (m_registration)
        g_dbus_connection_unregister_object(m_connection, m_registration);
    if (m_connection)
        g_object_unref(m_connection);
}

void DBusMenuExporter::SetItems(std::vector<TrayMenuItem> items)
{
    // The model is updated even when nothing is exported; only the signal is skipped.
    if (!m_model.SetItems(std::move(items)) || !m_registration)
        return;
    // Parent 0 reports the change at the root, so it covers the entire menu. The null destination
    // sends the signal to whoever listens.
    g_dbus_connection_emit_signal(m_connection, nullptr, m_path.c_str(), kInterface, "LayoutUpdated",
                                  g_variant_new("(ui)", m_model.GetRevision(), 0), nullptr);
}

// Returns a floating dictionary, which the caller must sink or pass to a container. An id that is
// neither the root nor in the model gives an empty one.
GVariant* DBusMenuExporter::ItemProperties(int id, GVariant* names) const
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    // The value arrives floating. The builder takes it over when it is wanted; otherwise it is
    // sunk and released here, or it would leak.
    auto add = [&](const char* name, GVariant* value)
    {
        if (Wanted(names, name))
            g_variant_builder_add(&builder, "{sv}", name, value);
        else
            g_variant_unref(g_variant_ref_sink(value));
    };
    if (id == 0)
        add("children-display", g_variant_new_string("submenu"));
    else if (const TrayMenuItem* item = m_model.Find(id))
    {
        if (item->separator)
            add("type", g_variant_new_string("separator"));
        else
        {
            add("label", g_variant_new_string(TrayMenuModel::ToMenuLabel(item->label).c_str()));
            add("enabled", g_variant_new_boolean(item->enabled));
            if (!item->iconPng.empty())
                add("icon-data", g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, item->iconPng.data(),
                                                           item->iconPng.size(), 1));
        }
        add("visible", g_variant_new_boolean(true));
    }
    return g_variant_builder_end(&builder);
}

// A negative depth means no limit, and 0 means the item without its children. For the root with
// depth 1, each item is built with depth 0; with -1 the items get -1 as well. The recursion ends
// there in both cases, because only id 0 has children.
GVariant* DBusMenuExporter::Layout(int id, int depth, GVariant* names) const
{
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (id == 0 && depth != 0)
        for (const TrayMenuItem& item : m_model.GetItems())
            g_variant_builder_add(&children, "v", Layout(item.id, depth < 0 ? -1 : depth - 1, names));
    // The "av" part takes the builder itself and ends it, so children needs no separate end or
    // clear.
    return g_variant_new("(i@a{sv}av)", id, ItemProperties(id, names), &children);
}

void DBusMenuExporter::Clicked(int id)
{
    // The host gets its answer first; the command may open a dialog.
    m_clicks.push_back(id);
    // One idle source serves all queued clicks: 3 and then 5 arriving before it runs are handled
    // in that order by a single call.
    if (m_idle)
        return;
    m_idle = g_idle_add(
        [](gpointer data) -> gboolean
        {
            auto* self = static_cast<DBusMenuExporter*>(data);
            // Cleared, and the queue emptied, before the callbacks run. A command that opens a
            // dialog may run a nested main loop, and a click arriving there must be able to
            // schedule a new idle call instead of waiting for this one.
            self->m_idle = 0;
            std::vector<int> clicks;
            clicks.swap(self->m_clicks);
            for (int clicked : clicks)
                if (self->m_callbacks.clicked)
                    self->m_callbacks.clicked(clicked);
            return G_SOURCE_REMOVE;
        },
        this);
}

// Each path answers the invocation exactly once, since the reply consumes it. Strings read with
// "&s" stay owned by the parameters, while values read with "@" are new references to release.
void DBusMenuExporter::OnMethodCall(GDBusConnection*, const char*, const char*, const char*,
                                    const char* method, GVariant* parameters,
                                    GDBusMethodInvocation* invocation, gpointer data)
{
    auto* self = static_cast<DBusMenuExporter*>(data);
    auto known = [self](int id) { return id == 0 || self->m_model.Find(id); };
    if (std::strcmp(method, "GetLayout") == 0)
    {
        gint32 parent = 0, depth = 0;
        GVariant* names = nullptr;
        g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
        if (!known(parent))
            ReturnError(invocation, "Unknown item");
        else
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(u@(ia{sv}av))", self->m_model.GetRevision(),
                                                                self->Layout(parent, depth, names)));
        g_variant_unref(names);
    }
    else if (std::strcmp(method, "GetGroupProperties") == 0)
    {
        GVariant* ids = nullptr;
        GVariant* names = nullptr;
        g_variant_get(parameters, "(@ai@as)", &ids, &names);
        std::vector<int> wanted;
        gsize count = 0;
        // The array lies inside ids, so it is copied before ids is released.
        const gint32* list =
            static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
        wanted.assign(list, list + count);
        // An empty list of ids asks for the root and all items.
        if (wanted.empty())
        {
            wanted.push_back(0);
            for (const TrayMenuItem& item : self->m_model.GetItems())
                wanted.push_back(item.id);
        }
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ia{sv})"));
        // Unknown ids are left out of the answer and do not fail the call.
        for (int id : wanted)
            if (known(id))
                g_variant_builder_add(&builder, "(i@a{sv})", id, self->ItemProperties(id, names));
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &builder));
        g_variant_unref(ids);
        g_variant_unref(names);
    }
    else if (std::strcmp(method, "GetProperty") == 0)
    {
        gint32 id = 0;
        const gchar* name = nullptr;
        g_variant_get(parameters, "(i&s)", &id, &name);
        // Filtering by the one name keeps the dictionary to at most one entry, so the other values
        // are not kept.
        GVariant* names = g_variant_ref_sink(g_variant_new_strv(&name, 1));
        GVariant* properties = g_variant_ref_sink(self->ItemProperties(id, names));
        // An unknown id and a property the item lacks end in the same error. The value found is a
        // reference of its own, released after the reply.
        GVariant* value = known(id) ? g_variant_lookup_value(properties, name, nullptr) : nullptr;
        if (value)
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
        else
            ReturnError(invocation, "Unknown property");
        if (value)
            g_variant_unref(value);
        g_variant_unref(properties);
        g_variant_unref(names);
    }
    else if (std::strcmp(method, "Event") == 0)
    {
        gint32 id = 0;
        const gchar* event = nullptr;
        g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
        if (!known(id))
        {
            ReturnError(invocation, "Unknown item");
            return;
        }
        // The method has no results, so null stands for an empty reply. It is sent before the
        // click is queued; other events are acknowledged and have no further effect, and the root
        // cannot be clicked.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (std::strcmp(event, "clicked") == 0 && id != 0)
            self->Clicked(id);
    }
    else if (std::strcmp(method, "EventGroup") == 0)
    {
        GVariantIter* events = nullptr;
        g_variant_get(parameters, "(a(isvu))", &events);
        GVariantBuilder errors;
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        gint32 id = 0;
        const gchar* event = nullptr;
        GVariant* eventData = nullptr;
        guint32 timestamp = 0;
        std::vector<int> clicked;
        // Unknown ids are reported without stopping the rest: clicks on 4 and 99, with only 4 in
        // the model, return 99 as an error and still queue 4. Each step yields a new reference in
        // eventData, released at the end of the step.
        while (g_variant_iter_next(events, "(i&svu)", &id, &event, &eventData, &timestamp))
        {
            if (!known(id))
                g_variant_builder_add(&errors, "i", id);
            else if (std::strcmp(event, "clicked") == 0 && id != 0)
                clicked.push_back(id);
            g_variant_unref(eventData);
        }
        g_variant_iter_free(events);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
        for (int at : clicked)
            self->Clicked(at);
    }
    else if (std::strcmp(method, "AboutToShow") == 0)
    {
        // The callback may replace the items through SetItems. Comparing the revision before and
        // after tells the host whether it must fetch the layout again.
        const uint32_t before = self->m_model.GetRevision();
        if (self->m_callbacks.aboutToShow)
            self->m_callbacks.aboutToShow();
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(b)", self->m_model.GetRevision() != before));
    }
    else if (std::strcmp(method, "AboutToShowGroup") == 0)
    {
        const uint32_t before = self->m_model.GetRevision();
        if (self->m_callbacks.aboutToShow)
            self->m_callbacks.aboutToShow();
        GVariantBuilder updates, errors;
        g_variant_builder_init(&updates, G_VARIANT_TYPE("ai"));
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        // A change is reported for the root alone, as the items all hang below it; the ids in the
        // request are not read.
        if (self->m_model.GetRevision() != before)
            g_variant_builder_add(&updates, "i", 0);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", &updates, &errors));
    }
    else
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                   method);
}

// Returns a floating value that GDBus takes over. When it returns null, the error must be set, as
// the last branch does.
GVariant* DBusMenuExporter::OnGetProperty(GDBusConnection*, const char*, const char*, const char*,
                                          const char* property, GError** error, gpointer)
{
    if (std::strcmp(property, "Version") == 0)
        return g_variant_new_uint32(3);
    if (std::strcmp(property, "TextDirection") == 0)
        return g_variant_new_string("ltr");
    if (std::strcmp(property, "Status") == 0)
        return g_variant_new_string("normal");
    if (std::strcmp(property, "IconThemePath") == 0)
        return g_variant_new_strv(nullptr, 0);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "Unknown property %s", property);
    return nullptr;
}
