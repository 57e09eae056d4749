/*
 * Registers one global shortcut with a desktop service over the session bus. Connect opens the
 * bus, Probe picks the service, and the constructor creates the one backend that fits, so just one
 * of m_kglobalaccel and m_portal is set and Bind branches on that. Presses from either backend
 * arrive at onPressed.
 */
#include "ui/hotkey/DesktopHotKey.h"

#include "hotkey/DesktopShortcutKeys.h"
#include "ui/platform/DesktopSession.h"
#include "ui/platform/KGlobalAccelShortcut.h"
#include "ui/platform/PortalGlobalShortcuts.h"
#include "ui/platform/SessionBus.h"

#include <cstdlib>
#include <cstring>
#include <wx/intl.h>

namespace
{
const char* const kComponent = DesktopSession::kApplicationId;
const char kAction[] = "show-window";

// Cuts the colon from a translated label: "Open Quillmark window:" becomes "Open Quillmark
// window". A translation without a colon stays whole.
std::string ActionLabel()
{
    wxString label = _("Open Quillmark window:");
    label.Trim();
    if (label.EndsWith(":"))
        label.RemoveLast();
    return label.utf8_string();
}
} // namespace

bool DesktopHotKey::IsWaylandSession()
{
    if (DesktopSession::IsUnderWaylandCompositor())
        return true;
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return type && std::strcmp(type, "wayland") == 0;
}

// The order matters: a session that serves both gets KGlobalAccel.
DesktopHotKey::Service DesktopHotKey::Probe(const SessionBus& bus)
{
    if (KGlobalAccelShortcut::IsServed(bus))
        return Service::KGlobalAccel;
    if (PortalGlobalShortcuts::IsServed(bus))
        return Service::Portal;
    return Service::None;
}

// Opens a bus just for the question and closes it on return.
DesktopHotKey::Service DesktopHotKey::FindService()
{
    if (!IsWaylandSession())
        return Service::None;
    const std::unique_ptr<SessionBus> bus = SessionBus::Open();
    return bus ? Probe(*bus) : Service::None;
}

// Does not test for Wayland as FindService does, so that decision is the caller's. The bus must be
// probed before it is moved into the object.
std::unique_ptr<DesktopHotKey> DesktopHotKey::Connect()
{
    std::unique_ptr<SessionBus> bus = SessionBus::Open();
    if (!bus)
        return nullptr;
    const Service service = Probe(*bus);
    if (service == Service::None)
        return nullptr;
    return std::unique_ptr<DesktopHotKey>(new DesktopHotKey(std::move(bus), service));
}

DesktopHotKey::DesktopHotKey(std::unique_ptr<SessionBus> bus, Service service)
    : m_bus(std::move(bus)), m_service(service)
{
    if (m_service == Service::KGlobalAccel)
    {
        m_kglobalaccel = std::make_unique<KGlobalAccelShortcut>(
            *m_bus, KGlobalAccelShortcut::Names{kComponent, "Quillmark", kAction, ActionLabel()});
        // onPressed is looked up at each press, so it may be set after Connect has returned.
        m_kglobalaccel->onPressed = [this]
        {
            if (onPressed)
                onPressed();
        };
    }
    else
    {
        m_portal = std::make_unique<PortalGlobalShortcuts>(*m_bus, kAction, ActionLabel());
        m_portal->onActivated = [this]
        {
            if (onPressed)
                onPressed();
        };
        // Only a failed binding is reported; success stays silent.
        m_portal->onBound = [this](bool bound)
        {
            if (!bound && onRefused)
                onRefused();
        };
    }
}

DesktopHotKey::~DesktopHotKey()
{
    // The services go before the bus they use.
    m_kglobalaccel.reset();
    m_portal.reset();
}

bool DesktopHotKey::Bind(const HotKey& hotKey)
{
    if (m_kglobalaccel)
    {
        // Read before SetKey, so that a refused key can be replaced by the old one.
        const int old = m_kglobalaccel->GetKey();
        const int key = DesktopShortcutKeys::ToQtKeyCode(hotKey);
        // Code 0 is right for the empty hot key and for a tap gesture and leaves no shortcut. For
        // a hot key with a real key it means that there is no Qt code, so the call fails before
        // the current shortcut is touched.
        if (key == 0 && !hotKey.IsTapGesture() && hotKey.key != 0)
            return false;
        if (m_kglobalaccel->SetKey(key))
            return true;
        m_kglobalaccel->SetKey(old); // keep the previous key in force
        return false;
    }
    // The same rule for the portal, with an empty trigger in place of code 0.
    const std::string trigger = DesktopShortcutKeys::ToPortalTrigger(hotKey);
    if (trigger.empty() && !hotKey.IsTapGesture() && hotKey.key != 0)
        return false;
    return m_portal->Bind(trigger);
}
