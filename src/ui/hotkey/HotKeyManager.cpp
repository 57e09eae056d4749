/*
 * Keeps at most one global hot key in force and turns it into queued events for the frame.
 * Register takes one of three routes: the desktop service in a Wayland session, an X11 grab for a
 * key combination, or raw key input fed to the tap detector for a modifier-tap gesture. Presses
 * come back through callbacks that end in Post, and none of them posts while a capture target is
 * set. On X11 the new grab or raw input is acquired before the old grab is released, so a failed
 * Register leaves the previous hot key working.
 */
#include "ui/hotkey/HotKeyManager.h"

#include "ui/hotkey/DesktopHotKey.h"
#include "ui/platform/KeyCodeMap.h"
#include "ui/platform/X11Connection.h"
#include "ui/platform/X11HotKeyGrab.h"
#include "ui/platform/X11RawKeys.h"

#include <wx/intl.h>
#include <wx/log.h>

wxDEFINE_EVENT(QM_EVT_GLOBAL_HOTKEY, wxCommandEvent);

HotKeyManager::HotKeyManager(const char* displayName)
    : m_displayName(displayName ? displayName : ""), m_useDefaultDisplay(displayName == nullptr)
{
    // A display named by the caller is grabbed on, whatever the session.
    if (displayName)
        m_session = Session::X11;
}

HotKeyManager::~HotKeyManager()
{
    Unregister(nullptr);
}

bool HotKeyManager::EnsureConnection()
{
    if (m_connection)
        return true;
    m_connection = X11Connection::Open(m_useDefaultDisplay ? nullptr : m_displayName.c_str());
    if (!m_connection)
        return false;
    // A live connection returns early above, so these callbacks are installed once. A failed open
    // leaves m_connection null, and the next call tries again.
    m_handler = m_connection->AddHandler([this](XEvent& event) { OnXEvent(event); });
    m_raw = std::make_unique<X11RawKeys>(*m_connection);
    m_raw->onKey = [this](uint8_t code, uint16_t side, bool down, uint32_t time)
    { OnRawKey(code, side, down, time); };
    m_raw->onDevicesChanged = [this] { OnInputDeviceChange(); };
    return true;
}

bool HotKeyManager::StartRawInput()
{
    return EnsureConnection() && m_raw->Start();
}

bool HotKeyManager::StopRawInput()
{
    return !m_raw || m_raw->Stop();
}

unsigned int HotKeyManager::ToXModifiers(uint16_t modifiers) const
{
    unsigned int mask = 0;
    if (modifiers & HotKey::ModShift)
        mask |= ShiftMask;
    if (modifiers & HotKey::ModControl)
        mask |= ControlMask;
    // Which modifier bits stand for Alt and Super depends on the keyboard's mapping, so the
    // connection supplies them; it must already be open here.
    if (modifiers & HotKey::ModAlt)
        mask |= m_connection->AltMask();
    if (modifiers & HotKey::ModWin)
        mask |= m_connection->SuperMask();
    return mask;
}

bool HotKeyManager::IsWaylandSession()
{
    // The answer is cached. A display named in the constructor has already fixed it to X11.
    if (m_session == Session::Unknown)
        m_session = DesktopHotKey::IsWaylandSession() ? Session::Wayland : Session::X11;
    return m_session == Session::Wayland;
}

bool HotKeyManager::RegisterWithDesktop(const HotKey& hotKey)
{
    if (hotKey == m_current)
        return true;
    if (!m_desktop)
    {
        m_desktop = DesktopHotKey::Connect();
        if (m_desktop)
        {
            m_desktop->onPressed = [this]
            {
                if (m_registrationId != 0 && !m_captureTarget)
                    Post(m_registrationId, 0);
            };
            m_desktop->onRefused = []
            {
                wxLogError("%s",
                           _("Could not register the global hotkey.\nPlease choose another combination in "
                             "Options."));
            };
        }
    }
    // Without a service (GNOME) nothing can be registered and nothing is
    // refused: the Hotkey page tells the user to bind a desktop shortcut.
    if (m_desktop && !m_desktop->Bind(hotKey))
        return false;
    m_current = hotKey;
    // With no service, a tap gesture or no key, the id is 0 although the call succeeds, and
    // onPressed then ignores any press.
    m_registrationId = m_desktop && !hotKey.IsTapGesture() && hotKey.key != 0 ? 1 : 0;
    m_detector.Reset();
    return true;
}

bool HotKeyManager::Register(wxWindow* frame, const HotKey& hotKey)
{
    // Stored before any return, so registering an unchanged hot key still redirects events to the
    // new frame.
    m_frame = frame;
    if (IsWaylandSession())
        return RegisterWithDesktop(hotKey);
    const bool tap = hotKey.IsTapGesture();
    // An equal hot key is not enough: a finished capture may have left raw input running for a
    // combination, and that still has to be removed below.
    if (hotKey == m_current && m_rawInputRegistered == tap)
        return true;

    int keptId = 0;
    int newId = 0;
    if (!tap && hotKey.key != 0)
    {
        // When key and framework modifiers agree, the existing grab is kept. Otherwise the other
        // slot is used: with id 1 in force, the new grab becomes id 2 and both exist until the old
        // one is dropped.
        if (m_registrationId != 0 && m_current.key == hotKey.key &&
            ToFrameworkModifiers(m_current.modifiers) == ToFrameworkModifiers(hotKey.modifiers))
            keptId = m_registrationId;
        else
            newId = m_registrationId == 1 ? 2 : 1;
    }
    const bool addRaw = tap && !m_rawInputRegistered;
    // A running capture keeps raw input until it stops.
    const bool removeRaw = !tap && m_rawInputRegistered && !m_captureTarget;

    if (newId != 0)
    {
        if (!EnsureConnection())
            return false;
        const unsigned long keysym =
            KeyCodeMap::KeySymFromVirtualKey(hotKey.key, (hotKey.modifiers & HotKey::ModExtended) != 0);
        if (keysym == 0)
            return false;
        auto grab = std::make_unique<X11HotKeyGrab>(*m_connection);
        if (!grab->Grab(keysym, ToXModifiers(hotKey.modifiers)))
            return false;
        m_grabs[newId - 1] = std::move(grab);
    }
    if (addRaw && !StartRawInput())
        return false; // a tap gesture never grabs, so nothing to undo
    // Raw input is removed before the old grab goes, so a failure can still
    // leave the previous hot key in force.
    if (removeRaw && !StopRawInput())
    {
        if (newId != 0)
            m_grabs[newId - 1].reset();
        return false;
    }
    // Also runs when changing to a tap gesture or to no key, where both ids are 0. Clearing the
    // held key keeps its next press from passing as auto-repeat.
    if (m_registrationId != 0 && m_registrationId != keptId)
    {
        m_grabs[m_registrationId - 1].reset();
        m_downKeycode = 0;
    }

    m_current = hotKey;
    m_registrationId = keptId != 0 ? keptId : newId;
    m_detector.Reset();
    m_rawInputRegistered = m_raw && m_raw->IsActive();
    return true;
}

void HotKeyManager::Unregister(wxWindow*)
{
    // The X connection stays open, so a later Register can reuse it.
    m_desktop.reset();
    m_grabs[0].reset();
    m_grabs[1].reset();
    StopRawInput();
    m_current = HotKey();
    m_detector.Reset();
    m_registrationId = 0;
    m_rawInputRegistered = false;
    m_captureTarget = nullptr;
    m_downKeycode = 0;
    m_frame = nullptr;
}

bool HotKeyManager::StartCapture(wxWindow* frame, CMyHotKeyControlWrapper* control)
{
    if (frame)
        m_frame = frame;
    // Set before any failure return, so the current hot key stays silent during capture even where
    // raw keys are unavailable.
    m_captureTarget = control;
    m_detector.Reset();
    if (control)
        control->ResetDetector();
    if (IsWaylandSession())
        return false; // no raw keys for tap gestures
    if (!m_rawInputRegistered)
        m_rawInputRegistered = StartRawInput();
    return m_rawInputRegistered;
}

void HotKeyManager::StopCapture()
{
    m_detector.Reset();
    m_captureTarget = nullptr;
    // A tap gesture still needs raw input after the capture. If stopping fails, the flag stays
    // true and a later Register tries again.
    if (!m_current.IsTapGesture() && m_rawInputRegistered && StopRawInput())
        m_rawInputRegistered = false;
}

void HotKeyManager::OnInputDeviceChange()
{
    // A release from a removed device may never arrive, so a half-finished tap is forgotten.
    m_detector.Reset();
    if (m_captureTarget)
        m_captureTarget->ResetDetector();
}

void HotKeyManager::OnXEvent(XEvent& event)
{
    if (event.type != KeyPress && event.type != KeyRelease)
        return;
    const XKeyEvent& key = event.xkey;
    if (event.type == KeyRelease)
    {
        if (key.keycode == m_downKeycode)
            m_downKeycode = 0;
        return;
    }
    for (int id = 1; id <= 2; ++id)
    {
        if (!m_grabs[id - 1] || !m_grabs[id - 1]->Matches(key))
            continue;
        if (key.keycode == m_downKeycode)
            return; // auto-repeat of the held combination
        // Recorded even when nothing is posted, so a combination held while a capture ends does
        // not fire from its repeats.
        m_downKeycode = key.keycode;
        if (id == m_registrationId && !m_captureTarget)
            Post(id, 0);
        return;
    }
}

void HotKeyManager::OnRawKey(uint8_t code, uint16_t sideModifier, bool down, uint32_t time)
{
    if (m_captureTarget)
    {
        if (m_captureTarget->IsCapturingKeyboard())
            m_captureTarget->OnRawKey(code, sideModifier, down, time);
        return;
    }
    if (!m_current.IsTapGesture())
        return;
    const HotKey gesture = m_detector.OnKeyCode(code, sideModifier, down, time);
    if (!gesture.IsEmpty() && gesture == m_current)
        Post(0, m_current.key);
}

void HotKeyManager::Post(int id, int key)
{
    // The weak reference is null once the frame is destroyed, and the press is dropped.
    wxWindow* frame = m_frame.get();
    if (!frame)
        return;
    // wxQueueEvent takes ownership of the event, and the handler runs later from the event loop,
    // outside the X callback.
    auto* event = new wxCommandEvent(QM_EVT_GLOBAL_HOTKEY, id);
    event->SetInt(key);
    event->SetEventObject(frame);
    wxQueueEvent(frame->GetEventHandler(), event);
}
