/*
 * Binds one global shortcut through the desktop portal, which answers by signals on request
 * objects rather than in the method reply. Bind asks for a session, OnSessionCreated asks that
 * session for the shortcut, and OnShortcutsBound reports the outcome through onBound. The new
 * session waits in m_pending and replaces m_session only once the shortcut is bound, so a failed
 * change leaves the earlier shortcut working. One request is tracked at a time, and starting
 * another drops the one before.
 */
#include "ui/platform/PortalGlobalShortcuts.h"

#include "ui/platform/SessionBus.h"

#include <gio/gio.h>
#include <unistd.h>

namespace
{
const char kService[] = "org.freedesktop.portal.Desktop";
const char kPath[] = "/org/freedesktop/portal/desktop";
const char kInterface[] = "org.freedesktop.portal.GlobalShortcuts";
constexpr int kTimeoutMs = 10000;

// The request or session path the portal makes from our unique name and a token.
std::string HandlePath(GDBusConnection* connection, const char* kind, const std::string& token)
{
    // Unique name ":1.42", kind "request" and token "t1" give
    // "/org/freedesktop/portal/desktop/request/1_42/t1". The path must agree with the portal's
    // own, or the Response signal is never matched.
    std::string sender = g_dbus_connection_get_unique_name(connection);
    if (!sender.empty() && sender[0] == ':')
        sender.erase(0, 1);
    for (char& c : sender)
    {
        if (c == '.')
            c = '_';
    }
    return std::string(kPath) + "/" + kind + "/" + sender + "/" + token;
}
} // namespace

PortalGlobalShortcuts::PortalGlobalShortcuts(SessionBus& bus, std::string shortcutId, std::string description)
    : m_bus(bus), m_shortcutId(std::move(shortcutId)), m_description(std::move(description))
{
    // Subscribed for the object's whole life and for all sessions; OnActivatedSignal picks out the
    // current one.
    m_activatedSubscription = g_dbus_connection_signal_subscribe(
        m_bus.Connection(), kService, kInterface, "Activated", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &PortalGlobalShortcuts::OnActivatedSignal, this, nullptr);
}

PortalGlobalShortcuts::~PortalGlobalShortcuts()
{
    // Close ends the pending request and both sessions. After it, the Activated subscription is
    // the last callback that still points to this object.
    Close();
    g_dbus_connection_signal_unsubscribe(m_bus.Connection(), m_activatedSubscription);
}

bool PortalGlobalShortcuts::IsServed(const SessionBus& bus)
{
    // The frontend offers the interface only when a backend implements it.
    GVariant* reply = bus.Call(kService, kPath, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", kInterface, "version"), "(v)", kTimeoutMs);
    // The version itself is not used; that the property can be read is the answer.
    if (!reply)
        return false;
    g_variant_unref(reply);
    return true;
}

// Ends the wait for a response. With m_onResponse null, OnResponseSignal ignores whatever might
// still arrive. Calling it with no request open does nothing.
void PortalGlobalShortcuts::DropRequest()
{
    if (m_requestSubscription)
        g_dbus_connection_signal_unsubscribe(m_bus.Connection(), m_requestSubscription);
    m_requestSubscription = 0;
    m_onResponse = nullptr;
}

// Takes the path by reference and empties it even when the call fails, so a session is closed at
// most once and callers may pass an empty path.
void PortalGlobalShortcuts::CloseSession(std::string& path)
{
    if (path.empty())
        return;
    if (GVariant* reply = m_bus.Call(kService, path.c_str(), "org.freedesktop.portal.Session", "Close",
                                     nullptr, nullptr, kTimeoutMs))
        g_variant_unref(reply);
    path.clear();
}

void PortalGlobalShortcuts::Close()
{
    DropRequest();
    CloseSession(m_pending);
    CloseSession(m_session);
}

// Sends a portal method and arranges for onResponse to get its answer. The token must also be in
// the parameters as handle_token, since the signal's path is built from it. True means only that
// the portal accepted the request; on false the handler will not run.
bool PortalGlobalShortcuts::Request(const char* method, GVariant* parameters, const std::string& token,
                                    void (PortalGlobalShortcuts::*onResponse)(unsigned int, GVariant*))
{
    DropRequest();
    // Subscribed before the call, so an early answer is not missed.
    const std::string path = HandlePath(m_bus.Connection(), "request", token);
    m_requestSubscription = g_dbus_connection_signal_subscribe(
        m_bus.Connection(), kService, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &PortalGlobalShortcuts::OnResponseSignal, this, nullptr);
    m_onResponse = onResponse;
    GVariant* reply = m_bus.Call(kService, kPath, kInterface, method, parameters, "(o)", kTimeoutMs);
    if (!reply)
    {
        DropRequest();
        return false;
    }
    g_variant_unref(reply);
    return true;
}

// Replaces the shortcut's trigger. An empty one closes the current session and returns true
// without calling onBound. Otherwise true means that the request is under way and onBound brings
// the result; if false is returned, onBound is not called.
bool PortalGlobalShortcuts::Bind(const std::string& trigger)
{
    // Gives up a change still in progress; its onBound call will not come. The working m_session
    // is left alone.
    DropRequest();
    CloseSession(m_pending);
    m_trigger = trigger;
    if (trigger.empty())
    {
        CloseSession(m_session);
        return true;
    }
    // The process id and the counter make each token differ from earlier ones, so a late answer to
    // an old request cannot match a new path. The request and the session may share it because
    // their paths differ in kind.
    const std::string token = "quillmark" + std::to_string(getpid()) + "_" + std::to_string(++m_tokens);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(token.c_str()));
    return Request("CreateSession", g_variant_new("(a{sv})", &options), token,
                   &PortalGlobalShortcuts::OnSessionCreated);
}

void PortalGlobalShortcuts::OnSessionCreated(unsigned int response, GVariant* results)
{
    const gchar* session = nullptr;
    // A response other than 0 is a refusal. The handle is accepted as a string or as an object
    // path, as g_variant_lookup fails when the type differs. The string form has to be checked,
    // since the "o" in the parameters below needs a valid path.
    if (response != 0 ||
        (!g_variant_lookup(results, "session_handle", "&s", &session) &&
         !g_variant_lookup(results, "session_handle", "&o", &session)) ||
        !g_variant_is_object_path(session))
    {
        if (onBound)
            onBound(false);
        return;
    }
    // Stored as a copy, so a later Bind, Close or failure can close this session. The session
    // pointer itself belongs to results, which OnResponseSignal holds until this handler returns.
    m_pending = session;
    GVariantBuilder shortcut;
    g_variant_builder_init(&shortcut, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&shortcut, "{sv}", "description", g_variant_new_string(m_description.c_str()));
    g_variant_builder_add(&shortcut, "{sv}", "preferred_trigger", g_variant_new_string(m_trigger.c_str()));
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    g_variant_builder_add(&shortcuts, "(sa{sv})", m_shortcutId.c_str(), &shortcut);
    const std::string token = "quillmark" + std::to_string(getpid()) + "_" + std::to_string(++m_tokens);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    if (!Request("BindShortcuts", g_variant_new("(oa(sa{sv})sa{sv})", session, &shortcuts, "", &options),
                 token, &PortalGlobalShortcuts::OnShortcutsBound))
    {
        // Bind has long since returned true, so this failure can be told only through onBound.
        CloseSession(m_pending);
        if (onBound)
            onBound(false);
    }
}

void PortalGlobalShortcuts::OnShortcutsBound(unsigned int response, GVariant* results)
{
    bool bound = false;
    GVariant* shortcuts =
        response == 0 ? g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})")) : nullptr;
    if (shortcuts)
    {
        GVariantIter iter;
        g_variant_iter_init(&iter, shortcuts);
        const gchar* id = nullptr;
        GVariant* properties = nullptr;
        // Each step hands over a new reference to properties, which has to be released, so the
        // loop runs to the end instead of stopping at the match. A successful response that does
        // not list our id counts as not bound.
        while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties))
        {
            bound = bound || m_shortcutId == id;
            g_variant_unref(properties);
        }
        g_variant_unref(shortcuts);
    }
    if (bound)
    {
        // The old session is closed only now that its successor works. m_pending is then cleared,
        // or the next Bind would close the session just put into use.
        CloseSession(m_session);
        m_session = m_pending;
        m_pending.clear();
    }
    else
        CloseSession(m_pending);
    if (onBound)
        onBound(bound);
}

void PortalGlobalShortcuts::OnResponseSignal(GDBusConnection*, const char*, const char*, const char*,
                                             const char*, GVariant* parameters, void* self)
{
    auto* portal = static_cast<PortalGlobalShortcuts*>(self);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})")) || !portal->m_onResponse)
        return;
    guint32 response = 2;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response, &results);
    // Copied because DropRequest clears the member. The drop has to come before the call:
    // OnSessionCreated starts the next request, and dropping afterwards would remove that one's
    // subscription.
    const auto onResponse = portal->m_onResponse;
    portal->DropRequest();
    (portal->*onResponse)(response, results);
    g_variant_unref(results);
}

void PortalGlobalShortcuts::OnActivatedSignal(GDBusConnection*, const char*, const char*, const char*,
                                              const char*, GVariant* parameters, void* self)
{
    auto* portal = static_cast<PortalGlobalShortcuts*>(self);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})")))
        return;
    const gchar* session = nullptr;
    const gchar* id = nullptr;
    g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, nullptr, nullptr);
    // Presses count only for the session in use, so one from a session still in m_pending is
    // ignored. The empty check covers the time before the first successful binding.
    if (!portal->m_session.empty() && portal->m_session == session && portal->m_shortcutId == id &&
        portal->onActivated)
        portal->onActivated();
}
