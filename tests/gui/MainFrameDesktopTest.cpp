// The main window on a desktop: a window manager (openbox) places and
// activates it, and keys and the pointer are real input (XTest).
#include "gui/MainFrameTestSupport.h"
#include "gui/WindowManagerDisplay.h"
#include "store/MyDataProvider.h"
#include "ui/dialogs/PasswordDlg.h"
#include "ui/platform/WindowPlacement.h"
#include "ui/wizards/QuickStartWizard.h"

#include <wx/display.h>
#include <wx/fileconf.h>
#include <wx/scrolwin.h>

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
        return PumpUntil([this] { return XTestInput::IsDesktopActive(m_frame); });
    }

    // The window as the program makes it: placed from the configuration, and
    // shown unless it starts minimised.
    void StartProgram()
    {
        auto* frame = new MainFrame;
        m_frame = frame;
        frame->Create(nullptr, 10000, "Quillmark: a place for your quick notes", wxPoint(200, 200),
                      wxSize(1000, 700), wxDEFAULT_FRAME_STYLE | wxWANTS_CHARS);
        Pump(300);
    }

    void EndProgram()
    {
        m_frame->ExitApplication(true);
        WaitUntilGone();
    }

    void StoreGeometry(long x, long y, long w, long h, bool maximised)
    {
        m_config->Write("/Layout/SelDlg/PosX", x);
        m_config->Write("/Layout/SelDlg/PosY", y);
        m_config->Write("/Layout/SelDlg/SizeW", w);
        m_config->Write("/Layout/SelDlg/SizeH", h);
        m_config->Write("/Layout/SelDlg/IsMaximized", maximised);
    }

    std::string StoredGeometry() const
    {
        const auto read = [this](const char* key)
        { return m_config->ReadLong(wxString("/Layout/SelDlg/") + key, -9); };
        return std::to_string(read("PosX")) + "," + std::to_string(read("PosY")) + " " +
               std::to_string(read("SizeW")) + "x" + std::to_string(read("SizeH")) +
               (m_config->ReadBool("/Layout/SelDlg/IsMaximized", false) ? " maximised" : "");
    }

    long StoredTreeWidth() const
    {
        wxFileConfig layout("q", "q", m_dir.File("perspective.layout"), wxEmptyString,
                            wxCONFIG_USE_LOCAL_FILE);
        return layout.ReadLong("NotesTreeWidth", -9);
    }

    std::string Geometry() const { return Describe(m_frame->GetRect()); }

    static std::string Describe(const wxRect& r)
    {
        return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
               std::to_string(r.height);
    }

    // As a taskbar entry's click: the desktop is asked to activate the window.
    static void ActivateFromTaskbar(const wxTopLevelWindow* window)
    {
        Display* display = XTestInput::XDisplay();
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = gdk_x11_window_get_xid(gtk_widget_get_window(window->GetHandle()));
        event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // from a pager or taskbar
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(display, False);
    }

    // The window on the screen, mapped and placed, and no longer moving.
    static bool WaitUntilSettled(const wxTopLevelWindow* window)
    {
        if (!PumpUntil([window] { return XTestInput::IsOnScreen(window); }))
            return false;
        wxRect last = window->GetRect();
        int still = 0;
        return PumpUntil(
            [&]
            {
                PumpFor(50);
                const wxRect now = window->GetRect();
                still = now == last ? still + 1 : 0;
                last = now;
                return still >= 6;
            });
    }

    static bool Inside(const wxRect& outer, const wxRect& inner)
    {
        return inner.x >= outer.x && inner.y >= outer.y && inner.GetRight() <= outer.GetRight() &&
               inner.GetBottom() <= outer.GetBottom();
    }

    // Centred on the window within what its frame's title bar makes uneven.
    static bool CentredOn(const wxRect& parent, const wxRect& dialog)
    {
        const wxPoint a(parent.x + parent.width / 2, parent.y + parent.height / 2);
        const wxPoint b(dialog.x + dialog.width / 2, dialog.y + dialog.height / 2);
        return std::abs(a.x - b.x) <= 32 && std::abs(a.y - b.y) <= 32;
    }

    static wxRect WorkArea() { return wxDisplay(0u).GetClientArea(); }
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
        EXPECT_TRUE(PumpUntil([this] { return !m_frame->IsShown(); })) << "not hidden, round " << round;
        PressHotKey();
        EXPECT_TRUE(PumpUntil([this] { return m_frame->IsShown() && XTestInput::IsDesktopActive(m_frame); }))
            << "not shown and active, round " << round;
    }
}

TEST_F(MainFrameDesktopTest, GeometryComesBackAfterARestart)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    SetTrayAvailable(true);
    StoreGeometry(300, 200, 900, 700, false);
    StartProgram();
    ASSERT_TRUE(PumpUntil([this] { return m_frame->IsShownOnScreen(); }));
    // Moved as a user moves it: once it is where it was.
    PumpUntil([this] { return !WindowPlacement::IsPlacing(m_frame) && Geometry() == "300,200 900x700"; });
    EXPECT_EQ(Geometry(), "300,200 900x700");
    m_frame->SetSize(350, 220, 880, 690);
    PumpUntil([this] { return Geometry() == "350,220 880x690"; });
    EXPECT_EQ(Geometry(), "350,220 880x690");
    EndProgram();
    EXPECT_EQ(StoredGeometry(), "350,220 880x690");

    StartProgram();
    ASSERT_TRUE(PumpUntil([this] { return m_frame->IsShownOnScreen(); }));
    PumpUntil([this] { return Geometry() == "350,220 880x690"; });
    EXPECT_EQ(Geometry(), "350,220 880x690");
    EndProgram();
}

TEST_F(MainFrameDesktopTest, AMaximisedStartRestoresTheNormalRectangle)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    SetTrayAvailable(true);
    StoreGeometry(300, 200, 900, 700, true);
    StartProgram();
    ASSERT_TRUE(PumpUntil([this] { return m_frame->IsShownOnScreen() && m_frame->IsMaximized(); }));
    PumpFor(300);
    EXPECT_GT(m_frame->GetSize().x, 1200);
    m_frame->Maximize(false);
    ASSERT_TRUE(PumpUntil([this] { return !m_frame->IsMaximized(); }));
    PumpUntil([this] { return Geometry() == "300,200 900x700"; });
    EXPECT_EQ(Geometry(), "300,200 900x700");
    EndProgram();
    EXPECT_EQ(StoredGeometry(), "300,200 900x700");
}

TEST_F(MainFrameDesktopTest, AStartThatStayedMinimisedRecordsNothingNew)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    for (const bool tray : {true, false})
    {
        SCOPED_TRACE(tray ? "with a tray" : "without a tray");
        SetTrayAvailable(tray);
        StoreGeometry(300, 200, 900, 700, false);
        {
            wxFileConfig layout("q", "q", m_dir.File("perspective.layout"), wxEmptyString,
                                wxCONFIG_USE_LOCAL_FILE);
            layout.Write("NotesTreeWidth", 240L);
            layout.Flush();
        }
        m_config->Write("/Options/MinimizeOnRun", true);
        StartProgram();
        PumpFor(300);
        EndProgram();
        EXPECT_EQ(StoredGeometry(), "300,200 900x700");
        EXPECT_EQ(StoredTreeWidth(), 240);
    }
}

// Without a tray the window starts on the taskbar; brought up from there or by
// the hot key it has its saved size, and the size stays saved.
TEST_F(MainFrameDesktopTest, AMinimisedStartWithoutATrayComesUpAtTheSavedSize)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    SetTrayAvailable(false);
    m_config->Write("/Options/HotKey", static_cast<long>('J'));
    m_config->Write("/Options/HotKeyVK", 6L); // Ctrl+Alt
    m_config->Write("/Options/MinimizeOnRun", true);
    for (const bool fromTaskbar : {true, false})
    {
        SCOPED_TRACE(fromTaskbar ? "from the taskbar" : "by the hot key");
        StoreGeometry(300, 200, 900, 620, false);
        StartProgram();
        ASSERT_TRUE(PumpUntil([this] { return m_frame->IsShown() && m_frame->IsIconized(); }))
            << "the window did not start minimised";
        PumpFor(300);
        if (fromTaskbar)
            ActivateFromTaskbar(m_frame);
        else
            PressHotKey();
        ASSERT_TRUE(PumpUntil([this] { return XTestInput::IsOnScreen(m_frame); })) << "not brought up";
        PumpUntil([this] { return Geometry() == "300,200 900x620"; });
        EXPECT_EQ(Geometry(), "300,200 900x620");
        EndProgram();
        EXPECT_EQ(StoredGeometry(), "300,200 900x620");
    }
}

// The first start of a fresh profile: the window, the Quick Start on every
// step and the editor's shortcut list are whole on the screen, and the
// dialogs sit on the window's centre.
TEST_F(MainFrameDesktopTest, TheFirstStartPlacesTheWindowAndItsDialogsOnTheScreen)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    SetTrayAvailable(true);
    m_config->Write("/Stat/Runs", 1L);
    GetAppContext().firstRun = true;
    std::vector<std::string> steps;
    bool wizardRan = false;
    MainFrameTestDoor::SetWizardHook(
        [&](wxDialog& dialog)
        {
            auto* wizard = dynamic_cast<QuickStartWizard*>(&dialog);
            if (!wizard)
                return static_cast<int>(wxID_CANCEL);
            wizard->Show();
            for (int step = 0; step < 4; ++step)
            {
                wizard->ShowStep(step);
                if (!WaitUntilSettled(wizard))
                {
                    steps.push_back("not on the screen");
                    break;
                }
                const wxRect rect = wizard->GetRect();
                std::string fault;
                if (!Inside(WorkArea(), rect))
                    fault += " off the screen";
                if (!CentredOn(m_frame->GetRect(), rect))
                    fault += " not centred on " + Describe(m_frame->GetRect());
                // Every control of the step shows without scrolling off the screen.
                wxWindow* folder = wxWindow::FindWindowByName("BackupPath", wizard);
                if (step == 3 && folder && !Inside(WorkArea(), folder->GetScreenRect()))
                    fault += " its folder field below the edge";
                if (!fault.empty())
                    steps.push_back("step " + std::to_string(step + 1) + " at " + Describe(rect) + fault);
            }
            wizard->Hide();
            wizardRan = true;
            return static_cast<int>(wxID_CANCEL);
        });
    // As the program starts: the Quick Start follows the window's creation at once.
    auto* created = new MainFrame;
    m_frame = created;
    created->Create(nullptr, 10000, "Quillmark: a place for your quick notes", wxPoint(200, 200),
                    wxSize(1000, 700), wxDEFAULT_FRAME_STYLE | wxWANTS_CHARS);
    created->CallAfter([created] { created->RunStartupDialogs(true, false); });
    ASSERT_TRUE(PumpUntil([&] { return wizardRan; })) << "no Quick Start";
    MainFrameTestDoor::SetWizardHook(nullptr);
    EXPECT_TRUE(steps.empty()) << ::testing::PrintToString(steps);
    ASSERT_TRUE(WaitUntilSettled(m_frame)) << "the window did not come up";
    EXPECT_TRUE(Inside(WorkArea(), m_frame->GetRect())) << Describe(m_frame->GetRect());

    wxCommandEvent open(wxEVT_MENU, MainFrame::ID_EDITOR_SHORTCUTS);
    m_frame->ProcessWindowEvent(open);
    wxWindow* shortcuts = nullptr;
    for (wxWindow* window : wxTopLevelWindows)
        if (window != m_frame && window->GetLabel() == "Editor keyboard shortcuts")
            shortcuts = window;
    ASSERT_TRUE(shortcuts);
    ASSERT_TRUE(WaitUntilSettled(static_cast<wxTopLevelWindow*>(shortcuts))) << "the shortcuts are not shown";
    EXPECT_TRUE(Inside(WorkArea(), shortcuts->GetRect())) << Describe(shortcuts->GetRect());
    EXPECT_TRUE(CentredOn(m_frame->GetRect(), shortcuts->GetRect()))
        << Describe(shortcuts->GetRect()) << " on " << Describe(m_frame->GetRect());
    shortcuts->Close();

    EndProgram();
    const wxRect stored(
        m_config->ReadLong("/Layout/SelDlg/PosX", -9), m_config->ReadLong("/Layout/SelDlg/PosY", -9),
        m_config->ReadLong("/Layout/SelDlg/SizeW", -9), m_config->ReadLong("/Layout/SelDlg/SizeH", -9));
    EXPECT_TRUE(Inside(WorkArea(), stored)) << "stored " << Describe(stored);
}

// A place saved on a larger screen comes back clamped to this one: the
// title bar 100 pixels inside its right and bottom edges, the rest of the
// window past them (openbox pulls a window back whole when its size grows
// toward the edge, so the place has to follow the size).
TEST_F(MainFrameDesktopTest, APlaceOffASmallScreenComesBackClamped)
{
    QM_RUN_UNDER_WINDOW_MANAGER_ON("1024x768x24");
    SetTrayAvailable(true);
    ASSERT_EQ(WorkArea(), wxRect(0, 0, 1024, 768));
    StoreGeometry(1100, 700, 800, 600, false);
    StartProgram();
    ASSERT_TRUE(PumpUntil([this] { return XTestInput::IsOnScreen(m_frame); }))
        << "the window did not come up";
    const auto onServer = [this]
    {
        wxRect frame;
        return WindowPlacement::GetFrameRect(m_frame, frame) ? Describe(frame) : "not mapped";
    };
    PumpUntil([&] { return Geometry() == "924,668 800x600" && onServer() == "924,668 800x600"; });
    EXPECT_EQ(Geometry(), "924,668 800x600");
    EXPECT_EQ(onServer(), "924,668 800x600");
    // It stays there: nothing the window does after showing pulls it back.
    PumpFor(500);
    EXPECT_EQ(onServer(), "924,668 800x600");
    EndProgram();
    EXPECT_EQ(StoredGeometry(), "924,668 800x600");
}

// Without a tray the encrypted database's password dialog is on the screen,
// and the right password brings up the notes.
TEST_F(MainFrameDesktopTest, AnEncryptedStartWithoutATrayIsReachable)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    struct Case
    {
        const char* name;
        bool minimizeOnRun;
        bool restarted;
    };
    const Case cases[] = {
        {"minimised start", true, false},
        {"shown start", false, false},
        {"restart", true, true},
    };
    {
        MyDataProvider store;
        ASSERT_EQ(store.OpenDatabase(GetAppContext().databasePath, wxEmptyString, true, true),
                  OpenConnectionOk);
        ASSERT_TRUE(store.ReKey("s3cret"));
    }
    SetTrayAvailable(false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_config->Write("/Options/MinimizeOnRun", c.minimizeOnRun);
        GetAppContext().restarted = c.restarted;
        StartProgram();
        PasswordDlg* dialog = Door().GetPasswordDialog();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(PumpUntil([dialog] { return XTestInput::IsOnScreen(dialog); }))
            << "the password dialog is not on the screen";
        ASSERT_TRUE(PumpUntil([dialog] { return XTestInput::IsDesktopActive(dialog); }))
            << "the password dialog did not get the focus";
        XTestInput::Type("s3cret");
        XTestInput::Chord({}, XK_Return);
        EXPECT_TRUE(
            PumpUntil([this] { return !Door().GetPasswordDialog() && XTestInput::IsOnScreen(m_frame); }))
            << "the notes are not shown after the password";
        EXPECT_GT(Door().GetCurrentNoteId(), 0);
        EndProgram();
    }
    GetAppContext().restarted = false;
}
} // namespace
