// The main window's holder of the global hot key: grabs a key combination on
// the X root window (ids 1 and 2 alternate, the old grab is released only once
// the new one holds) or listens to raw key events for a modifier-tap gesture,
// and serves the capture field of the hot-key entry dialog. In a Wayland
// session the combination goes to the desktop's own service instead, and
// tap gestures are not available.
#pragma once

#include "hotkey/HotKey.h"
#include "hotkey/ModifierTapDetector.h"
#include "ui/hotkey/CMyHotKeyControlWrapper.h"

#include <memory>
#include <string>
#include <wx/event.h>
#include <wx/weakref.h>
#include <wx/window.h>

class DesktopHotKey;
class X11Connection;
class X11HotKeyGrab;
class X11RawKeys;
union _XEvent;

// Sent to the frame (queued): a key combination arrives with the registration
// id as the event id and 0 as int; a recognised tap gesture with id 0 and the
// tapped modifier as int.
wxDECLARE_EVENT(QM_EVT_GLOBAL_HOTKEY, wxCommandEvent);

class HotKeyManager
{
public:
    // displayName: the X display to grab on, nullptr for $DISPLAY (or, in a
    // Wayland session, the desktop's service).
    explicit HotKeyManager(const char* displayName = nullptr);
    ~HotKeyManager();
    HotKeyManager(const HotKeyManager&) = delete;
    HotKeyManager& operator=(const HotKeyManager&) = delete;

    bool Register(wxWindow* frame, const HotKey& hotKey);
    void Unregister(wxWindow* frame);
    bool StartCapture(wxWindow* frame, CMyHotKeyControlWrapper* control);
    void StopCapture();
    void OnInputDeviceChange();

    const HotKey& GetCurrent() const { return m_current; }
    int GetRegistrationId() const { return m_registrationId; }
    bool IsRawInputRegistered() const { return m_rawInputRegistered; }
    CMyHotKeyControlWrapper* GetCaptureTarget() const { return m_captureTarget.get(); }

    // Whether the hot key goes through a desktop service (kglobalaccel or the
    // portal) rather than an X11 grab.
    bool UsesDesktopService() const { return m_desktop != nullptr; }
    // A Wayland session: no X11 grab and no tap gestures.
    bool IsWaylandSession();

private:
    bool RegisterWithDesktop(const HotKey& hotKey);
    bool EnsureConnection();
    bool StartRawInput();
    bool StopRawInput();
    unsigned int ToXModifiers(uint16_t modifiers) const;
    void OnXEvent(_XEvent& event);
    void OnRawKey(uint8_t code, uint16_t sideModifier, bool down, uint32_t time);
    void Post(int id, int key);

    enum class Session
    {
        Unknown,
        X11,
        Wayland
    };
    Session m_session = Session::Unknown;
    std::unique_ptr<DesktopHotKey> m_desktop;
    std::string m_displayName;
    bool m_useDefaultDisplay = true;
    std::unique_ptr<X11Connection> m_connection;
    std::unique_ptr<X11HotKeyGrab> m_grabs[2]; // registration ids 1 and 2
    std::unique_ptr<X11RawKeys> m_raw;
    int m_handler = 0;
    unsigned int m_downKeycode = 0; // grabbed key now held, so auto-repeat fires nothing

    HotKey m_current;
    ModifierTapDetector m_detector;
    int m_registrationId = 0;
    bool m_rawInputRegistered = false;
    wxWeakRef<CMyHotKeyControlWrapper> m_captureTarget;
    wxWeakRef<wxWindow> m_frame;
};
