// The main window on a desktop: a window manager (openbox) places and
// activates it, and keys and the pointer are real input (XTest).
#include "gui/MainFrameTestSupport.h"
#include "gui/WindowManagerDisplay.h"

namespace
{
class MainFrameDesktopTest : public MainFrameTest
{
protected:
    // The hot key as a person presses it: held while the window reacts.
    static void PressHotKey()
    {
        for (KeySym key : {XK_Control_L, XK_Alt_L, XK_j})
            XTestInput::Key(key, true);
        PumpFor(300);
        for (KeySym key : {XK_j, XK_Alt_L, XK_Control_L})
            XTestInput::Key(key, false);
    }

    // Shows the window on the screen and waits until the desktop made it the active one.
    bool ShowActive()
    {
        m_frame->Move(100, 80);
        m_frame->ShowMainWindow();
        return PumpUntil([this] { return XTestInput::IsDesktopActive(m_frame); }, 5000);
    }
};

TEST_F(MainFrameDesktopTest, TheHotKeyHidesTheActiveWindowAndShowsItAgain)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    SetTrayAvailable(true);
    m_config->Write("/Options/HotKey", static_cast<long>('J'));
    m_config->Write("/Options/HotKeyVK", 6L); // Ctrl+Alt
    CreateFrame();
    ASSERT_TRUE(ShowActive()) << "the window manager did not activate the window";
    for (int round = 0; round < 2; ++round)
    {
        PressHotKey();
        EXPECT_TRUE(PumpUntil([this] { return !m_frame->IsShown(); }, 5000)) << "not hidden, round " << round;
        PressHotKey();
        EXPECT_TRUE(
            PumpUntil([this] { return m_frame->IsShown() && XTestInput::IsDesktopActive(m_frame); }, 5000))
            << "not shown and active, round " << round;
    }
}
} // namespace
