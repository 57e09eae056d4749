// The main window on a desktop: a window manager (openbox) places and
// activates it, and keys and the pointer are real input (XTest).
#include "gui/MainFrameTestSupport.h"
#include "gui/WindowManagerDisplay.h"
#include "store/MyDataProvider.h"
#include "ui/dialogs/PasswordDlg.h"

#include <wx/fileconf.h>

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

    std::string Geometry() const
    {
        const wxRect r = m_frame->GetRect();
        return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
               std::to_string(r.height);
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

TEST_F(MainFrameDesktopTest, GeometryComesBackAfterARestart)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    SetTrayAvailable(true);
    StoreGeometry(300, 200, 900, 700, false);
    StartProgram();
    ASSERT_TRUE(PumpUntil([this] { return m_frame->IsShownOnScreen(); }, 5000));
    PumpUntil([this] { return Geometry() == "300,200 900x700"; }, 2000);
    EXPECT_EQ(Geometry(), "300,200 900x700");
    m_frame->SetSize(350, 220, 880, 690);
    PumpUntil([this] { return Geometry() == "350,220 880x690"; }, 2000);
    EXPECT_EQ(Geometry(), "350,220 880x690");
    EndProgram();
    EXPECT_EQ(StoredGeometry(), "350,220 880x690");

    StartProgram();
    ASSERT_TRUE(PumpUntil([this] { return m_frame->IsShownOnScreen(); }, 5000));
    PumpUntil([this] { return Geometry() == "350,220 880x690"; }, 2000);
    EXPECT_EQ(Geometry(), "350,220 880x690");
    EndProgram();
}

TEST_F(MainFrameDesktopTest, AMaximisedStartRestoresTheNormalRectangle)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    SetTrayAvailable(true);
    StoreGeometry(300, 200, 900, 700, true);
    StartProgram();
    ASSERT_TRUE(PumpUntil([this] { return m_frame->IsShownOnScreen() && m_frame->IsMaximized(); }, 5000));
    PumpFor(300);
    EXPECT_GT(m_frame->GetSize().x, 1200);
    m_frame->Maximize(false);
    ASSERT_TRUE(PumpUntil([this] { return !m_frame->IsMaximized(); }, 5000));
    PumpUntil([this] { return Geometry() == "300,200 900x700"; }, 2000);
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
        PasswordDlg* dialog = m_frame->GetPasswordDialog();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(PumpUntil([dialog] { return XTestInput::IsOnScreen(dialog); }, 5000))
            << "the password dialog is not on the screen";
        ASSERT_TRUE(PumpUntil([dialog] { return XTestInput::IsDesktopActive(dialog); }, 5000))
            << "the password dialog did not get the focus";
        XTestInput::Type("s3cret");
        XTestInput::Chord({}, XK_Return);
        EXPECT_TRUE(PumpUntil(
            [this] { return !m_frame->GetPasswordDialog() && XTestInput::IsOnScreen(m_frame); }, 5000))
            << "the notes are not shown after the password";
        EXPECT_GT(m_frame->GetCurrentNoteId(), 0);
        EndProgram();
    }
    GetAppContext().restarted = false;
}
} // namespace
