/*
 * Shows an icon in the desktop's tray by exporting a StatusNotifierItem object on the shared
 * session bus and registering it with the watcher. Start exports the object and its menu, then
 * asks for a bus name and watches for the watcher; registration needs both, and they may arrive in
 * either order. After that the host reads properties and calls methods, while signals keep track
 * of whether a host is there. User actions are answered at once and run later from an idle
 * callback. The callbacks hold a raw pointer to the item, so the destructor has to stop each
 * source of them.
 */
#include "ui/platform/StatusNotifierItem.h"

#include "ui/platform/SessionBus.h"

#include <cstring>
#include <unistd.h>

namespace
{
const char kInterface[] = "org.kde.StatusNotifierItem";
const char kWatcherName[] = "org.kde.StatusNotifierWatcher";
const char kWatcherPath[] = "/StatusNotifierWatcher";
const char kWatcherInterface[] = "org.kde.StatusNotifierWatcher";
constexpr int kCallTimeoutMs = 5000;

// GLib checks incoming method names, argument types and property names against this XML before it
// calls the handlers. A new method or property therefore has to be added both here and in
// OnMethodCall or OnGetProperty.
const char kIntrospection[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <method name="ProvideXdgActivationToken">
      <arg name="token" type="s" direction="in"/>
    </method>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* InterfaceInfo()
{
    // Parsed on first use and kept for the life of the process, because registrations refer to it.
    // It is null if the XML does not parse, and Start then gives up.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    return node ? node->interfaces[0] : nullptr;
}

GVariant* EmptyPixmaps()
{
    // An empty array has no child to take its type from, so the element type is given. The result
    // is floating and is taken over by whatever it is put into or returned to.
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

// The watcher's IsStatusNotifierHostRegistered, read synchronously.
bool ReadHostRegisteredSync(GDBusConnection* connection)
{
    GError* error = nullptr;
    // Blocks the caller for up to 5000 ms. The no-auto-start flag keeps a mere question from
    // launching a watcher; without one the call fails and counts as no host.
    GVariant* reply = g_dbus_connection_call_sync(
        connection, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kWatcherInterface, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
    if (!reply)
    {
        g_error_free(error);
        return false;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // The reply type only promises a variant, which may hold anything, and g_variant_get_boolean
    // must not be given another type.
    const bool registered =
        g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return registered;
}
} // namespace

bool StatusNotifierItem::IsHostAvailable()
{
    GDBusConnection* connection = SessionBus::Get();
    if (!connection)
        return false;
    const bool available = ReadHostRegisteredSync(connection);
    g_object_unref(connection);
    return available;
}

std::unique_ptr<StatusNotifierItem> StatusNotifierItem::Start(Appearance appearance, Callbacks callbacks)
{
    GDBusConnection* connection = SessionBus::Get();
    if (!connection || !InterfaceInfo())
    {
        if (connection)
            g_object_unref(connection);
        return nullptr;
    }
    // From here on the item owns the connection reference, so a plain return cleans up through the
    // destructor, which copes with members not yet set.
    std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem);
    item->m_connection = connection;
    item->m_appearance = std::move(appearance);
    item->m_callbacks = std::move(callbacks);
    item->m_cancellable = g_cancellable_new();
    item->m_menu = std::make_unique<DBusMenuExporter>(connection, kMenuPath, item->m_callbacks.menu);

    static const GDBusInterfaceVTable vtable = {
        &StatusNotifierItem::OnMethodCall, &StatusNotifierItem::OnGetProperty, nullptr, {}};
    // The object and its menu are exported before the name is requested, so a host that hears of
    // the item finds them in place.
    item->m_registration = g_dbus_connection_register_object(connection, kObjectPath, InterfaceInfo(),
                                                             &vtable, item.get(), nullptr, nullptr);
    if (!item->m_registration || !item->m_menu->IsExported())
        return nullptr;

    // One name per item of this process, as the protocol asks.
    static int counter = 0;
    // The first item of process 4242 gets org.kde.StatusNotifierItem-4242-1 and the next one ends
    // in -2.
    item->m_busName =
        "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    // Without queueing, a name that is already taken leads to the second callback instead of a
    // silent wait. That callback also runs if the name is lost later.
    item->m_ownName = g_bus_own_name_on_connection(
        connection, item->m_busName.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        [](GDBusConnection*, const char*, gpointer data)
        {
            auto* self = static_cast<StatusNotifierItem*>(data);
            self->m_nameAcquired = true;
            self->TryRegister();
        },
        [](GDBusConnection*, const char*, gpointer data)
        {
            auto* self = static_cast<StatusNotifierItem*>(data);
            self->m_nameAcquired = false;
            self->m_registered = false;
        },
        item.get(), nullptr);

    // No signal name is given, so all signals of the watcher's interface arrive and the callback
    // picks out the two it needs.
    item->m_hostSignals = g_dbus_connection_signal_subscribe(
        connection, kWatcherName, kWatcherInterface, nullptr, kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char* signal, GVariant*,
           gpointer data)
        {
            auto* self = static_cast<StatusNotifierItem*>(data);
            // A newly registered host settles the matter, but when one leaves another may remain,
            // so the watcher is asked again.
            if (std::strcmp(signal, "StatusNotifierHostRegistered") == 0)
                self->m_hostRegistered = true;
            else if (std::strcmp(signal, "StatusNotifierHostUnregistered") == 0)
                self->ReadHostRegistered();
        },
        item.get(), nullptr);

    // This also reports a watcher that is already running. One that restarts has forgotten its
    // items, so m_registered is reset before the item registers again.
    item->m_watchWatcher = g_bus_watch_name_on_connection(
        connection, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, gpointer data)
        {
            auto* self = static_cast<StatusNotifierItem*>(data);
            self->m_watcherPresent = true;
            self->m_registered = false;
            self->TryRegister();
        },
        [](GDBusConnection*, const char*, gpointer data)
        {
            auto* self = static_cast<StatusNotifierItem*>(data);
            self->m_watcherPresent = false;
            self->m_registered = false;
            self->m_hostRegistered = false;
        },
        item.get(), nullptr);
    return item;
}

StatusNotifierItem::~StatusNotifierItem()
{
    if (m_cancellable)
    {
        // Cancelling comes first: replies still under way then finish with an error, and their
        // callbacks leave the deleted item alone.
        g_cancellable_cancel(m_cancellable);
        g_object_unref(m_cancellable);
    }
    // Deferred work captures the item, so the idle source must go before the members do.
    if (m_idle)
        g_source_remove(m_idle);
    if (m_watchWatcher)
        g_bus_unwatch_name(m_watchWatcher);
    if (m_hostSignals)
        g_dbus_connection_signal_unsubscribe(m_connection, m_hostSignals);
    if (m_ownName)
        g_bus_unown_name(m_ownName);
    if (m_registration)
        g_dbus_connection_unregister_object(m_connection, m_registration);
    // The exporter was given this connection, so it is destroyed before the reference is released.
    m_menu.reset();
    if (m_connection)
    {
        // Waits until queued messages have been written out.
        g_dbus_connection_flush_sync(m_connection, nullptr, nullptr);
        g_object_unref(m_connection);
    }
}

// The replies below carry the item as user data; a cancelled call (the item
// is gone) never touches it.
void StatusNotifierItem::TryRegister()
{
    // Called whenever the name or the watcher appears; whichever comes last gets past this test.
    // Once registered, further calls do nothing until one of them is lost or the watcher appears
    // anew.
    if (!m_nameAcquired || !m_watcherPresent || m_registered)
        return;
    g_dbus_connection_call(
        m_connection, kWatcherName, kWatcherPath, kWatcherInterface, "RegisterStatusNotifierItem",
        g_variant_new("(s)", m_busName.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs,
        m_cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data)
        {
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            // On failure m_registered stays false, and the next attempt comes when the name is
            // acquired or the watcher appears again. The item is not touched, since a cancelled
            // call lands here too.
            if (!reply)
            {
                g_error_free(error);
                return;
            }
            g_variant_unref(reply);
            auto* self = static_cast<StatusNotifierItem*>(data);
            self->m_registered = true;
            // The signals only tell of changes, so the state at the time of registration has to be
            // read once.
            self->ReadHostRegistered();
        },
        this);
}

void StatusNotifierItem::ReadHostRegistered()
{
    g_dbus_connection_call(
        m_connection, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kWatcherInterface, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, m_cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data)
        {
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (!reply)
            {
                // After a cancel, data points to a deleted item. With other errors the item is
                // still alive, and an unanswered question counts as no host.
                const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
                g_error_free(error);
                if (!cancelled)
                    static_cast<StatusNotifierItem*>(data)->m_hostRegistered = false;
                return;
            }
            GVariant* value = nullptr;
            g_variant_get(reply, "(v)", &value);
            static_cast<StatusNotifierItem*>(data)->m_hostRegistered =
                g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
            g_variant_unref(value);
            g_variant_unref(reply);
        },
        this);
}

void StatusNotifierItem::SetToolTip(const std::string& toolTip)
{
    // An unchanged text sends no signal, which saves the hosts a needless read.
    if (toolTip == m_appearance.toolTip)
        return;
    m_appearance.toolTip = toolTip;
    // The signal carries no text; hosts answer it by reading the ToolTip property, so the new text
    // must be stored before this point.
    g_dbus_connection_emit_signal(m_connection, nullptr, kObjectPath, kInterface, "NewToolTip", nullptr,
                                  nullptr);
}

void StatusNotifierItem::Defer(std::function<void()> work)
{
    // Work queued before the idle callback runs shares one source and runs in the order it was
    // added.
    m_pending.push_back(std::move(work));
    if (m_idle)
        return;
    m_idle = g_idle_add(
        [](gpointer data) -> gboolean
        {
            auto* self = static_cast<StatusNotifierItem*>(data);
            // The id is cleared and the list emptied before the work runs, because the work may
            // call Defer or run a nested event loop, as a menu does. New work then gets its own
            // idle source and does not change the list being walked.
            self->m_idle = 0;
            std::vector<std::function<void()>> pending;
            pending.swap(self->m_pending);
            for (auto& work : pending)
                work();
            return G_SOURCE_REMOVE;
        },
        this);
}

GVariant* StatusNotifierItem::PixmapsVariant() const
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    for (const Pixmap& pixmap : m_appearance.icon)
    {
        // Each pixel takes 4 bytes, so a 22 by 22 icon must have 1936. A pixmap whose data does
        // not match its size is left out, and if none remain the array is empty.
        if (pixmap.argb.size() != static_cast<size_t>(pixmap.width) * pixmap.height * 4)
            continue;
        // The @ inserts the byte array as a finished value. GLib copies the bytes, so the variant
        // does not depend on m_appearance afterwards.
        g_variant_builder_add(
            &builder, "(ii@ay)", pixmap.width, pixmap.height,
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap.argb.data(), pixmap.argb.size(), 1));
    }
    return g_variant_builder_end(&builder);
}

void StatusNotifierItem::OnMethodCall(GDBusConnection*, const char*, const char*, const char*,
                                      const char* method, GVariant* parameters,
                                      GDBusMethodInvocation* invocation, gpointer data)
{
    // Each branch answers the invocation exactly once, as GDBus requires. For clicks the answer
    // goes out before the action, so the host does not wait while a window or menu is open.
    auto* self = static_cast<StatusNotifierItem*>(data);
    if (std::strcmp(method, "ProvideXdgActivationToken") == 0)
    {
        const gchar* token = nullptr;
        // The & borrows the string from parameters, hence the copy into m_token, where it waits
        // for the next activation.
        g_variant_get(parameters, "(&s)", &token);
        self->m_token = token ? token : "";
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    else if (std::strcmp(method, "Activate") == 0 || std::strcmp(method, "SecondaryActivate") == 0)
    {
        g_dbus_method_invocation_return_value(invocation, nullptr);
        std::string token;
        // Taking the token out makes it serve one activation: a second Activate without a new
        // token passes an empty string.
        token.swap(self->m_token);
        self->Defer(
            [self, token]
            {
                if (self->m_callbacks.activate)
                    self->m_callbacks.activate(token);
            });
    }
    else if (std::strcmp(method, "ContextMenu") == 0)
    {
        gint32 x = 0, y = 0;
        g_variant_get(parameters, "(ii)", &x, &y);
        g_dbus_method_invocation_return_value(invocation, nullptr);
        // Capturing the raw pointer works because the destructor removes the idle source, so
        // queued work does not start after the item is gone.
        self->Defer(
            [self, x, y]
            {
                if (self->m_callbacks.contextMenu)
                    self->m_callbacks.contextMenu(x, y);
            });
    }
    else if (std::strcmp(method, "Scroll") == 0)
        g_dbus_method_invocation_return_value(invocation, nullptr);
    else
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                   method);
}

GVariant* StatusNotifierItem::OnGetProperty(GDBusConnection*, const char*, const char*, const char*,
                                            const char* property, GError** error, gpointer data)
{
    auto* self = static_cast<StatusNotifierItem*>(data);
    // Values are built from m_appearance at each read, so a host sees the current tool tip. They
    // are returned floating, and GDBus takes them over.
    const Appearance& look = self->m_appearance;
    auto is = [property](const char* name) { return std::strcmp(property, name) == 0; };
    if (is("Category"))
        return g_variant_new_string("ApplicationStatus");
    if (is("Id"))
        return g_variant_new_string(look.id.c_str());
    if (is("Title"))
        return g_variant_new_string(look.title.c_str());
    if (is("Status"))
        return g_variant_new_string("Active");
    if (is("WindowId"))
        return g_variant_new_int32(0);
    if (is("Menu"))
        return g_variant_new_object_path(kMenuPath);
    // Tells the host that the item handles Activate itself and is more than a menu.
    if (is("ItemIsMenu"))
        return g_variant_new_boolean(false);
    if (is("IconPixmap"))
        return self->PixmapsVariant();
    if (is("OverlayIconPixmap") || is("AttentionIconPixmap"))
        return EmptyPixmaps();
    // The icon is sent as pixels through IconPixmap, so there are no icon names to give.
    if (is("IconThemePath") || is("IconName") || is("OverlayIconName") || is("AttentionIconName") ||
        is("AttentionMovieName"))
        return g_variant_new_string("");
    // The fields are icon name, icon pixmaps, title and text; the tool tip goes into the title and
    // the others stay empty.
    if (is("ToolTip"))
        return g_variant_new("(s@a(iiay)ss)", "", EmptyPixmaps(), look.toolTip.c_str(), "");
    // A null result must come with an error set, which GDBus sends to the caller.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "Unknown property %s", property);
    return nullptr;
}
