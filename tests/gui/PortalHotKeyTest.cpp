// The global hot key in a Wayland session through the real desktop portal
// frontend and a GlobalShortcuts backend of the tests' own: the main window,
// managed by openbox, toggles when the backend activates the shortcut.
#include "gui/MainFrameTestSupport.h"
#include "gui/PrivatePortal.h"
#include "gui/WindowManagerDisplay.h"
#include "support/ScopedEnvironment.h"
#include "ui/hotkey/HotKeyManager.h"
#include "ui/settings/HotKeyPageHost.h"
#include "ui/settings/OPHotKeys.h"

#include <wx/log.h>
#include <wx/stattext.h>

namespace
{
// Collects error-level log records.
class ErrorLog : public wxLog
{
public:
    // Messages are kept in order of arrival, so a size of one shows that the user was told exactly
    // once.
    std::vector<wxString> errors;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo&) override
    {
        // Records of other levels are dropped, and none are passed on to another target, so
        // nothing is displayed while this log is active.
        if (level == wxLOG_Error)
            errors.push_back(message);
    }
};

class PortalHotKeyTest : public MainFrameTest
{
protected:
    // Returns false when the wait runs out. Being shown is not enough here, because the toggle
    // test needs a window that is active on the desktop before the first press.
    bool ShowActive()
    {
        m_frame->Move(100, 80);
        m_frame->ShowMainWindow();
        return PumpUntil([this] { return XTestInput::IsDesktopActive(m_frame); }, 60000);
    }

    // Waits until the backend's shortcuts in force are exactly one with trigger.
    bool WaitForBinding(const PrivatePortal& portal, const std::string& trigger)
    {
        // The backend's reply is matched as text. For LOGO+F12 it must contain " show-window
        // LOGO+F12'", where the closing quote keeps a longer trigger from matching. The sequence
        // "', '" appears only between two list entries, so its absence means that a replaced
        // shortcut is gone as well.
        return PumpUntil(
            [&]
            {
                const std::string bound = portal.Backend("Bound");
                return bound.find(" show-window " + trigger + "'") != std::string::npos &&
                       bound.find("', '") == std::string::npos;
            },
            60000);
    }

    void Press(const PrivatePortal& portal)
    {
        // A reply other than true is recorded as a failure, but the test goes on to the wait that
        // follows.
        EXPECT_EQ(portal.Backend("Press", {"show-window"}), "(true,)");
    }
};

TEST_F(PortalHotKeyTest, ActivatedTogglesTheWindowAndAChangedKeyIsBoundAnew)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    PrivatePortal portal;
    ASSERT_TRUE(portal.IsOk()) << portal.Failure();
    // Set before CreateFrame, since the stored key is bound while the frame starts up and the kind
    // of session must be settled by then.
    TestSupport::ScopedEnvironment wayland("XDG_SESSION_TYPE", "wayland");
    SetTrayAvailable(true);
    // The key is stored as the code of the capital letter, 74, yet the trigger expected from the
    // portal carries a small j.
    m_config->Write("/Options/HotKey", static_cast<long>('J'));
    m_config->Write("/Options/HotKeyVK", 6L); // Ctrl+Alt
    CreateFrame();
    ASSERT_TRUE(Door().GetHotKeyManager().UsesDesktopService()) << "the portal was not found";
    ASSERT_TRUE(WaitForBinding(portal, "CTRL+ALT+j")) << portal.Backend("Bound");
    ASSERT_TRUE(ShowActive()) << "the window manager did not activate the window";
    // The second round starts from a window that the hot key itself brought back, which shows that
    // hiding and showing leave the shortcut usable.
    for (int round = 0; round < 2; ++round)
    {
        Press(portal);
        EXPECT_TRUE(PumpUntil([this] { return !m_frame->IsShown(); }, 60000))
            << "not hidden, round " << round;
        Press(portal);
        EXPECT_TRUE(
            PumpUntil([this] { return m_frame->IsShown() && XTestInput::IsDesktopActive(m_frame); }, 60000))
            << "not shown and active, round " << round;
    }

    // A new key replaces the old one once the portal bound it.
    ASSERT_TRUE(m_frame->RegisterGlobalHotKey(HotKey{0x7B, HotKey::ModWin, 0, 0}));
    // Holds only once CTRL+ALT+j has left the backend's list, because WaitForBinding rejects a
    // reply with two entries.
    EXPECT_TRUE(WaitForBinding(portal, "LOGO+F12")) << portal.Backend("Bound");

    // A refused key leaves the one in force, and the user is told.
    ErrorLog* log = new ErrorLog;
    // SetActiveTarget hands back the old target without deleting it. The checks up to the restore
    // are EXPECT, since a failed ASSERT would return from the test with this log still installed.
    wxLog* previous = wxLog::SetActiveTarget(log);
    portal.Backend("RefuseNext");
    // True although the backend refuses: the call does not wait for the portal's answer, and the
    // refusal comes later as a logged error.
    EXPECT_TRUE(m_frame->RegisterGlobalHotKey(HotKey{'K', HotKey::ModControl, 0, 0}));
    EXPECT_TRUE(PumpUntil([&] { return !log->errors.empty(); }, 60000)) << "the refusal was not reported";
    wxLog::SetActiveTarget(previous);
    // Must stop the test on failure, because the next line reads the first element.
    ASSERT_EQ(log->errors.size(), 1u);
    EXPECT_TRUE(log->errors[0].StartsWith("Could not register the global hotkey.")) << log->errors[0];
    delete log;
    EXPECT_TRUE(WaitForBinding(portal, "LOGO+F12")) << portal.Backend("Bound");
    Press(portal);
    EXPECT_TRUE(PumpUntil([this] { return !m_frame->IsShown(); }, 60000)) << "the key in force does not hide";

    // No hot key: every session is closed.
    ASSERT_TRUE(m_frame->RegisterGlobalHotKey(HotKey()));
    // The printed form of a tuple that holds an empty array of strings.
    EXPECT_TRUE(PumpUntil([&] { return portal.Backend("Bound") == "(@as [],)"; }, 60000))
        << portal.Backend("Bound");
}

TEST_F(PortalHotKeyTest, TapGesturesAreOffInAWaylandSession)
{
    PrivatePortal portal;
    ASSERT_TRUE(portal.IsOk()) << portal.Failure();
    TestSupport::ScopedEnvironment wayland("XDG_SESSION_TYPE", "wayland");
    CreateFrame();
    HotKeyManager& manager = Door().GetHotKeyManager();
    // A stored gesture binds nothing and refuses nothing.
    ASSERT_TRUE(manager.Register(m_frame, HotKey{0xA2, 0, 2, 0}));
    // Register returned true, so only these two values show that nothing was taken: no raw input
    // and a registration id of 0.
    EXPECT_FALSE(manager.IsRawInputRegistered());
    EXPECT_EQ(manager.GetRegistrationId(), 0);
    EXPECT_FALSE(manager.StartCapture(m_frame, nullptr)) << "raw keys for taps in a Wayland session";
    manager.StopCapture();
}

// Agrees to each key and never starts a capture, so the page can be built without a main window.
class AcceptingHost : public HotKeyPageHost
{
public:
    bool RegisterHotKey(const HotKey&) override { return true; }
    bool StartHotKeyCapture(CMyHotKeyControlWrapper*) override { return false; }
    void StopHotKeyCapture() override {}
};

// Walks the window tree depth first, putting a label before the texts of its own children. Windows
// without static text add nothing themselves but are still searched.
std::vector<wxString> Texts(wxWindow* window)
{
    std::vector<wxString> texts;
    for (wxWindow* child : window->GetChildren())
    {
        if (auto* text = dynamic_cast<wxStaticText*>(child))
        {
            wxString label = text->GetLabel();
            label.Replace("\n", " "); // as wrapped
            texts.push_back(label);
        }
        for (const wxString& t : Texts(child))
            texts.push_back(t);
    }
    return texts;
}

TEST(HotKeyPageInAWaylandSession, SaysWhatTheDesktopOffers)
{
    TestSupport::ScopedEnvironment wayland("XDG_SESSION_TYPE", "wayland");
    // The portal is created before the page and the manager in each round, so both find the
    // desktop as that round describes it.
    for (const bool withPortal : {false, true})
    {
        SCOPED_TRACE(withPortal ? "with the portal" : "with neither service");
        PrivatePortal portal(withPortal);
        ASSERT_TRUE(portal.IsOk()) << portal.Failure();
        wxFrame frame(nullptr, wxID_ANY, "page");
        AcceptingHost host;
        // Declared after the frame, its parent, so it is destroyed first and detaches itself. In
        // the opposite order the frame would delete a child that lives on the stack.
        COPHotKeys page(host, &frame);
        const std::vector<wxString> texts = Texts(&page);
        const auto shows = [&](const wxString& note)
        { return std::find(texts.begin(), texts.end(), note) != texts.end(); };
        // The note about desktop shortcuts appears exactly when there is no portal, while the one
        // about tap gestures appears in both rounds.
        EXPECT_EQ(shows(COPHotKeys::DesktopShortcutNote()), !withPortal);
        EXPECT_TRUE(shows(COPHotKeys::TapGestureNote()));

        // A key is never refused where nothing can take it.
        HotKeyManager manager;
        EXPECT_TRUE(manager.Register(&frame, HotKey{'S', HotKey::ModAlt, 0, 0}));
        // Tells the two successes apart: with the portal the key goes to the desktop service,
        // without it the registration is accepted and no service is used.
        EXPECT_EQ(manager.UsesDesktopService(), withPortal);
        manager.Unregister(&frame);
    }
}
} // namespace
