/*
 * Ties one key to one action in KDE's global shortcut service over D-Bus and calls onPressed when
 * the service signals a press. SetKey registers the action on first use, asks for the key, and
 * compares the service's answer with the request. Registration also subscribes to the component's
 * signal with this object as the callback's data, so the destructor must end the subscription. The
 * doRegister, setShortcut and setInactive calls identify the action by the same four names in the
 * same order.
 */
#include "ui/platform/KGlobalAccelShortcut.h"

#include "ui/platform/SessionBus.h"

#include <gio/gio.h>

namespace
{
const char kService[] = "org.kde.kglobalaccel";
const char kPath[] = "/kglobalaccel";
const char kInterface[] = "org.kde.KGlobalAccel";
constexpr int kTimeoutMs = 10000;
// setShortcut flags: make the keys present, take them as given (not from
// the service's stored configuration), and as the default too.
constexpr guint32 kIsDefault = 1, kSetPresent = 2, kNoAutoloading = 4;
} // namespace

KGlobalAccelShortcut::KGlobalAccelShortcut(SessionBus& bus, Names names)
    : m_bus(bus), m_names(std::move(names))
{
}

KGlobalAccelShortcut::~KGlobalAccelShortcut()
{
    // Removed first, because the callback holds a raw pointer to this object. The id stays 0 until
    // Register has subscribed.
    if (m_subscription)
        g_dbus_connection_signal_unsubscribe(m_bus.Connection(), m_subscription);
    // The key stays stored with the service, inactive while we do not run.
    if (m_registered && m_key != 0)
    {
        const gchar* id[] = {m_names.component.c_str(), m_names.action.c_str(),
                             m_names.componentLabel.c_str(), m_names.actionLabel.c_str(), nullptr};
        if (GVariant* reply = m_bus.Call(kService, kPath, kInterface, "setInactive",
                                         g_variant_new("(^as)", id), nullptr, kTimeoutMs))
            g_variant_unref(reply);
    }
}

bool KGlobalAccelShortcut::IsServed(const SessionBus& bus)
{
    return bus.NameHasOwner(kService);
}

bool KGlobalAccelShortcut::Register()
{
    // Later calls stop here, so the signal is subscribed to once. The flag is set only after both
    // service calls succeed; if either fails, the next SetKey starts again from doRegister.
    if (m_registered)
        return true;
    const gchar* id[] = {m_names.component.c_str(), m_names.action.c_str(), m_names.componentLabel.c_str(),
                         m_names.actionLabel.c_str(), nullptr};
    GVariant* reply = m_bus.Call(kService, kPath, kInterface, "doRegister", g_variant_new("(^as)", id),
                                 nullptr, kTimeoutMs);
    if (!reply)
        return false;
    g_variant_unref(reply);
    reply = m_bus.Call(kService, kPath, kInterface, "getComponent",
                       g_variant_new("(s)", m_names.component.c_str()), "(o)", kTimeoutMs);
    if (!reply)
        return false;
    const gchar* component = nullptr;
    // The & in the format borrows the path from reply, so reply is released only after the
    // subscription has been made with it.
    g_variant_get(reply, "(&o)", &component);
    m_subscription = g_dbus_connection_signal_subscribe(
        m_bus.Connection(), kService, "org.kde.kglobalaccel.Component", "globalShortcutPressed", component,
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &KGlobalAccelShortcut::OnSignal, this, nullptr);
    g_variant_unref(reply);
    m_registered = true;
    return true;
}

bool KGlobalAccelShortcut::SetKey(int qtKey)
{
    if (!Register())
        return false;
    const gchar* id[] = {m_names.component.c_str(), m_names.action.c_str(), m_names.componentLabel.c_str(),
                         m_names.actionLabel.c_str(), nullptr};
    GVariantBuilder keys;
    g_variant_builder_init(&keys, G_VARIANT_TYPE("ai"));
    // Key 0 leaves the array empty, which asks for no key. An empty answer then leaves first at 0,
    // equal to qtKey, and the call succeeds.
    if (qtKey != 0)
        g_variant_builder_add(&keys, "i", qtKey);
    GVariant* reply = m_bus.Call(
        kService, kPath, kInterface, "setShortcut",
        g_variant_new("(^asaiu)", id, &keys, kIsDefault | kSetPresent | kNoAutoloading), "(ai)", kTimeoutMs);
    if (!reply)
        return false;
    // The keys the service gave the action: ours, or none when another
    // shortcut holds them.
    GVariantIter* given = nullptr;
    g_variant_get(reply, "(ai)", &given);
    int first = 0;
    gint32 value = 0;
    if (g_variant_iter_next(given, "i", &value))
        first = value;
    g_variant_iter_free(given);
    g_variant_unref(reply);
    // Only the first key of the answer is compared, and m_key is written only on a match.
    if (first != qtKey)
        return false;
    m_key = qtKey;
    return true;
}

void KGlobalAccelShortcut::OnSignal(GDBusConnection*, const char*, const char*, const char*, const char*,
                                    GVariant* parameters, void* self)
{
    auto* shortcut = static_cast<KGlobalAccelShortcut*>(self);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssx)")))
        return;
    const gchar* component = nullptr;
    const gchar* action = nullptr;
    gint64 timestamp = 0;
    g_variant_get(parameters, "(&s&sx)", &component, &action, &timestamp);
    // The subscription covers the whole component, so presses of its other actions are filtered
    // out here.
    if (shortcut->m_names.component == component && shortcut->m_names.action == action && shortcut->onPressed)
        shortcut->onPressed();
}
