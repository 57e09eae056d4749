// The capture field of the hot-key entry dialog: a read-only text field that
// records a key combination from its own key events, or a modifier-tap gesture
// fed to it by the HotKeyManager from raw key events.
#pragma once

#include "hotkey/HotKey.h"
#include "hotkey/ModifierTapDetector.h"

#include <wx/textctrl.h>

class CMyHotKeyControlWrapper : public wxTextCtrl
{
public:
    CMyHotKeyControlWrapper() = default;
    CMyHotKeyControlWrapper(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                            const wxSize& size = wxDefaultSize, long style = 0,
                            const wxString& name = "CMyHotKeyControlWrapper")
    {
        Create(parent, id, pos, size, style, name);
    }
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0,
                const wxString& name = "CMyHotKeyControlWrapper");

    const HotKey& GetHotKey() const { return m_hotKey; }
    void SetHotKey(const HotKey& hotKey);
    void SetWinModifier(bool on);
    bool GetWinModifier() const { return m_win; }
    void SetDisplayText(const wxString& text);

    // A raw key event while this field captures; a recognised gesture becomes
    // its hot key.
    void OnRawKey(uint8_t code, uint16_t sideModifier, bool down, uint32_t time);
    void ResetDetector() { m_detector.Reset(); }

    // Whether a field, to take raw key events, has the focus in the active window.
    bool IsCapturingKeyboard() const;

private:
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnKillFocus(wxFocusEvent& event);

    HotKey m_hotKey;
    ModifierTapDetector m_detector;
    bool m_win = false;

    wxDECLARE_DYNAMIC_CLASS(CMyHotKeyControlWrapper);
};
