// The main window's settings commands: the dialog opens at the asked page
// while the window counts as busy, a theme change asks for the restart, and
// "Set password" runs only once the dialog is gone.
#include "MainFrameTestSupport.h"
#include "app/AppContext.h"
#include "sync/SyncState.h"
#include "ui/controls/FluentComboBox.h"
#include "ui/controls/FluentToggle.h"
#include "ui/dialogs/DatabaseFileChooser.h"
#include "ui/mainframe/MainFrame.h"
#include "ui/settings/OPAdvanced.h"
#include "ui/settings/OPBackup.h"
#include "ui/settings/OPDatabase.h"
#include "ui/settings/OPInterface.h"
#include "ui/settings/OPSync.h"
#include "ui/settings/OptionsDlg.h"

#include <atomic>
#include <gtest/gtest.h>
#include <wx/aui/auibar.h>
#include <wx/filename.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/textctrl.h>

namespace
{
// The fixture drives the settings dialog without a user. Each test installs a hook that gets the
// live COptionsDlg, works on its pages and returns the id that the window takes as the dialog's
// result. Run then sends the menu command, and the test compares the window, the configuration and
// the recorded questions with what the hook did. Work that the window posts for later needs a Pump
// before it can be checked.
class MainFrameOptionsTest : public MainFrameTest
{
protected:
    // The hooks are set through static functions, not on the window, so one left behind would
    // answer in the next test too. The scan hook goes last, after the base class has finished its
    // own teardown.
    void TearDown() override
    {
        MainFrameTestDoor::SetOptionsDialogHook(nullptr);
        SetDatabaseFileChooserHook(nullptr);
        MainFrameTest::TearDown();
        MainFrameTestDoor::SetSyncScanHook(nullptr);
    }

    // ProcessWindowEvent handles the command before it returns, so whatever the dialog hook wrote
    // into the test's variables can be checked on the next line.
    void Run(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        m_frame->ProcessWindowEvent(event);
    }

    // wxWidgets keeps a top-level window in this list until its destructor runs. A dialog that is
    // closed but still waits for deletion therefore counts as existing.
    static bool AnyOptionsDialog()
    {
        for (wxWindow* window : wxTopLevelWindows)
            if (dynamic_cast<COptionsDlg*>(window))
                return true;
        return false;
    }
};

TEST_F(MainFrameOptionsTest, CommandsOpenTheDialogAtTheirPage)
{
    CreateFrame();
    const struct
    {
        int id;
        const char* page;
    } cases[] = {{MainFrame::ID_BACKUP_OPTIONS, "Backup"},
                 {MainFrame::ID_SYNC_OPTIONS, "Synchronize"},
                 {wxID_PREFERENCES, "Synchronize"}}; // the page shown last
    // The order of the cases matters. The preferences command names no page, so the third pass
    // expects "Synchronize" because the second pass ended there.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.page);
        wxString shown;
        bool busy = false;
        MainFrameTestDoor::SetOptionsDialogHook(
            [&](COptionsDlg& dialog)
            {
                shown = dialog.GetCurrentPageLabel();
                // The busy state is sampled here, while the dialog is up, and again after Run: it
                // has to be true first and false afterwards.
                busy = Door().IsModalDialogOpen();
                return wxID_CANCEL;
            });
        Run(c.id);
        EXPECT_EQ(shown, c.page);
        EXPECT_TRUE(busy);
        EXPECT_FALSE(Door().IsModalDialogOpen());
    }
    EXPECT_TRUE(m_questions.empty());
}

TEST_F(MainFrameOptionsTest, AThemeChangeAsksToRestartAfterTheDialogClosed)
{
    int restarts = 0;
    // Counts the requests and, through the comma operator, returns true.
    GetAppContext().requestRestart = [&](bool) { return ++restarts, true; };
    CreateFrame();
    // Cancel comes first. The count of 1 after both passes, together with one question in each,
    // shows that the refused question did not restart.
    for (int answer : {wxCANCEL, wxOK})
    {
        m_questions.clear();
        m_answer = answer;
        MainFrameTestDoor::SetOptionsDialogHook(
            [](COptionsDlg& dialog)
            {
                FluentComboBox* theme = dialog.GetInterfacePage()->GetThemeChoice();
                // Picks an entry that differs from the current one whatever that is: 2 becomes 1,
                // anything else becomes 2. Starting from 0, the first pass stores 2 and the second
                // stores 1, so both passes are real changes.
                theme->SetSelection(theme->GetSelection() == 2 ? 1 : 2);
                return dialog.ApplyPages() ? wxID_OK : wxID_CANCEL;
            });
        Run(wxID_PREFERENCES);
        // The question follows the dialog instead of being part of it, so the event loop has to
        // run before the questions are counted.
        Pump(100);
        ASSERT_EQ(m_questions.size(), 1u);
        EXPECT_EQ(m_questions[0].message, "Quillmark will restart to apply the selected theme or language.");
    }
    EXPECT_EQ(restarts, 1) << "only the confirmed question restarts";

    m_questions.clear();
    // A third run applies the pages untouched. It shows that the question depends on a changed
    // value and not on OK alone.
    MainFrameTestDoor::SetOptionsDialogHook([](COptionsDlg& dialog)
                                            { return dialog.ApplyPages() ? wxID_OK : wxID_CANCEL; });
    Run(wxID_PREFERENCES);
    Pump(100);
    EXPECT_TRUE(m_questions.empty()) << "no change, no question";
}

TEST_F(MainFrameOptionsTest, SetPasswordRunsOnlyOnceTheDialogIsGone)
{
    CreateFrame();
    int runs = 0;
    bool dialogLeft = true;
    // A handler added with Bind is asked before the ones already there, and without Skip the event
    // ends here. The window's own password command therefore does not run during the test.
    m_frame->Bind(
        wxEVT_MENU,
        [&](wxCommandEvent&)
        {
            ++runs;
            dialogLeft = AnyOptionsDialog();
        },
        MainFrame::ID_SET_PASSWORD);
    MainFrameTestDoor::SetOptionsDialogHook(
        [this](COptionsDlg& dialog)
        {
            dialog.GetDatabasePage()->SetPassword();
            // This pump runs inside the hook, while the dialog still exists, because the posted OK
            // has to reach it before the hook returns.
            Pump(50); // the posted OK saves the pages
            EXPECT_TRUE(dialog.WasApplied());
            return dialog.WasApplied() ? wxID_OK : wxID_CANCEL;
        });
    Run(wxID_PREFERENCES);
    EXPECT_EQ(runs, 0) << "not while the dialog exists";
    // The command waits in the event queue after Run. It arrives during this pump, when dialogLeft
    // records whether a dialog is still around.
    Pump(100);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(dialogLeft);
}
TEST_F(MainFrameOptionsTest, TheMainWindowPreviewsAndReturnsToTheStoredLookOnCancel)
{
    CreateFrame();
    CMyQMTreeCtrl* tree = Door().GetNotesTree();
    ASSERT_TRUE(tree);
    auto dock = [this] { return Door().GetPaneManager().GetPane("NotesTree").dock_direction; };
    // The starting look is read from the tree instead of assumed. Cancel has to bring back these
    // values, and inverting the icon setting makes the preview a visible change in either case.
    const int rowHeight = tree->GetRowHeightPercent();
    const bool icons = tree->AreIconsShown();
    // Cancel runs first because OK stores the new look, after which there would be no difference
    // left to restore.
    for (int result : {wxID_CANCEL, wxID_OK})
    {
        SCOPED_TRACE(result == wxID_OK ? "OK" : "Cancel");
        MainFrameTestDoor::SetOptionsDialogHook(
            [&](COptionsDlg& dialog)
            {
                COPInterface* page = dialog.GetInterfacePage();
                page->GetTreeOnRightToggle()->SetValue(true);
                page->GetShowIconsToggle()->SetValue(!icons);
                page->GetRowHeightChoice()->SetSelection(11); // 130%
                page->ApplyPreview();
                EXPECT_EQ(dock(), wxAUI_DOCK_RIGHT) << "previewed at once";
                EXPECT_EQ(tree->GetRowHeightPercent(), 130);
                EXPECT_EQ(tree->AreIconsShown(), !icons);
                if (result == wxID_OK)
                    return dialog.ApplyPages() ? wxID_OK : wxID_CANCEL;
                return wxID_CANCEL;
            });
        Run(wxID_PREFERENCES);
        if (result == wxID_CANCEL)
        {
            EXPECT_EQ(dock(), wxAUI_DOCK_LEFT);
            EXPECT_EQ(tree->GetRowHeightPercent(), rowHeight);
            EXPECT_EQ(tree->AreIconsShown(), icons);
            // The preview changes the window but must not write the setting, so after Cancel the
            // entry does not even exist.
            EXPECT_FALSE(m_config->HasEntry("/Options/NotesTreeOnRight"));
        }
        else
        {
            EXPECT_EQ(dock(), wxAUI_DOCK_RIGHT);
            EXPECT_EQ(tree->GetRowHeightPercent(), 130);
            EXPECT_TRUE(m_config->ReadBool("/Options/NotesTreeOnRight", false));
        }
    }
}
TEST_F(MainFrameOptionsTest, ASwitchFromTheDatabasePageSavesThePagesForTheOldDatabaseOnly)
{
    CreateFrame();
    // Copied before the dialog opens, because the switch replaces the path in the application
    // context and the old database's key is still needed afterwards.
    const wxString first = GetAppContext().databasePath;
    const wxString second = m_dir.File("second.db");
    m_config->Write(GetSyncFolderKey(first), m_dir.File("shared"));
    SetDatabaseFileChooserHook([&](wxWindow*) { return second; });
    bool applied = false;
    MainFrameTestDoor::SetOptionsDialogHook(
        [&](COptionsDlg& dialog)
        {
            // Two edits are pending on other pages when the switch starts. They show what happens
            // to unsaved page contents when the dialog ends through a change of database.
            dialog.GetSyncPage()->SetFolder(m_dir.File("moved"));
            dialog.GetBackupPage()->GetFolderField()->ChangeValue(m_dir.File("elsewhere"));
            dialog.GetDatabasePage()->SwitchDatabase(false);
            Pump(100); // the switch ends the dialog through OK
            applied = dialog.WasApplied();
            return applied ? wxID_OK : wxID_CANCEL;
        });
    Run(wxID_PREFERENCES);
    EXPECT_TRUE(applied);
    EXPECT_EQ(GetAppContext().databasePath, second);
    // The folder setting is keyed by database path. The pending "moved" must reach neither key:
    // the first database keeps "shared" and the second gets no entry.
    EXPECT_EQ(m_config->Read(GetSyncFolderKey(first), ""), m_dir.File("shared"));
    EXPECT_FALSE(m_config->HasEntry(GetSyncFolderKey(second)));
    // The window keeps its own backup folder setting; the page's edit never lands.
    EXPECT_NE(m_config->Read("/Options/Backup/Path", ""), m_dir.File("elsewhere"));
}
TEST_F(MainFrameOptionsTest, AnotherToolbarSettingRebuildsTheNoteToolbarAndCancelRestoresIt)
{
    CreateFrame();
    const int before = m_frame->GetToolbarSetting();
    // Setting 0 means no toolbar, so a window that started with it would leave nothing for the
    // preview to remove.
    ASSERT_NE(before, 0);
    // Asks for the toolbar anew on each call, since a rebuild may replace the control and a
    // pointer kept from before could be stale.
    auto toolbarShown = [this] { return Door().GetPaneManager().GetPane(Door().GetNoteToolbar()).IsShown(); };
    ASSERT_TRUE(toolbarShown());
    for (int result : {wxID_CANCEL, wxID_OK})
    {
        SCOPED_TRACE(result == wxID_OK ? "OK" : "Cancel");
        MainFrameTestDoor::SetOptionsDialogHook(
            [&](COptionsDlg& dialog)
            {
                COPInterface* page = dialog.GetInterfacePage();
                page->GetToolbarChoice()->SetSelection(0); // no toolbar
                page->ApplyPreview();
                EXPECT_EQ(m_frame->GetToolbarSetting(), 0);
                EXPECT_FALSE(toolbarShown()) << "the preview did not rebuild the toolbar";
                if (result == wxID_OK)
                    return dialog.ApplyPages() ? wxID_OK : wxID_CANCEL;
                return wxID_CANCEL;
            });
        Run(wxID_PREFERENCES);
        EXPECT_EQ(m_frame->GetToolbarSetting(), result == wxID_OK ? 0 : before);
        EXPECT_EQ(toolbarShown(), result != wxID_OK);
    }
    // The default of -1 tells a missing entry from a stored 0.
    EXPECT_EQ(m_config->ReadLong("/Options/ToolbarSettings", -1), 0);
}

TEST_F(MainFrameOptionsTest, AdvancedSwitchesTakeEffectWhenTheDialogIsAccepted)
{
    CreateFrame();
    const struct
    {
        int toggle;
        // A pointer to a const member function pairs each toggle index with the window state it
        // controls, so one loop body covers all five switches.
        bool (MainFrameTestDoor::*get)() const;
    } cases[] = {{0, &MainFrameTestDoor::FillNewFromClipboard},
                 {1, &MainFrameTestDoor::AllowTabInTextEditor},
                 {2, &MainFrameTestDoor::HideFindDialogAfterFirstFind},
                 {3, &MainFrameTestDoor::ConfirmationNewNote},
                 {4, &MainFrameTestDoor::ConfirmationExit}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.toggle);
        const bool before = (Door().*c.get)();
        // Cancel has to come before OK: once OK has stored the inverted value, setting it again
        // and cancelling would prove nothing.
        for (int result : {wxID_CANCEL, wxID_OK})
        {
            MainFrameTestDoor::SetOptionsDialogHook(
                [&](COptionsDlg& dialog)
                {
                    dialog.GetAdvancedPage()->GetToggle(c.toggle)->SetValue(!before);
                    dialog.GetAdvancedPage()->GetSearchField()->ChangeValue(
                        "https://find.example/?q={SelectedText}");
                    if (result == wxID_OK)
                        return dialog.ApplyPages() ? wxID_OK : wxID_CANCEL;
                    return wxID_CANCEL;
                });
            Run(wxID_PREFERENCES);
            EXPECT_EQ((Door().*c.get)(), result == wxID_OK ? !before : before);
        }
        EXPECT_EQ(Door().SearchString(), "https://find.example/?q={SelectedText}");
    }
}

TEST_F(MainFrameOptionsTest, TurningOnAutomaticSyncInTheDialogStartsACheck)
{
    const wxString shared = m_dir.File("shared");
    ASSERT_TRUE(wxFileName::Mkdir(shared));
    std::atomic<int> scans{0};
    // Installed before the window exists, so that scans made during start-up are counted too and
    // can be told apart from the one the dialog causes.
    MainFrameTestDoor::SetSyncScanHook([&scans] { ++scans; });
    CreateFrame();
    Pump(100);
    // The baseline after start-up. The final wait asks for more than this number, so an earlier
    // scan cannot satisfy it.
    const int atStart = scans;
    MainFrameTestDoor::SetOptionsDialogHook(
        [&](COptionsDlg& dialog)
        {
            dialog.GetSyncPage()->SetFolder(shared);
            dialog.GetSyncPage()->GetAutomaticToggle()->SetValue(true);
            return dialog.ApplyPages() ? wxID_OK : wxID_CANCEL;
        });
    Run(wxID_PREFERENCES);
    EXPECT_EQ(Door().GetSyncFolder(), shared);
    EXPECT_TRUE(Door().IsAutomaticSyncEnabled());
    EXPECT_TRUE(PumpUntil(
        [&]
        {
            // Idle processing is triggered by hand, so that work left for idle time also gets done
            // while the test waits.
            wxTheApp->ProcessIdle();
            return scans > atStart && !Door().IsSyncScanRunning();
        }))
        << "the new folder was not checked";
}
} // namespace
