// The main window's shell: hiding and minimising, the exit sequence, requests
// of other processes, and the layout kept between runs.
#include "MainFrameTestSupport.h"
#include "PrivateXServer.h"
#include "app/AppContext.h"
#include "markdown/MarkdownImages.h"
#include "store/MyDataProvider.h"
#include "store/SqlCipherDatabase.h"
#include "support/TestSupport.h"
#include "ui/dialogs/PasswordDlg.h"
#include "ui/mainframe/MainFrame.h"
#include "ui/mainframe/TrayIcon.h"
#include "ui/tree/MyQMTreeCtrl.h"
#include "ui/update/AppUpdater.h"
#include "unit/UpdateTestServer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/menu.h>
#include <wx/weakref.h>

namespace
{

// Each row gets its own frame, with the options written before CreateFrame and a forced exit at
// the end. The typed text carries the row's name, so text stored by an earlier row cannot pass for
// this row's save. A window minimised to the taskbar still answers true to IsShown, so only the
// two rows that hide to the tray expect false.
TEST_F(MainFrameTest, EscAndTheCloseBoxHideOrMinimiseAsTheOptionsSay)
{
    enum Action
    {
        Esc,
        CloseBox
    };
    struct Case
    {
        const char* name;
        bool trayAvailable;
        bool minimizeToTaskBar;
        bool minimizeOnClose;
        Action action;
        bool expectShown; // minimised windows stay shown
        bool expectQuestion;
    };
    const Case cases[] = {
        {"Esc hides to the tray", true, false, true, Esc, false, false},
        {"Esc minimises without a tray", false, false, true, Esc, true, false},
        {"Esc minimises to the taskbar", true, true, true, Esc, true, false},
        {"close box hides to the tray", true, false, true, CloseBox, false, false},
        {"close box without minimise-on-close asks to exit", true, false, false, CloseBox, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetTrayAvailable(c.trayAvailable);
        m_config->Write("/Options/MinimizeToTaskBar", c.minimizeToTaskBar);
        m_config->Write("/Options/MinimizeOnClose", c.minimizeOnClose);
        // The record of questions would otherwise carry over from row to row. Cancel is the answer
        // that keeps the window when the last row asks about the exit, so m_frame can still be
        // checked after Close.
        m_questions.clear();
        m_answer = wxCANCEL;
        CreateFrame();
        ASSERT_TRUE(m_frame->IsShown());
        const wxString text = wxString::Format("typed before: %s", c.name);
        TypeIntoNote(text);
        if (c.action == Esc)
        {
            // GetAccel returns a new object that the caller owns, hence the delete below. This
            // checks that the menu item is bound to Esc; the command event after it then runs the
            // item's handler without a real key press.
            const wxAcceleratorEntry* accel =
                m_frame->GetMenuBar()->FindItem(MainFrame::ID_MINIMIZE_TO_TRAY)->GetAccel();
            ASSERT_TRUE(accel);
            EXPECT_EQ(accel->GetKeyCode(), WXK_ESCAPE);
            delete accel;
            wxCommandEvent esc(wxEVT_MENU, MainFrame::ID_MINIMIZE_TO_TRAY);
            m_frame->ProcessWindowEvent(esc);
        }
        else
            m_frame->Close();
        Pump(50);
        ASSERT_TRUE(m_frame) << "the window went away";
        EXPECT_EQ(m_frame->IsShown(), c.expectShown);
        EXPECT_EQ(m_questions.size(), c.expectQuestion ? 1u : 0u);
        // The row that asks about the exit is left out here, because its window was neither hidden
        // nor minimised and the cancelled exit is not expected to have stored anything.
        if (!c.expectQuestion)
        {
            EXPECT_EQ(StoredNoteText(), text) << "hiding did not save the note";
        }
        // Forced, so it adds no question. The old window must be gone before the next row calls
        // CreateFrame, or two frames would work on the same configuration and database.
        m_frame->ExitApplication(true);
        ASSERT_TRUE(WaitUntilGone());
    }
}

// Goes through the exit twice on one frame: a direct call answered with Cancel, which must return
// false and leave the window, then the menu command answered with OK. The text is typed before the
// first attempt, so it also has to outlive the refused exit.
TEST_F(MainFrameTest, ExitAsksSavesAndEnds)
{
    CreateFrame();
    TypeIntoNote("kept at exit");
    m_answer = wxCANCEL;
    EXPECT_FALSE(m_frame->ExitApplication(false));
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_EQ(m_questions[0].message, "Exit Quillmark?");
    ASSERT_TRUE(m_frame);

    m_answer = wxOK;
    wxCommandEvent exit(wxEVT_MENU, wxID_EXIT);
    m_frame->ProcessWindowEvent(exit);
    // The count goes on from the first attempt: one question for the cancelled exit and one more
    // for this one.
    EXPECT_EQ(m_questions.size(), 2u);
    ASSERT_TRUE(WaitUntilGone());
    EXPECT_EQ(StoredNoteText(), "kept at exit");
}

// A few thousand notes: the exit leaves the tree's items to the process (no
// item is deleted one by one) and still saves the note, the selection and the
// layout, which the next start finds.
TEST_F(MainFrameTest, ExitWithAFilledTreeSavesEverythingAndEnds)
{
    int chosen = 0;
    {
        MyDataProvider store;
        ASSERT_EQ(store.OpenDatabase(GetAppContext().databasePath, wxEmptyString, true, false),
                  OpenConnectionOk);
        SqlCipherDatabase& db = *store.GetConnection();
        // One transaction around all the inserts; without it SQLite would commit each row by
        // itself, which is far slower for thousands of rows.
        db.ExecuteUpdate("begin transaction");
        // 30 top notes with 99 children each make 30 * (1 + 99) = 3000 rows. The note kept in
        // chosen is child 42 of top 17, a nested item well away from both ends, whose text is
        // "text 17.42".
        for (int top = 1; top <= 30; ++top)
        {
            const int parent = InsertNoteRow(db, 0, top, wxString::Format("Top %d", top), "", 1);
            for (int child = 1; child <= 99; ++child)
            {
                const int id = InsertNoteRow(db, parent, child, wxString::Format("Note %d.%d", top, child),
                                             wxString::Format("text %d.%d", top, child), 1);
                if (top == 17 && child == 42)
                    chosen = id;
            }
        }
        db.ExecuteUpdate("commit transaction");
    }
    CreateFrame();
    CMyQMTreeCtrl* tree = Door().GetNotesTree();
    const size_t items = tree->GetChildrenCount(tree->GetRootItem(), true);
    ASSERT_GE(items, 3000u); // with the note a new database starts with
    const wxTreeItemId item = tree->FindItemByID(chosen);
    ASSERT_TRUE(item.IsOk());
    tree->SelectItem(item);
    // Loads the selected note now instead of leaving it to a pending load, so the pane shows "text
    // 17.42" before the text is replaced. Typing earlier could change the wrong note.
    Door().FlushPendingNoteLoad();
    Pump(50);
    ASSERT_EQ(Door().GetNotePane()->GetValue(), "text 17.42");
    TypeIntoNote("typed before the exit");
    tree->UpdateHotItem(wxPoint(20, 10));
    // Counts the tree's delete events during the exit. Skip passes each event on, so counting does
    // not take it away from other handlers.
    int deleted = 0;
    tree->Bind(wxEVT_TREE_DELETE_ITEM,
               [&deleted](wxTreeEvent& event)
               {
                   ++deleted;
                   event.Skip();
               });
    // The weak reference turns null when the tree window is destroyed. Together with a count of
    // zero it shows that the tree did go away, but without deleting its items one by one; the
    // count alone would also be zero if the tree had stayed alive.
    wxWeakRef<CMyQMTreeCtrl> treeAlive(tree);
    // Clears the stored selection and removes the layout file, so the values found after the exit
    // can only have been written after this point.
    m_config->Write("/Options/LastSelectedNote", 0);
    wxRemoveFile(m_dir.File("perspective.layout"));

    EXPECT_TRUE(m_frame->ExitApplication(true));
    ASSERT_TRUE(WaitUntilGone());
    EXPECT_FALSE(treeAlive);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(m_config->ReadLong("/Options/LastSelectedNote", 0), chosen);
    {
        wxFileConfig layout("Quillmark", "", m_dir.File("perspective.layout"), wxEmptyString,
                            wxCONFIG_USE_LOCAL_FILE);
        EXPECT_TRUE(layout.HasEntry("SearchShow"));
    }
    {
        // This store lives in its own block, so its connection is closed before the second frame
        // opens the same database.
        MyDataProvider store;
        ASSERT_EQ(store.OpenDatabase(GetAppContext().databasePath, wxEmptyString, false, true),
                  OpenConnectionOk);
        wxString text;
        int pos = 0;
        ASSERT_TRUE(store.LoadNote(chosen, text, pos));
        EXPECT_EQ(text, "typed before the exit");
    }

    // The second start reads what the exit left behind: the same number of items, the chosen note
    // selected and its new text in the pane.
    CreateFrame();
    tree = Door().GetNotesTree();
    EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem(), true), items);
    EXPECT_EQ(tree->GetItemDataID(), chosen);
    EXPECT_EQ(Door().GetNotePane()->GetValue(), "typed before the exit");
}

TEST_F(MainFrameTest, ExitWithoutConfirmationOrForcedAsksNothing)
{
    for (bool force : {false, true})
    {
        SCOPED_TRACE(force ? "forced" : "confirmation off");
        // The option and the argument share one value, so each run has a single reason not to ask.
        // With false the confirmation is off and the exit is not forced; with true the
        // confirmation is on and only the force suppresses the question.
        m_config->Write("/Options/ConfirmationExit", force);
        m_questions.clear();
        CreateFrame();
        TypeIntoNote(force ? "forced" : "unasked");
        EXPECT_TRUE(m_frame->ExitApplication(force));
        ASSERT_TRUE(WaitUntilGone());
        EXPECT_TRUE(m_questions.empty());
        EXPECT_EQ(StoredNoteText(), force ? "forced" : "unasked");
    }
}

// Hides the window twice and brings it back by a different way each time, first the hot key's
// toggle and then a Show request. The exit request comes last because it ends the frame that the
// other steps need.
TEST_F(MainFrameTest, HotKeyAndRequestsOfOtherProcesses)
{
    SetTrayAvailable(true);
    CreateFrame();
    Door().MinimizeToTray();
    ASSERT_FALSE(m_frame->IsShown());
    Door().ToggleMainWindow(0); // the hot key brings a hidden window back
    EXPECT_TRUE(m_frame->IsShown());
    Door().MinimizeToTray();
    ASSERT_FALSE(m_frame->IsShown());
    EXPECT_TRUE(m_frame->HandleHandOverRequest(HandOverRequest::Show));
    Pump(50);
    EXPECT_TRUE(m_frame->IsShown());

    // Only an update helper that the updater started may ask for this.
    EXPECT_FALSE(m_frame->HandleHandOverRequest(HandOverRequest::SaveAllAndExit));
    // Gives a wrongly accepted request time to close the window, since the closing may finish only
    // while events are handled. The frame must still be there afterwards.
    Pump(50);
    ASSERT_TRUE(m_frame);

    EXPECT_TRUE(m_frame->HandleHandOverRequest(HandOverRequest::ExitWithoutAsking));
    EXPECT_TRUE(WaitUntilGone());
    EXPECT_TRUE(m_questions.empty());
}

// Sends the same request before and after the updater has started a process. The first must be
// refused and the second accepted, so the running helper is what makes the difference.
TEST_F(MainFrameTest, OnlyAnUpdateHelperStartedByTheUpdaterMaySaveAndEndTheProgram)
{
    // Set before CreateFrame, so the frame and its updater start with a program folder inside the
    // test's own directory.
    GetAppContext().programFolder = m_dir.Path() + "/program/";
    ASSERT_TRUE(wxFileName::Mkdir(GetAppContext().programFolder, 0700, wxPATH_MKDIR_FULL));
    CreateFrame();
    AppUpdater* updater = Door().GetUpdater();
    ASSERT_NE(nullptr, updater);
    EXPECT_FALSE(m_frame->HandleHandOverRequest(HandOverRequest::SaveAllAndExit));
    ASSERT_TRUE(m_frame);

    // A downloaded, signed installer: a real program that ends at once.
    UpdateTest::SigningKey key;
    // The bytes of a small system program serve as the package. The size in the job and the
    // signature are both made from these same bytes, so the three agree.
    const std::string program = TestSupport::ReadBinary("/bin/true");
    ASSERT_FALSE(program.empty());
    const wxString updates = m_dir.Path() + "/Updates";
    ASSERT_TRUE(wxFileName::Mkdir(updates, 0700, wxPATH_MKDIR_FULL));
    // The job is filled in by hand to look like a finished download, so no server is contacted.
    // The public key belongs to the key pair that signs the package below, and the signature lies
    // beside the package under the same name with ".sig" added.
    auto job = std::make_shared<AppUpdate::Job>();
    job->isDownload = true;
    job->architecture = "x64";
    job->updatesFolder = updates.ToStdWstring();
    job->server.publicKey = key.PublicKey();
    job->info.installerSize = uint32_t(program.size());
    job->packagePath = (updates + "/qmu00AF.tmp.exe").ToStdWstring();
    ASSERT_TRUE(TestSupport::WriteBinary(wxString(job->packagePath), program));
    ASSERT_EQ(0, ::chmod(wxString(job->packagePath).utf8_str(), 0700)); // as the download leaves it
    ASSERT_TRUE(TestSupport::WriteBinary(wxString(job->packagePath) + ".sig", key.Sign(program)));
    job->succeeded = true;
    // Stored after the other fields, so code that sees the job as done also finds its result and
    // paths complete.
    job->done.store(true);
    ASSERT_TRUE(updater->LaunchUpdate(job));
    EXPECT_TRUE(updater->HasUpdateProcess());

    // Typed after the helper's start and not saved by the test, so the text can reach the database
    // only through the save that the request brings about.
    TypeIntoNote("saved for the update");
    EXPECT_TRUE(m_frame->HandleHandOverRequest(HandOverRequest::SaveAllAndExit));
    EXPECT_TRUE(WaitUntilGone());
    EXPECT_EQ("saved for the update", StoredNoteText());
}

// The first run reads the layout written here, the second the one that the first run's exit wrote.
// A value that is loaded but not saved again, or saved in another unit, would show up in the
// second run.
TEST_F(MainFrameTest, TreeWidthAndSearchPanelSurviveARestart)
{
    {
        // wxFileConfig writes its changes to disk when it is destroyed, so the block has to end
        // before CreateFrame reads the file.
        wxFileConfig layout("Quillmark", "", m_dir.File("perspective.layout"), wxEmptyString,
                            wxCONFIG_USE_LOCAL_FILE);
        layout.Write("NotesTreeWidth", 260);
        layout.Write("SearchShow", true);
    }
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        CreateFrame();
        EXPECT_TRUE(Door().GetPaneManager().GetPane("SearchPanel").IsShown());
        EXPECT_EQ(Door().GetNotesTree()->GetSize().GetWidth(), 260);
        m_frame->ExitApplication(true);
        ASSERT_TRUE(WaitUntilGone());
        wxFileConfig layout("Quillmark", "", m_dir.File("perspective.layout"), wxEmptyString,
                            wxCONFIG_USE_LOCAL_FILE);
        EXPECT_EQ(layout.ReadLong("NotesTreeWidth", 0), 260);
        EXPECT_TRUE(layout.ReadBool("SearchShow", false));
    }

    // Out-of-range widths are brought within bounds; no file gives the defaults.
    {
        wxFileConfig layout("Quillmark", "", m_dir.File("perspective.layout"), wxEmptyString,
                            wxCONFIG_USE_LOCAL_FILE);
        layout.Write("NotesTreeWidth", 10);
        layout.Write("SearchShow", false);
    }
    CreateFrame();
    // The stored 10 is below the lower bound and is raised to 50 device-independent pixels, which
    // is 50 real pixels at normal scale and 100 at double scale. The 260 in the runs above lies
    // within the bounds and comes back unchanged.
    EXPECT_EQ(Door().GetNotesTree()->GetSize().GetWidth(), m_frame->FromDIP(50));
    EXPECT_FALSE(Door().GetPaneManager().GetPane("SearchPanel").IsShown());
}

TEST_F(MainFrameTest, TreeShowsTheNotesAndChangingTheSelectionSavesTheNoteLeft)
{
    int second = 0;
    {
        MyDataProvider store;
        ASSERT_EQ(store.OpenDatabase(GetAppContext().databasePath, wxEmptyString, true, true),
                  OpenConnectionOk);
        second = store.AddNote(0, -1, "Second", "second text", 1);
        ASSERT_GT(second, 0);
    }
    // Names the added note as the last selected one before the frame exists, so the frame has to
    // pick it at start-up instead of the note that a new database starts with.
    m_config->Write("/Options/LastSelectedNote", second);
    CreateFrame();
    CMyQMTreeCtrl* tree = Door().GetNotesTree();
    // Two items: the note a new database starts with and the one added above.
    EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem(), true), 2u);
    EXPECT_EQ(Door().GetCurrentNoteId(), second) << "the last selected note is not selected again";
    EXPECT_EQ(Door().GetNotePane()->GetValue(), "second text");

    TypeIntoNote("second, edited");
    wxTreeItemIdValue cookie;
    const wxTreeItemId first = tree->GetFirstChild(tree->GetRootItem(), cookie);
    // Makes sure the first item is another note. Selecting the current note again would leave
    // nothing behind and so prove no save.
    ASSERT_NE(tree->GetItemDataID(first), second);
    tree->SelectItem(first);
    Pump(50);
    EXPECT_EQ(Door().GetCurrentNoteId(), tree->GetItemDataID(first));
    // Read through a second connection while the frame is still open, so the text must already be
    // in the file and not just in the window.
    MyDataProvider store;
    ASSERT_EQ(store.OpenDatabase(GetAppContext().databasePath, wxEmptyString, false, true), OpenConnectionOk);
    wxString text;
    int pos = 0;
    ASSERT_TRUE(store.LoadNote(second, text, pos));
    EXPECT_EQ(text, "second, edited");
}

// Notes named as given, with the text "<lower-case name> text".
std::vector<int> AddNotes(const std::vector<wxString>& names)
{
    std::vector<int> ids;
    MyDataProvider store;
    if (store.OpenDatabase(GetAppContext().databasePath, wxEmptyString, true, true) != OpenConnectionOk)
        return std::vector<int>(names.size(), 0);
    for (const wxString& name : names)
        ids.push_back(store.AddNote(0, -1, name, name.Lower() + " text", 1));
    return ids;
}

// Returns 1 when the text was read, 0 when the note could not be loaded and -1 when the file could
// not be opened. It uses a connection of its own, so it sees what is in the file and not what the
// window holds.
int StoredText(int noteId, wxString& text)
{
    MyDataProvider store;
    if (store.OpenDatabase(GetAppContext().databasePath, wxEmptyString, false, true) != OpenConnectionOk)
        return -1;
    int pos = 0;
    return store.LoadNote(noteId, text, pos) ? 1 : 0;
}

TEST_F(MainFrameTest, ABusyDatabaseIsRetriedOnceAndTheTextSurvives)
{
    CreateFrame();
    const int note = Door().GetCurrentNoteId();
    ASSERT_GT(note, 0);
    TypeIntoNote("typed while another program holds the file");
    {
        wxSQLite3Database other;
        other.Open(GetAppContext().databasePath);
        // The exclusive transaction locks the file against the frame's connection until the COMMIT
        // below. Until then each save must report busy, leave the pane modified and keep its text.
        other.ExecuteUpdate("BEGIN EXCLUSIVE;");
        EXPECT_EQ(Door().SaveDatabaseNow(), SaveNoteBusy);
        EXPECT_TRUE(Door().IsSaveRetryPending());
        EXPECT_TRUE(Door().GetNotePane()->IsModified());
        EXPECT_FALSE(m_frame->SaveNote()) << "a busy save reported success";
        EXPECT_EQ(Door().GetNotePane()->GetValue(), "typed while another program holds the file");
        other.ExecuteUpdate("COMMIT;");
    }
    // The one retry, 2 s later, writes it.
    EXPECT_TRUE(PumpUntil(
        [this]
        {
            // Idle processing is run by hand between the event turns, and the wait ends once the
            // pane is no longer modified, which is the sign that the retry has written the text.
            wxTheApp->ProcessIdle();
            return !Door().GetNotePane()->IsModified();
        }));
    EXPECT_FALSE(Door().IsSaveRetryPending());
    wxString text;
    ASSERT_EQ(StoredText(note, text), 1);
    EXPECT_EQ(text, "typed while another program holds the file");
}

// Logged errors wait for the next idle turn, as wx's log window does.
class HeldLog : public wxLog
{
public:
    explicit HeldLog(std::vector<wxString>& told) : m_told(told) {}
    void Flush() override
    {
        for (const wxString& message : m_held)
            m_told.push_back("error: " + message);
        m_held.clear();
    }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo&) override
    {
        // In wxLog a smaller level is more severe, so this keeps errors and fatal errors and drops
        // warnings and plain messages.
        if (level <= wxLOG_Error)
            m_held.push_back(message);
    }

private:
    std::vector<wxString>& m_told;
    std::vector<wxString> m_held;
};

// A save that fails at exit tells its error first and asks about the exit
// after it, never both at once.
TEST_F(MainFrameTest, AFailedSaveAtExitTellsTheErrorBeforeTheExitQuestion)
{
    const int second = AddNotes({"Second"})[0];
    ASSERT_GT(second, 0);
    // With the confirmation off, the question about the failed save is the only one the exit has
    // reason to ask.
    m_config->Write("/Options/ConfirmationExit", false);
    CreateFrame();
    TypeIntoNote("ours");
    {
        MyDataProvider other;
        ASSERT_EQ(other.OpenDatabase(GetAppContext().databasePath, wxEmptyString, false, true),
                  OpenConnectionOk);
        // Changes another note through a second connection while the frame has the file open. That
        // makes the frame's save at exit fail with the changed-file error.
        ASSERT_TRUE(other.SaveNote(second, "theirs", 0, wxDateTime::Now(), std::nullopt));
    }
    std::vector<wxString> told;
    HeldLog log(told);
    wxLog* previous = wxLog::SetActiveTarget(&log);
    MainFrameTestDoor::SetMessageBoxHook(
        [&told](const wxString& message, const wxString&, long)
        {
            told.push_back("question: " + message);
            return wxNO;
        });
    EXPECT_FALSE(m_frame->ExitApplication(false)) << "the window closed in spite of No";
    // An error still held at this point would land after the question and break the expected
    // order. The exit therefore has to flush the log itself before it asks.
    log.Flush();
    // The log and the list are local to this test. The previous target and a hook that captures
    // nothing are put back before they go out of scope, or later messages would use dead objects.
    wxLog::SetActiveTarget(previous);
    MainFrameTestDoor::SetMessageBoxHook([](const wxString&, const wxString&, long) { return wxOK; });
    const std::vector<wxString> expected = {
        "error: The database file changed on disk.",
        "question: Could not save the notes. Exit and discard unsaved changes?"};
    EXPECT_EQ(told, expected);
    EXPECT_EQ(Door().GetNotePane()->GetValue(), "ours");
    Door().GetNotePane()->SetSavePoint(); // the teardown exits without the question
}

// Unlike a busy file, a changed file is not retried: the save reports SaveNoteChanged, no retry is
// pending and the text stays in the pane as modified. Both sides are checked, ours in the window
// and theirs in the file.
TEST_F(MainFrameTest, AFileRewrittenByAnotherProgramIsDetectedAndNothingIsLost)
{
    const int second = AddNotes({"Second"})[0];
    ASSERT_GT(second, 0);
    CreateFrame();
    const int note = Door().GetCurrentNoteId();
    ASSERT_GT(note, 0);
    TypeIntoNote("ours");
    {
        MyDataProvider other;
        ASSERT_EQ(other.OpenDatabase(GetAppContext().databasePath, wxEmptyString, false, true),
                  OpenConnectionOk);
        ASSERT_TRUE(other.SaveNote(second, "theirs", 0, wxDateTime::Now(), std::nullopt));
    }
    EXPECT_FALSE(m_frame->SaveNote());
    EXPECT_EQ(Door().SaveDatabaseNow(), SaveNoteChanged);
    EXPECT_FALSE(Door().IsSaveRetryPending());
    EXPECT_TRUE(Door().GetNotePane()->IsModified());
    EXPECT_EQ(Door().GetNotePane()->GetValue(), "ours");
    // The tree keeps the note whose text could not be written.
    CMyQMTreeCtrl* tree = Door().GetNotesTree();
    // Leaving a note saves it first. As that save fails here, the selection has to return to the
    // old note, or the unsaved text would be replaced by the second note's.
    tree->SelectItem(tree->FindItemByID(second));
    Pump(20);
    EXPECT_EQ(Door().GetCurrentNoteId(), note);
    EXPECT_EQ(tree->GetItemDataID(tree->GetSelection()), note);
    wxString text;
    ASSERT_EQ(StoredText(second, text), 1);
    EXPECT_EQ(text, "theirs");
}

// A key press moves the selection at once but puts off the load, so three states are checked: the
// note left is already saved, the pane is read-only while the load is pending, and the new note
// appears after the pause. Then a selection without a key press must load straight away.
TEST_F(MainFrameTest, AKeyboardMoveLoadsAfterAPauseAClickAtOnce)
{
    const std::vector<int> added = AddNotes({"Second", "Third"});
    const int second = added[0];
    const int third = added[1];
    ASSERT_GT(third, 0);
    CreateFrame();
    CMyQMTreeCtrl* tree = Door().GetNotesTree();
    wxTreeItemIdValue cookie;
    tree->SelectItem(tree->GetFirstChild(tree->GetRootItem(), cookie));
    Pump(20);
    const int first = Door().GetCurrentNoteId();
    ASSERT_GT(first, 0);
    TypeIntoNote("first, edited");

    // A real key press arrives as a key-down event followed by a character event, so the tree is
    // sent both. The second is a copy of the first with its type changed.
    wxKeyEvent down(wxEVT_KEY_DOWN);
    down.m_keyCode = WXK_DOWN;
    down.SetEventObject(tree);
    tree->ProcessWindowEvent(down);
    wxKeyEvent key(down);
    key.SetEventType(wxEVT_CHAR);
    tree->ProcessWindowEvent(key);
    ASSERT_NE(tree->GetItemDataID(tree->GetSelection()), first) << "the key did not move the selection";
    EXPECT_TRUE(Door().IsNoteLoadPending());
    EXPECT_EQ(Door().GetCurrentNoteId(), first) << "loaded before the pause";
    EXPECT_FALSE(Door().GetNotePane()->CanEdit()) << "the note left stays writable during the walk";
    wxString text;
    ASSERT_EQ(StoredText(first, text), 1);
    EXPECT_EQ(text, "first, edited") << "the note left was not saved first";
    EXPECT_TRUE(PumpUntil(
        [this]
        {
            wxTheApp->ProcessIdle();
            return !Door().IsNoteLoadPending();
        }));
    EXPECT_EQ(Door().GetCurrentNoteId(), second);
    EXPECT_EQ(Door().GetNotePane()->GetValue(), "second text");
    EXPECT_TRUE(Door().GetNotePane()->CanEdit());

    // No key event comes before this selection, so it counts as a click. There is no Pump before
    // the checks either, so the load must be finished when SelectItem returns.
    tree->SelectItem(tree->FindItemByID(third));
    EXPECT_FALSE(Door().IsNoteLoadPending());
    EXPECT_EQ(Door().GetCurrentNoteId(), third) << "a click did not load at once";
    EXPECT_EQ(Door().GetNotePane()->GetValue(), "third text");
}

// Full paths of the *.db files directly in the folder, without its subfolders. A folder that does
// not exist counts as having no backups.
std::vector<wxString> BackupFiles(const wxString& folder)
{
    wxArrayString files;
    if (wxDir::Exists(folder))
        wxDir::GetAllFiles(folder, &files, "*.db", wxDIR_FILES);
    return std::vector<wxString>(files.begin(), files.end());
}

// ISO 8859-1 maps each byte to one character, so two results are equal exactly when the bytes are.
// Decoding as UTF-8 could fail on binary data.
wxString FileBytes(const wxString& path)
{
    wxFFile file(path, "rb");
    wxString bytes;
    file.ReadAll(&bytes, wxConvISO8859_1);
    return bytes;
}

TEST_F(MainFrameTest, ReloadAfterAnOutsideChangeKeepsBothSides)
{
    const int second = AddNotes({"Second"})[0];
    ASSERT_GT(second, 0);
    CreateFrame();
    const int note = Door().GetCurrentNoteId();
    TypeIntoNote("ours");
    {
        MyDataProvider other;
        ASSERT_EQ(other.OpenDatabase(GetAppContext().databasePath, wxEmptyString, false, true),
                  OpenConnectionOk);
        ASSERT_TRUE(other.SaveNote(second, "theirs", 0, wxDateTime::Now(), std::nullopt));
    }
    m_answer = wxNO; // back up the file and write the edits into it
    Door().ReloadDatabase();
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_FALSE(Door().GetNotePane()->IsModified());
    EXPECT_EQ(Door().GetCurrentNoteId(), note);
    EXPECT_EQ(Door().GetNotePane()->GetValue(), "ours");
    wxString text;
    // The file now holds both changes: our text in the current note and the other program's text
    // in the second one. Neither may overwrite the other, as they touch different notes.
    ASSERT_EQ(StoredText(note, text), 1);
    EXPECT_EQ(text, "ours");
    ASSERT_EQ(StoredText(second, text), 1);
    EXPECT_EQ(text, "theirs");
    EXPECT_EQ(BackupFiles(m_dir.Path() + "/backup").size(), 1u);
    // Saving works again on the reloaded file.
    TypeIntoNote("ours, later");
    EXPECT_TRUE(m_frame->SaveNote());
}

// Covers plain and encrypted files, each with and without unsaved text. Unsaved text must bring
// one question and one backup; when all is saved, the reload asks nothing and makes no backup.
TEST_F(MainFrameTest, ReloadingAFileRenamedOverOursKeepsOurSideInABackup)
{
    struct Case
    {
        const char* key;
        bool unsaved;
    };
    const Case cases[] = {{"", true}, {"s3cret", true}, {"", false}, {"s3cret", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << (*c.key ? "encrypted" : "plain") << (c.unsaved ? ", unsaved text" : ", all saved"));
        const wxString path = GetAppContext().databasePath;
        const wxString backups = m_dir.Path() + "/backup";
        // The rows share one directory, so each starts without a database and without backups.
        // Otherwise the count of backup files would include those of earlier rows.
        wxRemoveFile(path);
        wxFileName::Rmdir(backups, wxPATH_RMDIR_RECURSIVE);
        int second = 0;
        {
            MyDataProvider store;
            ASSERT_EQ(store.OpenDatabase(path, wxEmptyString, true, true), OpenConnectionOk);
            second = store.AddNote(0, -1, "Second", "second, as before", 1);
            ASSERT_GT(second, 0);
        }
        m_questions.clear();
        CreateFrame();
        const wxString key = c.key;
        if (!key.empty())
        {
            ASSERT_TRUE(m_frame->GetStore()->ReKey(key));
        }
        const int note = Door().GetCurrentNoteId();
        TypeIntoNote("ours");
        // Saved before the copy is made, so the incoming file holds "ours" too and differs from
        // our file only in the second note.
        ASSERT_TRUE(m_frame->SaveNote());
        if (c.unsaved)
            TypeIntoNote("ours, unsaved");

        // Another program writes a new file and renames it over ours, as
        // file-sync clients do.
        const wxString incoming = m_dir.File("incoming.db");
        ASSERT_TRUE(wxCopyFile(path, incoming));
        {
            MyDataProvider other;
            ASSERT_EQ(other.OpenDatabase(incoming, key, false, true), OpenConnectionOk);
            ASSERT_TRUE(other.SaveNote(second, "theirs", 0, wxDateTime::Now(), std::nullopt));
        }
        // After the rename the path names a new file, while the frame's open connection still
        // belongs to the old one. Our side can therefore be read only through that connection, not
        // by copying whatever lies at the path.
        ASSERT_EQ(::rename(incoming.fn_str(), path.fn_str()), 0);

        TestSupport::LogCapture log;
        m_answer = wxYES; // back up the unsaved changes and reload the file
        Door().ReloadDatabase();
        EXPECT_FALSE(log.Contains("Could not back up the database.")) << "Yes failed";
        ASSERT_EQ(m_questions.size(), c.unsaved ? 1u : 0u);

        // The window shows the new file.
        EXPECT_TRUE(IsSameFileIdentity(m_frame->GetStore()->GetOpenedIdentity(), GetFileIdentity(path)));
        EXPECT_FALSE(Door().GetNotePane()->IsModified());
        wxString text;
        int pos = 0;
        ASSERT_TRUE(m_frame->GetStore()->LoadNote(second, text, pos));
        EXPECT_EQ(text, "theirs");

        // Our side, unsaved text included, is in a backup with our password.
        const std::vector<wxString> files = BackupFiles(backups);
        ASSERT_EQ(files.size(), c.unsaved ? 1u : 0u);
        if (c.unsaved)
        {
            MyDataProvider copy;
            if (!key.empty())
            {
                EXPECT_EQ(copy.OpenDatabase(files[0], wxEmptyString, false, true), OpenConnectionWrongKey)
                    << "the backup of an encrypted database is readable without its password";
            }
            ASSERT_EQ(copy.OpenDatabase(files[0], key, false, true), OpenConnectionOk);
            ASSERT_TRUE(copy.LoadNote(note, text, pos));
            EXPECT_EQ(text, "ours, unsaved");
            // The second note still has its old text here, which shows that the backup was made
            // from our replaced file and not from the new one at the path.
            ASSERT_TRUE(copy.LoadNote(second, text, pos));
            EXPECT_EQ(text, "second, as before");
        }
        TypeIntoNote("ours, later");
        EXPECT_TRUE(m_frame->SaveNote()) << "the reloaded file cannot be written";
        m_frame->ExitApplication(true);
        WaitUntilGone();
    }
}

TEST_F(MainFrameTest, ReloadingAFileRewrittenInPlaceWithAnEqualChangeCounterBacksUpOneSide)
{
    // Yes: our unsaved text goes to a backup and the window shows their file.
    // No: their file goes to a backup and our edits are written into it.
    for (const int answer : {wxYES, wxNO})
    {
        SCOPED_TRACE(answer == wxYES ? "Yes" : "No");
        const wxString path = GetAppContext().databasePath;
        const wxString backups = m_dir.Path() + "/backup";
        wxRemoveFile(path);
        wxFileName::Rmdir(backups, wxPATH_RMDIR_RECURSIVE);
        int second = 0;
        {
            MyDataProvider store;
            ASSERT_EQ(store.OpenDatabase(path, wxEmptyString, true, true), OpenConnectionOk);
            second = store.AddNote(0, -1, "Second", "second, as before", 1);
            ASSERT_GT(second, 0);
        }
        m_questions.clear();
        CreateFrame();
        const int note = Door().GetCurrentNoteId();
        TypeIntoNote("ours");
        ASSERT_TRUE(m_frame->SaveNote());
        TypeIntoNote("ours, unsaved");

        const wxString incoming = m_dir.File("incoming.db");
        ASSERT_TRUE(wxCopyFile(path, incoming));
        {
            MyDataProvider other;
            ASSERT_EQ(other.OpenDatabase(incoming, wxEmptyString, false, true), OpenConnectionOk);
            ASSERT_TRUE(other.SaveNote(second, "theirs", 0, wxDateTime::Now(), std::nullopt));
        }
        // The identity is taken before and after the rewrite and must be equal. This sets the case
        // apart from a rename, since here a comparison of file identities cannot reveal the
        // change.
        const FileIdentity before = GetFileIdentity(path);
        ASSERT_TRUE(TestSupport::RewriteDatabaseInPlace(path, incoming));
        ASSERT_TRUE(IsSameFileIdentity(before, GetFileIdentity(path))) << "not rewritten in place";

        m_answer = answer;
        Door().ReloadDatabase();
        ASSERT_EQ(m_questions.size(), 1u);
        EXPECT_TRUE(m_questions[0].message.Contains("changed by another application"))
            << m_questions[0].message;
        const std::vector<wxString> files = BackupFiles(backups);
        ASSERT_EQ(files.size(), 1u) << "no backup of the side that was given up";
        EXPECT_FALSE(Door().GetNotePane()->IsModified());

        wxString text;
        int pos = 0;
        MyDataProvider copy;
        ASSERT_EQ(copy.OpenDatabase(files[0], wxEmptyString, false, true), OpenConnectionOk);
        // Whichever answer was given, the other program's text must be in the working file. The
        // answers differ only in what becomes of our unsaved text.
        ASSERT_EQ(StoredText(second, text), 1);
        EXPECT_EQ(text, "theirs") << "the other program's content was overwritten";
        ASSERT_EQ(StoredText(note, text), 1);
        // With Yes the working file keeps "ours", which was saved before the copy was made, and
        // the unsaved text is found only in the backup. With No the unsaved text is in the working
        // file, and the backup holds their file as it was before that write, with "theirs" and
        // "ours".
        if (answer == wxYES)
        {
            EXPECT_EQ(text, "ours");
            ASSERT_TRUE(copy.LoadNote(note, text, pos));
            EXPECT_EQ(text, "ours, unsaved");
        }
        else
        {
            EXPECT_EQ(text, "ours, unsaved");
            ASSERT_TRUE(copy.LoadNote(second, text, pos));
            EXPECT_EQ(text, "theirs");
            ASSERT_TRUE(copy.LoadNote(note, text, pos));
            EXPECT_EQ(text, "ours");
        }
        TypeIntoNote("ours, later");
        EXPECT_TRUE(m_frame->SaveNote()) << "the reloaded file cannot be written";
        m_frame->ExitApplication(true);
        WaitUntilGone();
    }
}

TEST_F(MainFrameTest, ABackupOpensAndEqualsTheWorkingFileOrCarriesTheUnsavedText)
{
    CreateFrame();
    const int note = Door().GetCurrentNoteId();
    const wxString folder = m_dir.Path() + "/backup";
    ASSERT_TRUE(Door().BackupDatabaseFile(false));
    std::vector<wxString> files = BackupFiles(folder);
    ASSERT_EQ(files.size(), 1u);
    // With nothing unsaved the backup is a plain copy, equal byte for byte. Once there is unsaved
    // text the two must differ, so the second backup is checked by its content instead.
    EXPECT_EQ(FileBytes(files[0]), FileBytes(GetAppContext().databasePath));
    {
        MyDataProvider copy;
        EXPECT_EQ(copy.OpenDatabase(files[0], wxEmptyString, false, true), OpenConnectionOk);
    }

    TypeIntoNote("unsaved, into the backup");
    ASSERT_TRUE(Door().BackupDatabaseFile(false)) << "a second backup in the same second must get (2)";
    files = BackupFiles(folder);
    ASSERT_EQ(files.size(), 2u);
    // Making a backup is not a save: the pane stays modified and the working file keeps its old
    // text, even though the backup contains the new one.
    EXPECT_TRUE(Door().GetNotePane()->IsModified());
    wxString text;
    ASSERT_EQ(StoredText(note, text), 1);
    EXPECT_NE(text, "unsaved, into the backup") << "the backup wrote into the working file";
    int found = 0;
    // The order in which a folder lists its files is not fixed, so both are searched and the hits
    // are counted. Exactly one hit means that the second backup has the text and that the first
    // was not overwritten.
    for (const wxString& file : files)
    {
        MyDataProvider copy;
        ASSERT_EQ(copy.OpenDatabase(file, wxEmptyString, false, true), OpenConnectionOk);
        int pos = 0;
        found += copy.LoadNote(note, text, pos) && text == "unsaved, into the backup";
    }
    EXPECT_EQ(found, 1);
}

TEST_F(MainFrameTest, AnEncryptedDatabaseAsksForItsPasswordAgainUntilItIsRight)
{
    {
        MyDataProvider store;
        ASSERT_EQ(store.OpenDatabase(GetAppContext().databasePath, wxEmptyString, true, true),
                  OpenConnectionOk);
        ASSERT_GT(store.AddNote(0, -1, "Locked", "locked text", 1), 0);
        ASSERT_TRUE(store.ReKey("s3cret"));
    }
    m_config->Write("/Options/MinimizeOnRun", true);
    CreateFrame();
    PasswordDlg* dialog = Door().GetPasswordDialog();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(m_frame->IsShown());
    EXPECT_FALSE(dialog->IsShown()) << "shown at start-up in spite of /Options/MinimizeOnRun";
    // While the database is locked, a request for the main window brings up the password dialog
    // and leaves the frame hidden.
    m_frame->ShowMainWindow();
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_FALSE(m_frame->IsShown());

    dialog->GetPasswordField()->ChangeValue("wrong");
    dialog->SubmitPassword();
    Pump(50);
    // The dialog is fetched again because the one that took the wrong password need not be the one
    // now shown. The old pointer must not be used after the events have run.
    dialog = Door().GetPasswordDialog();
    ASSERT_TRUE(dialog) << "a wrong password did not bring the dialog back";
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_TRUE(dialog->GetPasswordField()->GetValue().empty());

    dialog->GetPasswordField()->ChangeValue("s3cret");
    dialog->SubmitPassword();
    Pump(50);
    EXPECT_FALSE(Door().GetPasswordDialog());
    ASSERT_TRUE(m_frame->GetStore()->IsOpen());
    EXPECT_TRUE(m_frame->IsShown());
    EXPECT_EQ(Door().GetNotesTree()->GetChildrenCount(Door().GetNotesTree()->GetRootItem(), true), 2u);
}

TEST_F(MainFrameTest, CompactionKeepsEveryNoteAndImage)
{
    wxMemoryBuffer png;
    // Just the eight bytes of the PNG signature. The test compares stored bytes and draws nothing,
    // so no complete image is needed.
    png.AppendData("\x89PNG\r\n\x1a\n", 8);
    std::vector<int> ids;
    const wxString imageId = MarkdownImages::NewImageId();
    {
        MyDataProvider store;
        ASSERT_EQ(store.OpenDatabase(GetAppContext().databasePath, wxEmptyString, true, true),
                  OpenConnectionOk);
        MarkdownImageMap images;
        images[imageId] = png;
        // Twenty notes of 5000 equal letters each, 'a' to 't', with the image attached to the
        // first. Deleting the last ten frees about 50,000 characters for the compaction to reclaim
        // and leaves 'a' to 'j' to be checked.
        for (int i = 0; i < 20; ++i)
            ids.push_back(store.AddNote(0, -1, wxString::Format("n%d", i), wxString(wxUniChar('a' + i), 5000),
                                        2, i == 0 ? images : MarkdownImageMap()));
        for (size_t i = 10; i < ids.size(); ++i)
            ASSERT_TRUE(store.DeleteNote(ids[i]));
        ids.resize(10);
    }
    CreateFrame();
    wxString error;
    ASSERT_TRUE(Door().CompactDatabase(false, error)) << error.utf8_string();
    EXPECT_TRUE(m_frame->GetStore()->IsOpen());
    // Saving after the compaction shows that the frame's store is connected to the compacted file
    // and can write to it, not merely that it reports itself open.
    TypeIntoNote("after compaction");
    EXPECT_TRUE(m_frame->SaveNote()) << "the store lost its file";
    MyDataProvider store;
    ASSERT_EQ(store.OpenDatabase(GetAppContext().databasePath, wxEmptyString, false, true), OpenConnectionOk);
    for (size_t i = 0; i < ids.size(); ++i)
    {
        wxString text;
        int pos = 0;
        ASSERT_TRUE(store.LoadNote(ids[i], text, pos)) << i;
        // The current note now holds "after compaction", so its text is not compared if it is one
        // of the ten. It must still load like the others.
        if (ids[i] != Door().GetCurrentNoteId())
        {
            EXPECT_EQ(text, wxString(wxUniChar('a' + i), 5000));
        }
    }
    const wxMemoryBuffer stored = store.LoadMarkdownImage(imageId);
    // The lengths must agree before memcmp runs, or it could read past the end of a shorter
    // result.
    ASSERT_EQ(stored.GetDataLen(), png.GetDataLen());
    EXPECT_EQ(memcmp(stored.GetData(), png.GetData(), png.GetDataLen()), 0);
}

// Supplies the calls that CTrayIcon requires of its host and does nothing in them, so the icon can
// be tested without a main window.
struct FakeTrayHost : TrayIconHost
{
    int GetToolbarSetting() const override { return 0; }
    void OnTrayPointerMoved() override {}
    void ShowFromTray() override {}
    void ShowMainWindow() override {}
    bool ExitApplication(bool) override { return true; }
};

TEST(TrayIconTest, RetriesOnATimerOnlyWhileNoTrayTakesTheIcon)
{
    FakeTrayHost host;
    for (bool available : {true, false})
    {
        SCOPED_TRACE(available);
        // Set before the icon is constructed, as the check right after it expects the retry state
        // to be settled by then.
        MainFrameTestDoor::SetTrayAvailableForTesting(available);
        CTrayIcon icon(host, CTrayIcon::GetAppIcon(16), "Quillmark");
        EXPECT_EQ(icon.IsRetrying(), !available);
    }
    // An empty value lifts the override. It is set through a static call and not tied to this
    // test's objects, so it would otherwise stay in force for later tests.
    MainFrameTestDoor::SetTrayAvailableForTesting(std::nullopt);
}
} // namespace
