#include "ui/hotkey/CMyHotKeyControlWrapper.h"
#include "ui/hotkey/HotKeyText.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <memory>
#include <wx/frame.h>

// Keysyms, after gtest and wx.
#include <X11/keysym.h>

namespace
{
class HotKeyControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "capture");
        m_control = new CMyHotKeyControlWrapper(m_frame, wxID_ANY);
    }
    void TearDown() override { m_frame->Destroy(); }

    // A key event as GTK delivers it: key code, keysym and hardware code.
    bool Send(wxEventType type, int keyCode, unsigned long keysym, int modifiers)
    {
        guint hardware = 0;
        GdkKeymapKey* keys = nullptr;
        gint count = 0;
        if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                              static_cast<guint>(keysym), &keys, &count))
        {
            hardware = keys[0].keycode;
            g_free(keys);
        }
        EXPECT_NE(hardware, 0u) << "no key for keysym " << keysym;
        wxKeyEvent event(type);
        event.m_keyCode = keyCode;
        event.m_rawCode = static_cast<wxUint32>(keysym);
        event.m_rawFlags = hardware;
        event.SetControlDown(modifiers & wxMOD_CONTROL);
        event.SetShiftDown(modifiers & wxMOD_SHIFT);
        event.SetAltDown(modifiers & wxMOD_ALT);
        event.SetEventObject(m_control);
        m_control->GetEventHandler()->ProcessEvent(event);
        return event.GetSkipped();
    }
    bool Down(int keyCode, unsigned long keysym, int modifiers = 0)
    {
        return Send(wxEVT_KEY_DOWN, keyCode, keysym, modifiers);
    }

    wxFrame* m_frame = nullptr;
    CMyHotKeyControlWrapper* m_control = nullptr;
};
} // namespace

TEST_F(HotKeyControlTest, RecordsCombinationsFromKeyEvents)
{
    Down(WXK_F5, XK_F5);
    EXPECT_EQ(m_control->GetHotKey(), (HotKey{0x74, 0, 0, 0}));
    EXPECT_EQ(m_control->GetValue(), "F5");

    Down(WXK_CONTROL, XK_Control_L, wxMOD_CONTROL);
    EXPECT_EQ(m_control->GetValue(), "Ctrl + ");
    Down(WXK_ALT, XK_Alt_L, wxMOD_CONTROL | wxMOD_ALT);
    EXPECT_EQ(m_control->GetValue(), "Ctrl + Alt + ");
    EXPECT_EQ(m_control->GetHotKey(), (HotKey{0x74, 0, 0, 0})); // modifiers alone change nothing
    Down('S', XK_s, wxMOD_CONTROL | wxMOD_ALT);
    EXPECT_EQ(m_control->GetHotKey(), (HotKey{'S', HotKey::ModControl | HotKey::ModAlt, 0, 0}));
    EXPECT_EQ(m_control->GetValue(), "Ctrl + Alt + S");

    // The key as on its base level: Shift + 1 is not "!".
    Down('!', XK_exclam, wxMOD_SHIFT);
    EXPECT_EQ(m_control->GetHotKey(), (HotKey{'1', HotKey::ModShift, 0, 0}));
    EXPECT_EQ(m_control->GetValue(), "Shift + 1");

    // A grey navigation key with modifiers carries the extended bit.
    Down(WXK_HOME, XK_Home, wxMOD_CONTROL);
    EXPECT_EQ(m_control->GetHotKey(), (HotKey{0x24, HotKey::ModControl | HotKey::ModExtended, 0, 0}));
    EXPECT_EQ(m_control->GetValue(), "Ctrl + Home");

    // Windows keys are ignored, Tab moves on, Backspace alone clears.
    Down(WXK_WINDOWS_LEFT, XK_Super_L);
    EXPECT_EQ(m_control->GetHotKey().key, 0x24);
    EXPECT_TRUE(Down(WXK_TAB, XK_Tab));
    EXPECT_EQ(m_control->GetHotKey().key, 0x24);
    Down(WXK_BACK, XK_BackSpace);
    EXPECT_TRUE(m_control->GetHotKey().IsEmpty());
    EXPECT_EQ(m_control->GetValue(), "");
}

TEST_F(HotKeyControlTest, WinFlagAndStoredValues)
{
    m_control->SetHotKey(HotKey{'S', HotKey::ModAlt, 0, 0});
    EXPECT_EQ(m_control->GetValue(), "Alt + S");
    m_control->SetWinModifier(true);
    EXPECT_EQ(m_control->GetHotKey(), (HotKey{'S', HotKey::ModAlt | HotKey::ModWin, 0, 0}));
    EXPECT_EQ(m_control->GetValue(), "Win + Alt + S");
    Down(WXK_F9, XK_F9);
    EXPECT_EQ(m_control->GetHotKey(), (HotKey{0x78, HotKey::ModWin, 0, 0}));
    // Delete alone clears even with the Win flag on.
    Down(WXK_DELETE, XK_Delete);
    EXPECT_TRUE(m_control->GetHotKey().IsEmpty());
    m_control->SetWinModifier(true);
    EXPECT_EQ(m_control->GetValue(), "Win + ");
    m_control->SetWinModifier(false);
    EXPECT_EQ(m_control->GetValue(), "");

    // A tap gesture takes no Win modifier and ignores modifier key presses.
    m_control->SetHotKey(HotKey{0xA3, 0, 3, 0});
    EXPECT_EQ(m_control->GetValue(), wxString::FromUTF8("Right Ctrl × 3"));
    m_control->SetWinModifier(true);
    EXPECT_EQ(m_control->GetHotKey(), (HotKey{0xA3, 0, 3, 0}));
    EXPECT_FALSE(m_control->GetWinModifier());
    Down(WXK_SHIFT, XK_Shift_L, wxMOD_SHIFT);
    EXPECT_EQ(m_control->GetValue(), wxString::FromUTF8("Right Ctrl × 3"));
}

TEST_F(HotKeyControlTest, RawTapsBecomeAGesture)
{
    m_control->SetHotKey(HotKey{'S', HotKey::ModAlt | HotKey::ModWin, 0, 0});
    uint32_t t = 5000;
    for (int i = 0; i < 2; ++i)
    {
        m_control->OnRawKey(62, 0xA1, true, t += 40);
        m_control->OnRawKey(62, 0xA1, false, t += 40);
    }
    EXPECT_EQ(m_control->GetHotKey(), (HotKey{0xA1, 0, 2, 0}));
    EXPECT_FALSE(m_control->GetWinModifier());
    EXPECT_EQ(m_control->GetValue(), wxString::FromUTF8("Right Shift × 2"));

    std::unique_ptr<wxObject> made(wxCreateDynamicObject("CMyHotKeyControlWrapper"));
    EXPECT_NE(dynamic_cast<CMyHotKeyControlWrapper*>(made.get()), nullptr);
}
