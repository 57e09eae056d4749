/*
 * Records a hot key in a read-only text field. Combinations come from the field's own key events
 * in OnKeyDown; modifier taps come through OnRawKey, where m_detector decides when a gesture is
 * complete. m_hotKey holds what is recorded, while the text may for a moment show modifiers that
 * are merely held down; releasing a key or losing the focus brings the recorded text back. m_win
 * is kept apart from m_hotKey because Win can be switched on before there is a key to carry it.
 */
#include "ui/hotkey/CMyHotKeyControlWrapper.h"

#include "ui/hotkey/HotKeyText.h"
#include "ui/platform/X11KeyNames.h"

#include <wx/toplevel.h>

wxIMPLEMENT_DYNAMIC_CLASS(CMyHotKeyControlWrapper, wxTextCtrl);

bool CMyHotKeyControlWrapper::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                     long style, const wxString& name)
{
    if (!wxTextCtrl::Create(parent, id, wxEmptyString, pos, size, style | wxTE_READONLY | wxTE_PROCESS_ENTER,
                            wxDefaultValidator, name))
        return false;
    Bind(wxEVT_KEY_DOWN, &CMyHotKeyControlWrapper::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &CMyHotKeyControlWrapper::OnKeyUp, this);
    Bind(wxEVT_KILL_FOCUS, &CMyHotKeyControlWrapper::OnKillFocus, this);
    // An empty handler that does not skip the event keeps the text field's context menu away.
    Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
    Bind(wxEVT_SYS_COLOUR_CHANGED,
         [this](wxSysColourChangedEvent& event)
         {
             Refresh();
             event.Skip();
         });
    return true;
}

void CMyHotKeyControlWrapper::SetHotKey(const HotKey& hotKey)
{
    m_hotKey = hotKey;
    m_win = (hotKey.modifiers & HotKey::ModWin) != 0;
    // Drops a half-finished gesture, which could otherwise replace the hot key just set.
    m_detector.Reset();
    SetDisplayText(FormatHotKey(m_hotKey));
}

// A tap gesture cannot carry Win, so switching it on has no effect there. Without a key only m_win
// is set and the text shows Win alone; OnKeyDown adds the modifier to the next key.
void CMyHotKeyControlWrapper::SetWinModifier(bool on)
{
    if (on && !m_hotKey.IsTapGesture())
    {
        m_win = true;
        if (m_hotKey.key != 0)
            m_hotKey.modifiers |= HotKey::ModWin;
        else
            m_hotKey.modifiers &= ~HotKey::ModWin;
    }
    else
    {
        m_win = false;
        m_hotKey.modifiers &= ~HotKey::ModWin;
    }
    if (m_hotKey.key != 0)
        SetDisplayText(FormatHotKey(m_hotKey));
    else
        SetDisplayText(m_win ? FormatKeyCombination(0, HotKey::ModWin) : wxString());
}

void CMyHotKeyControlWrapper::SetDisplayText(const wxString& text)
{
    // SetValue sends a text event, so an unchanged text is not set again.
    if (GetValue() != text)
        SetValue(text);
    SetInsertionPointEnd();
}

bool CMyHotKeyControlWrapper::IsCapturingKeyboard() const
{
    wxWindow* top = wxGetTopLevelParent(const_cast<CMyHotKeyControlWrapper*>(this));
    auto* frame = dynamic_cast<wxTopLevelWindow*>(top);
    return wxWindow::FindFocus() == this && frame && frame->IsActive();
}

void CMyHotKeyControlWrapper::OnRawKey(uint8_t code, uint16_t sideModifier, bool down, uint32_t time)
{
    const HotKey gesture = m_detector.OnKeyCode(code, sideModifier, down, time);
    // An empty result means that no gesture is complete yet; the recorded hot key stays.
    if (gesture.IsEmpty())
        return;
    m_win = false;
    m_hotKey = gesture;
    SetDisplayText(FormatHotKey(m_hotKey));
}

void CMyHotKeyControlWrapper::OnKeyDown(wxKeyEvent& event)
{
    // Tab is passed on so that it still moves the focus instead of being recorded.
    if (event.GetKeyCode() == WXK_TAB)
    {
        event.Skip();
        return;
    }
    const X11KeyNames::KeyIdentity key =
        X11KeyNames::IdentifyHardwareKey(event.GetRawKeyFlags(), event.GetRawKeyCode());
    if (key.vk == VirtualKey::Apps || key.vk == VirtualKey::LWin || key.vk == VirtualKey::RWin)
        return; // Win comes only from the dialog's check box
    uint16_t modifiers = 0;
    if (event.ControlDown())
        modifiers |= HotKey::ModControl;
    if (event.ShiftDown())
        modifiers |= HotKey::ModShift;
    if (event.AltDown())
        modifiers |= HotKey::ModAlt;
    // A modifier alone only changes the text, not m_hotKey. Its own bit is added so that the text
    // is right whether or not the event's state already counts it. A recorded tap gesture stays on
    // display until another key replaces it.
    if (key.sideModifier != 0)
    {
        if (m_hotKey.IsTapGesture())
            return;
        switch (GetModifierGroupKey(key.sideModifier))
        {
        case VirtualKey::Control:
            modifiers |= HotKey::ModControl;
            break;
        case VirtualKey::Shift:
            modifiers |= HotKey::ModShift;
            break;
        default:
            modifiers |= HotKey::ModAlt;
            break;
        }
        SetDisplayText(FormatKeyCombination(0, modifiers | (m_win ? HotKey::ModWin : 0)));
        return;
    }
    if (key.vk == 0)
        return;
    // Backspace or Delete alone clears the hot key, even with m_win set, as m_win is not yet part
    // of modifiers here. With Ctrl, Shift or Alt they are recorded like other keys.
    if (modifiers == 0 && (key.vk == VirtualKey::Back || key.vk == VirtualKey::Delete))
        m_hotKey = HotKey();
    else
    {
        // Tested before ModWin is added, so Win alone does not bring ModExtended.
        if (modifiers != 0 && key.extended)
            modifiers |= HotKey::ModExtended;
        if (m_win)
            modifiers |= HotKey::ModWin;
        m_hotKey = HotKey{key.vk, modifiers, 0, 0};
    }
    SetDisplayText(FormatHotKey(m_hotKey));
}

void CMyHotKeyControlWrapper::OnKeyUp(wxKeyEvent& event)
{
    SetDisplayText(FormatHotKey(m_hotKey));
    if (event.GetKeyCode() == WXK_TAB)
        event.Skip();
}

void CMyHotKeyControlWrapper::OnKillFocus(wxFocusEvent& event)
{
    // The releases of keys still held go to another window, so the gesture cannot be completed
    // here.
    m_detector.Reset();
    SetDisplayText(FormatHotKey(m_hotKey));
    event.Skip();
}
