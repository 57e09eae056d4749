#include "PrivateXServer.h"
#include "ui/hotkey/HotKeyManager.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include <wx/frame.h>

// Xlib's macros last, after gtest and wx.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace
{
constexpr uint16_t LShift = 0xA0, RShift = 0xA1, LCtrl = 0xA2, RCtrl = 0xA3, LAlt = 0xA4, RAlt = 0xA5;

struct Fired
{
    int id;
    int key;
};

class HotKeyManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.IsOk()) << "Xvfb did not start";
        m_keyboard = XOpenDisplay(m_server.Name());
        ASSERT_NE(m_keyboard, nullptr);
        m_frame = new wxFrame(nullptr, wxID_ANY, "hot key");
        m_frame->Bind(QM_EVT_GLOBAL_HOTKEY,
                      [this](wxCommandEvent& e) {
                          m_fired.push_back({e.GetId(), e.GetInt()});
                      });
        m_manager = std::make_unique<HotKeyManager>(m_server.Name());
    }
    void TearDown() override
    {
        m_manager.reset();
        if (m_frame)
            m_frame->Destroy();
        if (m_keyboard)
            XCloseDisplay(m_keyboard);
    }

    void Key(KeySym sym, bool down)
    {
        const KeyCode code = XKeysymToKeycode(m_keyboard, sym);
        ASSERT_NE(code, 0) << "no key for keysym " << sym;
        XTestFakeKeyEvent(m_keyboard, code, down, CurrentTime);
        XSync(m_keyboard, False);
    }
    void Tap(KeySym sym)
    {
        Key(sym, true);
        Key(sym, false);
    }
    void Chord(std::initializer_list<KeySym> modifiers, KeySym key)
    {
        for (KeySym m : modifiers)
            Key(m, true);
        Tap(key);
        for (KeySym m : modifiers)
            Key(m, false);
    }
    // Waits for the expected number of events and a little longer, so extra
    // ones would be seen too.
    size_t Settle(size_t expected)
    {
        PumpUntil([&] { return m_fired.size() >= expected; });
        PumpFor(150);
        return m_fired.size();
    }

    PrivateXServer m_server;
    Display* m_keyboard = nullptr;
    wxFrame* m_frame = nullptr;
    std::unique_ptr<HotKeyManager> m_manager;
    std::vector<Fired> m_fired;
};

const HotKey kCtrlShiftF7{0x76, HotKey::ModControl | HotKey::ModShift, 0, 0};
const HotKey kCtrlAltJ{'J', HotKey::ModControl | HotKey::ModAlt, 0, 0};
} // namespace

TEST_F(HotKeyManagerTest, CombinationFiresOncePerPressUntilUnregistered)
{
    ASSERT_TRUE(m_manager->Register(m_frame, kCtrlShiftF7));
    EXPECT_EQ(m_manager->GetRegistrationId(), 1);
    EXPECT_FALSE(m_manager->IsRawInputRegistered());

    Chord({XK_Control_L, XK_Shift_L}, XK_F7);
    ASSERT_EQ(Settle(1), 1u);
    EXPECT_EQ(m_fired[0].id, 1);
    EXPECT_EQ(m_fired[0].key, 0);

    // Held down with repeats: still one.
    Key(XK_Control_L, true);
    Key(XK_Shift_L, true);
    Key(XK_F7, true);
    Key(XK_F7, true);
    Key(XK_F7, true);
    Key(XK_F7, false);
    Key(XK_Shift_L, false);
    Key(XK_Control_L, false);
    EXPECT_EQ(Settle(2), 2u);

    // With Num Lock and Caps Lock on.
    Tap(XK_Num_Lock);
    Tap(XK_Caps_Lock);
    Chord({XK_Control_L, XK_Shift_L}, XK_F7);
    EXPECT_EQ(Settle(3), 3u);
    Tap(XK_Num_Lock);
    Tap(XK_Caps_Lock);

    // Without all its modifiers it is not the hot key.
    Chord({XK_Control_L}, XK_F7);
    EXPECT_EQ(Settle(3), 3u);

    m_manager->Unregister(m_frame);
    EXPECT_EQ(m_manager->GetRegistrationId(), 0);
    Chord({XK_Control_L, XK_Shift_L}, XK_F7);
    EXPECT_EQ(Settle(3), 3u);
}

TEST_F(HotKeyManagerTest, ChangingTheCombinationAlternatesIdsAndReleasesTheOldOne)
{
    ASSERT_TRUE(m_manager->Register(m_frame, kCtrlShiftF7));
    ASSERT_TRUE(m_manager->Register(m_frame, kCtrlAltJ));
    EXPECT_EQ(m_manager->GetRegistrationId(), 2);
    // Only the extended bit differs: the grab is kept.
    HotKey extended = kCtrlAltJ;
    extended.modifiers |= HotKey::ModExtended;
    ASSERT_TRUE(m_manager->Register(m_frame, extended));
    EXPECT_EQ(m_manager->GetRegistrationId(), 2);
    EXPECT_EQ(m_manager->GetCurrent(), extended);

    Chord({XK_Control_L, XK_Shift_L}, XK_F7);
    Chord({XK_Control_L, XK_Alt_L}, XK_j);
    ASSERT_EQ(Settle(1), 1u);
    EXPECT_EQ(m_fired[0].id, 2);

    // Another program can now take the old combination.
    Display* other = XOpenDisplay(m_server.Name());
    ASSERT_NE(other, nullptr);
    XGrabKey(other, XKeysymToKeycode(other, XK_F7), ControlMask | ShiftMask, DefaultRootWindow(other), False,
             GrabModeAsync, GrabModeAsync);
    XSync(other, False);
    XCloseDisplay(other);

    ASSERT_TRUE(m_manager->Register(m_frame, HotKey()));
    EXPECT_EQ(m_manager->GetRegistrationId(), 0);
    Chord({XK_Control_L, XK_Alt_L}, XK_j);
    EXPECT_EQ(Settle(1), 1u);
}

TEST_F(HotKeyManagerTest, CombinationHeldByAnotherClientIsRefusedAndTheOldOneStays)
{
    ASSERT_TRUE(m_manager->Register(m_frame, kCtrlShiftF7));

    Display* other = XOpenDisplay(m_server.Name());
    ASSERT_NE(other, nullptr);
    XGrabKey(other, XKeysymToKeycode(other, XK_j), ControlMask | Mod1Mask, DefaultRootWindow(other), False,
             GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    EXPECT_FALSE(m_manager->Register(m_frame, kCtrlAltJ));
    EXPECT_EQ(m_manager->GetCurrent(), kCtrlShiftF7);
    EXPECT_EQ(m_manager->GetRegistrationId(), 1);

    Chord({XK_Control_L, XK_Alt_L}, XK_j);
    EXPECT_EQ(Settle(0), 0u);
    Chord({XK_Control_L, XK_Shift_L}, XK_F7);
    ASSERT_EQ(Settle(1), 1u);
    EXPECT_EQ(m_fired[0].id, 1);

    // Once the other program lets go, the same combination registers.
    XCloseDisplay(other);
    EXPECT_TRUE(m_manager->Register(m_frame, kCtrlAltJ));
    EXPECT_EQ(m_manager->GetRegistrationId(), 2);
}

TEST_F(HotKeyManagerTest, DoubleAndTripleModifierTapsFire)
{
    struct Case
    {
        KeySym sym;
        uint16_t vk;
        int taps;
    };
    const Case cases[] = {
        {XK_Control_L, LCtrl, 2}, {XK_Control_R, RCtrl, 3}, {XK_Shift_L, LShift, 3},
        {XK_Shift_R, RShift, 2},  {XK_Alt_L, LAlt, 2},      {XK_Alt_R, RAlt, 3},
    };
    for (const Case& c : cases)
    {
        m_fired.clear();
        const HotKey gesture{c.vk, 0, c.taps, 0};
        ASSERT_TRUE(m_manager->Register(m_frame, gesture));
        EXPECT_TRUE(m_manager->IsRawInputRegistered());
        EXPECT_EQ(m_manager->GetRegistrationId(), 0);
        for (int i = 0; i < c.taps; ++i)
            Tap(c.sym);
        ASSERT_EQ(Settle(1), 1u) << c.vk;
        EXPECT_EQ(m_fired[0].id, 0);
        EXPECT_EQ(m_fired[0].key, c.vk);
        // One tap short does nothing; the sequence must then be broken to start over.
        PumpFor(600);
        for (int i = 0; i < c.taps - 1; ++i)
            Tap(c.sym);
        EXPECT_EQ(Settle(1), 1u) << c.vk;
        PumpFor(600);
    }
    // Held modifier: right Shift held while tapping left Ctrl twice.
    m_fired.clear();
    ASSERT_TRUE(m_manager->Register(m_frame, HotKey{LCtrl, 0, 2, RShift}));
    Key(XK_Shift_R, true);
    Tap(XK_Control_L);
    Tap(XK_Control_L);
    Key(XK_Shift_R, false);
    ASSERT_EQ(Settle(1), 1u);
    EXPECT_EQ(m_fired[0].key, LCtrl);

    // Back to a combination: raw keys are no longer listened to.
    ASSERT_TRUE(m_manager->Register(m_frame, kCtrlShiftF7));
    EXPECT_FALSE(m_manager->IsRawInputRegistered());
    EXPECT_EQ(m_manager->GetRegistrationId(), 1);
}

TEST_F(HotKeyManagerTest, BrokenOrSlowTapsDoNotFire)
{
    ASSERT_TRUE(m_manager->Register(m_frame, HotKey{LCtrl, 0, 2, 0}));
    Tap(XK_Control_L);
    Tap(XK_a);
    Tap(XK_Control_L);
    EXPECT_EQ(Settle(0), 0u);

    PumpFor(600);
    Tap(XK_Control_L);
    PumpFor(650);
    Tap(XK_Control_L);
    EXPECT_EQ(Settle(0), 0u);

    Key(XK_Control_L, true);
    PumpFor(650); // held too long
    Key(XK_Control_L, false);
    Tap(XK_Control_L);
    EXPECT_EQ(Settle(0), 0u);

    PumpFor(600);
    Tap(XK_Control_L);
    Tap(XK_Control_L);
    EXPECT_EQ(Settle(1), 1u);
}

TEST_F(HotKeyManagerTest, CaptureListensToRawKeysOnlyWhileItRuns)
{
    ASSERT_TRUE(m_manager->Register(m_frame, kCtrlShiftF7));
    EXPECT_FALSE(m_manager->IsRawInputRegistered());
    EXPECT_TRUE(m_manager->StartCapture(m_frame, nullptr));
    EXPECT_TRUE(m_manager->IsRawInputRegistered());
    // While capturing, the combination does not toggle the window.
    m_manager->StartCapture(m_frame, new CMyHotKeyControlWrapper(m_frame, wxID_ANY));
    Chord({XK_Control_L, XK_Shift_L}, XK_F7);
    EXPECT_EQ(Settle(0), 0u);
    m_manager->StopCapture();
    EXPECT_FALSE(m_manager->IsRawInputRegistered());
    EXPECT_EQ(m_manager->GetCaptureTarget(), nullptr);

    ASSERT_TRUE(m_manager->Register(m_frame, HotKey{RCtrl, 0, 2, 0}));
    m_manager->StartCapture(m_frame, nullptr);
    m_manager->StopCapture();
    EXPECT_TRUE(m_manager->IsRawInputRegistered()); // the tap gesture still needs it
}
