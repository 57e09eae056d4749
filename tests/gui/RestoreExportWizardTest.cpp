// Restoring a backup and exporting the notes through the main window's wizards.
#include "WizardsTestSupport.h"

#include "ui/controls/FluentComboBox.h"
#include "ui/controls/FluentToggle.h"
#include "ui/appearance/AppEventFilter.h"
#include "ui/wizards/ExportDatabaseWizard.h"
#include "ui/wizards/RestoreBackupWizard.h"

#include <wx/config.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

namespace
{
// The order in which a folder is read is not defined, so the list is sorted to make it comparable.
// A missing folder gives an empty list. With wxDIR_DIRS the search goes down into subfolders, but
// the folders themselves are not returned.
std::vector<wxString> FilesIn(const wxString& folder, int flags = wxDIR_FILES)
{
    wxArrayString found;
    if (wxDir::Exists(folder))
        wxDir::GetAllFiles(folder, &found, wxEmptyString, flags);
    std::vector<wxString> files(found.begin(), found.end());
    std::sort(files.begin(), files.end());
    return files;
}

// A file that cannot be opened gives an empty text, so the comparison in the test fails and not
// the reading.
wxString ReadAll(const wxString& path)
{
    wxFFile file(path, "rb");
    wxString text;
    if (file.IsOpened())
        file.ReadAll(&text, wxConvUTF8);
    return text;
}

// Writes a single byte, which is no database. That is enough where a test looks at the names in
// the list and restores nothing.
void Touch(const wxString& path)
{
    wxFFile file(path, "wb");
    file.Write("x", 1);
}
} // namespace

class RestoreWizardTest : public WizardsTest
{
protected:
    // The text in the window. The tests compare it with StoredNoteText as well, because a restore
    // has to change both the file and what is on the screen.
    wxString CurrentText() { return Door().GetNotePane()->GetValue(); }

    // A failed ASSERT in here leaves only this helper. The failure is recorded, but the calling
    // test goes on.
    void SetNoteText(const wxString& text)
    {
        TypeIntoNote(text);
        ASSERT_TRUE(m_frame->SaveNote());
    }

    wxString BackupFolder() const { return m_dir.Path() + "/backup"; }
};

// Each round starts with a new frame and an empty backup folder, so the file counts 1 and 2 do not
// depend on the round before.
TEST_F(RestoreWizardTest, AListedBackupReplacesTheWorkingDatabaseWithOrWithoutASafetyBackup)
{
    for (const bool backupFirst : {false, true})
    {
        SCOPED_TRACE(backupFirst ? "with a safety backup" : "without");
        CreateFrame();
        wxFileName::Rmdir(BackupFolder(), wxPATH_RMDIR_RECURSIVE);
        SetNoteText("as in the backup");
        ASSERT_TRUE(Door().BackupDatabaseFile(false));
        // Remembered so that the safety backup, whose name the test does not know, can be told
        // from the first one later.
        const std::vector<wxString> before = FilesIn(BackupFolder());
        ASSERT_EQ(before.size(), 1u);
        // Makes the working text differ from the backup. Without this change a restore that did
        // nothing would pass.
        SetNoteText("changed after the backup");

        DriveWizards({[&](wxDialog& dialog)
                      {
                          auto& wizard = dynamic_cast<RestoreBackupWizard&>(dialog);
                          EXPECT_EQ(wizard.GetName(), "RestoreBackup");
                          EXPECT_EQ(wizard.GetId(), 10017);
                          EXPECT_EQ(wizard.GetBackupList()->GetItemCount(), 1);
                          // The test selects no row itself, so the wizard must have done so when
                          // it filled the list.
                          EXPECT_TRUE(wizard.CanRestore()) << "the newest backup is not preselected";
                          wizard.GetBackupToggle()->SetValue(backupFirst);
                          Click(wizard.GetRestoreButton());
                          return wizard.GetReturnCode();
                      }});
        RunCommand(MainFrame::ID_RESTORE_BACKUP);
        EXPECT_EQ(m_runCount, 1u);
        EXPECT_EQ(CurrentText(), "as in the backup");
        EXPECT_EQ(StoredNoteText(), "as in the backup");
        const std::vector<wxString> after = FilesIn(BackupFolder());
        ASSERT_EQ(after.size(), backupFirst ? 2u : 1u);
        if (backupFirst)
        {
            // There are exactly two files, and the sort order says nothing about which is new. If
            // after[0] is the old backup, the safety backup is after[1], otherwise it is after[0].
            const wxString safety = after[0] == before[0] ? after[1] : after[0];
            MyDataProvider copy;
            ASSERT_EQ(copy.OpenDatabase(safety, wxEmptyString, false, true), OpenConnectionOk);
            std::vector<int> ids;
            copy.GetNoteTreeOrder(ids);
            wxString text;
            int pos = 0;
            ASSERT_TRUE(!ids.empty() && copy.LoadNote(ids[0], text, pos));
            // The safety backup must hold the text from just before the restore; the older text
            // would mean that it was made too late.
            EXPECT_EQ(text, "changed after the backup") << "the safety backup lost the current notes";
        }
        // The window has to be gone before the next round creates its own frame on the same
        // database.
        m_frame->ExitApplication(true);
        WaitUntilGone();
    }
}

// Runs the real modal loop inside the handler, unlike the other restore tests. A return code alone
// does not show whether the loop has ended.
TEST_F(RestoreWizardTest, ASuccessfulRestoreEndsTheRunningWizard)
{
    CreateFrame();
    SetNoteText("as in the backup");
    ASSERT_TRUE(Door().BackupDatabaseFile(false));
    SetNoteText("changed after the backup");
    bool stillOpen = false;
    // Starts with a value that is not wxID_OK, so a handler that never ran cannot pass for a
    // successful restore.
    int code = wxID_NONE;
    DriveWizards({[&](wxDialog& dialog)
                  {
                      auto& wizard = dynamic_cast<RestoreBackupWizard&>(dialog);
                      // ShowModal blocks, so the click is queued beforehand and runs once the
                      // modal loop handles events.
                      wizard.CallAfter(
                          [&]
                          {
                              Click(wizard.GetRestoreButton());
                              // Still running after the restore: end it so the test goes on.
                              wizard.CallAfter(
                                  [&]
                                  {
                                      // After a good restore the dialog is no longer modal and
                                      // nothing is left to do. Otherwise the failure is noted and
                                      // the loop is ended by hand, as ShowModal would never return
                                      // and the test would hang.
                                      if (!wizard.IsModal())
                                          return;
                                      stillOpen = true;
                                      wizard.EndModal(wxID_CANCEL);
                                  });
                          });
                      code = wizard.ShowModal();
                      return code;
                  }});
    RunCommand(MainFrame::ID_RESTORE_BACKUP);
    EXPECT_EQ(m_runCount, 1u);
    EXPECT_FALSE(stillOpen) << "the wizard stayed open after the restore";
    EXPECT_EQ(code, wxID_OK);
    EXPECT_EQ(StoredNoteText(), "as in the backup");
    m_frame->ExitApplication(true);
    WaitUntilGone();
}

TEST_F(RestoreWizardTest, TheListShowsTheFolderDatabasesInExactOrderAndTheSourceSwitchesTheControls)
{
    // A folder whose name ends in .db must not be taken for a backup. Creating it with the full
    // path also creates the backup folder itself.
    ASSERT_TRUE(wxFileName::Mkdir(BackupFolder() + "/sub.db", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    // Three of these five names may be listed; the hidden file and the text file are left out. The
    // order goes by character code: B is 66, a is 97 and b is 98, so B.db comes before a.db.
    // Ignoring case would put a.db first.
    for (const char* name : {"b.db", "B.db", "a.db", ".hidden.db", "notes.txt"})
        Touch(BackupFolder() + "/" + name);
    CreateFrame();
    RestoreBackupWizard wizard(m_frame, 10017, "Restore from backup");
    wxListCtrl* list = wizard.GetBackupList();
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemText(0), "B.db");
    EXPECT_EQ(list->GetItemText(1), "a.db");
    EXPECT_EQ(list->GetItemText(2), "b.db");
    // The last row is preselected, although b.db was the first of the files to be written.
    EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 2);
    EXPECT_EQ(wizard.GetChosenPath(), RestoreBackupWizard::GetBackupFolder() + "b.db");

    // Setting a radio button from code sends no event, so it is fired by hand to let the wizard
    // switch its controls.
    wizard.GetFileRadio()->SetValue(true);
    Fire(wizard.GetFileRadio(), wxEVT_RADIOBUTTON);
    EXPECT_FALSE(list->IsEnabled());
    EXPECT_TRUE(wizard.GetBrowseButton()->IsEnabled());
    EXPECT_TRUE(wizard.GetFileEditor()->IsEnabled());
    EXPECT_FALSE(wizard.CanRestore()) << "Restore without a chosen file";
    EXPECT_FALSE(wizard.GetRestoreButton()->IsEnabled());
    // SetValue sends a text event, through which the button learns of the path. The test never
    // creates this file: at this point a path is enough, and its content is not looked at yet.
    wizard.GetFileEditor()->SetValue("/somewhere/else.db");
    EXPECT_TRUE(wizard.GetRestoreButton()->IsEnabled());
    wxButton* cancel = dynamic_cast<wxButton*>(wizard.FindWindow(wxID_CANCEL));
    ASSERT_NE(cancel, nullptr);
    // A restore replaces the working database, so a careless Enter must not start one.
    EXPECT_EQ(wizard.GetDefaultItem(), cancel) << "Enter must press Cancel";
}

TEST_F(RestoreWizardTest, AChosenFileIsRestoredOnlyWithADbExtensionAndNeverOntoItself)
{
    // The space and the capital extension are deliberate: .DB has to be accepted like .db.
    const wxString other = m_dir.File("Other Notes.DB");
    {
        MyDataProvider store;
        ASSERT_EQ(store.OpenDatabase(other, wxEmptyString, true, true), OpenConnectionOk);
        std::vector<int> ids;
        store.GetNoteTreeOrder(ids);
        ASSERT_FALSE(ids.empty());
        ASSERT_TRUE(store.SaveNote(ids[0], "from the chosen file", 0, wxDateTime::Now(), std::nullopt));
    }
    // A byte-for-byte copy of a good database, so a refusal can be due to the file name alone.
    ASSERT_TRUE(wxCopyFile(other, m_dir.File("chosen.txt")));
    CreateFrame();
    SetNoteText("working text");

    struct Case
    {
        wxString path;
        bool restored;
        const char* seen; // a logged error or a message box
    };
    // The two refusals come first, as they expect the working text to be unchanged. The accepted
    // file replaces that text and must therefore stay last.
    const Case cases[] = {
        {m_dir.File("chosen.txt"), false, "invalid file name"},
        {GetAppContext().databasePath, false, "Select a database file different from the working database."},
        {other, true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path.utf8_string());
        m_questions.clear();
        // Created anew for each case, so a message logged in an earlier one cannot satisfy the
        // check below.
        TestSupport::LogCapture log;
        DriveWizards({[&](wxDialog& dialog)
                      {
                          auto& wizard = dynamic_cast<RestoreBackupWizard&>(dialog);
                          wizard.GetFileRadio()->SetValue(true);
                          Fire(wizard.GetFileRadio(), wxEVT_RADIOBUTTON);
                          wizard.GetFileEditor()->SetValue(c.path);
                          Click(wizard.GetRestoreButton());
                          EXPECT_EQ(wizard.GetReturnCode() == wxID_OK, c.restored);
                          return wizard.GetReturnCode();
                      }});
        RunCommand(MainFrame::ID_RESTORE_BACKUP);
        EXPECT_EQ(CurrentText(), c.restored ? "from the chosen file" : "working text");
        if (c.seen)
        {
            // A refusal may be reported in the log or in a message box. A log entry needs only to
            // contain the text, a message box must match it exactly.
            EXPECT_TRUE(log.Contains(c.seen) ||
                        (!m_questions.empty() && m_questions.back().message == c.seen));
        }
    }
    EXPECT_TRUE(wxFileName::FileExists(other)) << "the chosen file was moved instead of copied";
}

TEST_F(RestoreWizardTest, ARefusedRestoreLeavesTheWizardOpenWithItsChoiceAndTheOutsideVersionIsKept)
{
    CreateFrame();
    SetNoteText("ours");
    // This backup is made before the outside note is added, so restoring it must leave a working
    // database without that note.
    ASSERT_TRUE(Door().BackupDatabaseFile(false));
    {
        // A second connection changes the file behind the running program. It is closed at the end
        // of the block, before the wizard starts its work.
        MyDataProvider outside;
        ASSERT_EQ(outside.OpenDatabase(GetAppContext().databasePath, wxEmptyString, false, true),
                  OpenConnectionOk);
        ASSERT_GT(outside.AddNote(0, -1, "Outside", "written by another program", 1), 0);
    }
    RestoreBackupWizard wizard(m_frame, 10017, "Restore from backup");
    const wxString chosen = wizard.GetChosenPath();
    ASSERT_FALSE(chosen.empty());
    // No has to come first, because Yes replaces the database. The same question must appear again
    // in the second round: refusing must not count as accepting the outside version.
    for (const int answer : {wxNO, wxYES})
    {
        m_answer = answer;
        m_questions.clear();
        // Clears the return code, so the check below sees the result of this click alone.
        wizard.SetReturnCode(0);
        Click(wizard.GetRestoreButton());
        ASSERT_EQ(m_questions.size(), 1u);
        EXPECT_TRUE(m_questions[0].message.StartsWith("The working database changed on disk."));
        EXPECT_EQ(wizard.GetReturnCode() == wxID_OK, answer == wxYES);
        if (answer == wxNO)
        {
            EXPECT_EQ(wizard.GetChosenPath(), chosen) << "a refused restore changed the choice";
        }
    }
    // Looks through the whole backup folder, since the name of the copy that holds the outside
    // version is not known.
    int keptOutside = 0;
    for (const wxString& file : FilesIn(BackupFolder()))
    {
        MyDataProvider copy;
        ASSERT_EQ(copy.OpenDatabase(file, wxEmptyString, false, true), OpenConnectionOk);
        keptOutside += copy.HasNoteWithName("Outside");
    }
    // At least one is asked for and not exactly one, as more than one backup may contain the
    // outside note.
    EXPECT_GE(keptOutside, 1) << "the outside version was not backed up";
    MyDataProvider working;
    ASSERT_EQ(working.OpenDatabase(GetAppContext().databasePath, wxEmptyString, false, true),
              OpenConnectionOk);
    EXPECT_FALSE(working.HasNoteWithName("Outside"));
}

class ExportWizardTest : public WizardsTest
{
protected:
    // Runs the wizard on the command, exporting into folder under name.
    void Export(int kind, const wxString& folder, const wxString& name)
    {
        // The lambda refers to folder and name by reference. That works because RunCommand returns
        // after the wizard has run, while both are still alive.
        DriveWizards({[&, kind](wxDialog& dialog)
                      {
                          auto& wizard = dynamic_cast<ExportDatabaseWizard&>(dialog);
                          // Kinds count from 1 and the rows of the combo box from 0, so kind 2
                          // selects row 1.
                          wizard.GetKindChoice()->SetSelection(kind - 1);
                          Fire(wizard.GetKindChoice(), wxEVT_COMBOBOX, kind - 1);
                          wizard.GetFolderEditor()->ChangeValue(folder);
                          wizard.GetNameEditor()->ChangeValue(name);
                          wxCommandEvent click;
                          wizard.OnExportClick(click);
                          // The export may still be busy when the click handler returns. Each
                          // check also runs one idle pass, so work that depends on idle time moves
                          // on until the wizard is no longer busy.
                          PumpUntil(
                              [&]
                              {
                                  wxTheApp->ProcessIdle();
                                  return !wizard.IsBusy();
                              });
                          // Copied into the fixture before the dialog is closed, because the tests
                          // look at the results after the wizard has ended.
                          m_result = wizard.GetResultText()->GetLabel();
                          m_resultPath = wizard.GetResultPath();
                          m_openFile = wizard.GetOpenFileButton()->IsEnabled();
                          m_openFolder = wizard.GetOpenFolderButton()->IsEnabled();
                          wizard.OnCloseClick(click);
                          return wizard.GetReturnCode();
                      }});
        RunCommand(MainFrame::ID_EXPORT_DATABASE);
        ASSERT_EQ(m_runCount, 1u);
    }

    wxString m_result;
    wxString m_resultPath;
    bool m_openFile = false;
    bool m_openFolder = false;
};

TEST_F(ExportWizardTest, BothFormsHoldEveryNoteAndRememberTheChoices)
{
    {
        MyDataProvider store;
        ASSERT_EQ(store.OpenDatabase(GetAppContext().databasePath, wxEmptyString, true, true),
                  OpenConnectionOk);
        const int parent = store.AddNote(0, -1, "Parent", "parent text", 1);
        // The name has a colon and a slash, which cannot simply be used in a file name, and the
        // text has a character beyond ASCII to show that the export is written as UTF-8.
        ASSERT_GT(store.AddNote(parent, -1, "Child: 1/2", wxString::FromUTF8("child text \xc3\xa9"), 2), 0);
    }
    CreateFrame();
    std::vector<std::pair<wxString, wxString>> notes; // name, text
    {
        // The texts are read from the database itself once the frame is up, so the export is
        // compared with what is stored and not with a list kept in the test.
        MyDataProvider store;
        ASSERT_EQ(store.OpenDatabase(GetAppContext().databasePath, wxEmptyString, false, true),
                  OpenConnectionOk);
        std::vector<int> ids;
        store.GetNoteTreeOrder(ids);
        for (int id : ids)
        {
            wxString text;
            int pos = 0;
            ASSERT_TRUE(store.LoadNote(id, text, pos));
            notes.emplace_back(wxString(), text);
        }
    }
    // The two notes added above and one that the new database already held.
    ASSERT_EQ(notes.size(), 3u);
    const wxString target = m_dir.Path() + "/out";
    ASSERT_TRUE(wxFileName::Mkdir(target));

    // The spaces around the name must be cut off, both in the path of the result and in the name
    // remembered in the configuration.
    Export(ExportDatabaseWizard::SingleFile, target, " all.txt ");
    EXPECT_EQ(m_result, "3 notes were successfully exported to:");
    EXPECT_EQ(m_resultPath, target + "/all.txt");
    EXPECT_TRUE(m_openFile && m_openFolder);
    const wxString single = ReadAll(target + "/all.txt");
    for (const auto& note : notes)
        EXPECT_NE(single.Find(note.second), wxNOT_FOUND) << note.second.utf8_string();
    // In a single file the name is plain text, so its slash and colon must survive unchanged.
    EXPECT_NE(single.Find("Child: 1/2"), wxNOT_FOUND) << "the note names are missing";

    Export(ExportDatabaseWizard::FolderTree, target, "tree");
    EXPECT_EQ(m_result, "3 notes were successfully exported to:");
    // A folder tree has no one file to open, so just the folder button is enabled.
    EXPECT_FALSE(m_openFile);
    EXPECT_TRUE(m_openFolder);
    // Compares the beginning only, so the wizard stays free to add something to the folder name.
    ASSERT_TRUE(m_resultPath.StartsWith(target + "/tree")) << m_resultPath.utf8_string();
    // The child note may lie in a subfolder, so the search has to go down the tree.
    const std::vector<wxString> files = FilesIn(m_resultPath, wxDIR_FILES | wxDIR_DIRS);
    ASSERT_EQ(files.size(), notes.size());
    std::vector<wxString> texts;
    for (const wxString& file : files)
        texts.push_back(ReadAll(file));
    // Notes are looked up by content, since the name of the child cannot serve as a file name as
    // it is. Here a file must equal the note text exactly, whereas the single file only has to
    // contain it.
    for (const auto& note : notes)
        EXPECT_NE(std::find(texts.begin(), texts.end(), note.second), texts.end())
            << note.second.utf8_string();

    wxConfigBase* config = wxConfigBase::Get();
    // 2 is the kind used last. The two names have keys of their own, so the second export did not
    // overwrite the first name.
    EXPECT_EQ(config->ReadLong("/Options/Export/Type", 0), 2);
    EXPECT_EQ(config->Read("/Options/Export/Folder"), target);
    EXPECT_EQ(config->Read("/Options/Export/FileName"), "all.txt");
    EXPECT_EQ(config->Read("/Options/Export/FolderName"), "tree");
}

TEST_F(ExportWizardTest, AnEmptyDatabaseIsReportedAsEmptyAndMissingInputIsAskedFor)
{
    CreateFrame();
    std::vector<int> ids;
    ASSERT_TRUE(m_frame->GetStore()->GetNoteTreeOrder(ids));
    // The ids were copied out beforehand, so deleting notes does not disturb the loop.
    for (int id : ids)
        ASSERT_TRUE(m_frame->GetStore()->DeleteNote(id));
    const wxString target = m_dir.Path() + "/out";
    ASSERT_TRUE(wxFileName::Mkdir(target));
    for (const int kind : {1, 2})
    {
        Export(kind, target, "empty");
        EXPECT_EQ(m_result, "The database has no notes to export.");
        EXPECT_FALSE(m_openFile || m_openFolder);
    }
    EXPECT_TRUE(FilesIn(target, wxDIR_FILES | wxDIR_DIRS).empty());
    // FilesIn returns no folders, so an empty folder left by the tree export would escape the
    // check above. GetFirst finds any entry.
    wxDir dir(target);
    wxString entry;
    EXPECT_FALSE(dir.GetFirst(&entry)) << "an empty export made " << entry.utf8_string();

    m_questions.clear();
    // The name is given and the folder is missing, which is already enough for the question. No
    // export starts, so the result text keeps its opening prompt.
    Export(1, wxString(), "name.txt");
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_EQ(m_questions[0].message, "Please specify a folder and file name.");
    EXPECT_EQ(m_result, "Select destination for export");
}

TEST_F(ExportWizardTest, EachKindKeepsItsNameAndTheOldFileNameKeyIsTheFallback)
{
    // 7 is no known kind, and the wizard must fall back to the single file instead of selecting a
    // row that does not exist.
    m_config->Write("/Options/Export/Type", 7);
    // This older key is spelled Filename, the one written today FileName. With only the older one
    // present, its value must be used, and the placeholder has to reach the editor unexpanded.
    m_config->Write("/Options/Export/Filename", "legacy %ExTime(#Y)%.txt");
    CreateFrame();
    ExportDatabaseWizard wizard;
    ASSERT_TRUE(wizard.Create(m_frame, wxID_ANY));
    EXPECT_EQ(wizard.GetKind(), ExportDatabaseWizard::SingleFile);
    EXPECT_EQ(wizard.GetNameEditor()->GetValue(), "legacy %ExTime(#Y)%.txt");
    // A typed name belongs to its kind. It must give way to the folder default when the kind
    // changes and come back when the first kind is chosen again.
    wizard.GetNameEditor()->ChangeValue("typed for the file");
    wizard.GetKindChoice()->SetSelection(1);
    Fire(wizard.GetKindChoice(), wxEVT_COMBOBOX, 1);
    EXPECT_EQ(wizard.GetNameEditor()->GetValue(), "Quillmark Export - %ExTime(###c)%");
    wizard.GetKindChoice()->SetSelection(0);
    Fire(wizard.GetKindChoice(), wxEVT_COMBOBOX, 0);
    EXPECT_EQ(wizard.GetNameEditor()->GetValue(), "typed for the file");
}

TEST_F(ExportWizardTest, TheWholeResultCardIsShown)
{
    CreateFrame();
    AppEventFilter filter([]() -> AppEventFilterHost* { return nullptr; });
    wxEvtHandler::AddFilter(&filter);
    // As fitted; and with a control that grows once the window is on the
    // screen, as GTK's frame extents, styles and icons may make them.
    for (const bool grows : {false, true})
    {
        SCOPED_TRACE(grows);
        ExportDatabaseWizard wizard;
        ASSERT_TRUE(wizard.Create(m_frame, wxID_ANY));
        // Three times the height, so a button of 30 pixels asks for 90, while -1 leaves the width
        // alone. No layout is requested here: the wizard itself has to make room once it is shown.
        if (grows)
            wizard.GetOpenFileButton()->SetMinSize(wxSize(-1, 3 * wizard.GetOpenFileButton()->GetSize().y));
        wizard.Show();
        Pump(300);
        wxWindow* content = wizard.FindWindow("WorkflowContent");
        ASSERT_TRUE(content);
        // Screen coordinates are used for both rectangles, because the controls need not be direct
        // children of the content window.
        const wxRect visible(content->GetScreenPosition(), content->GetClientSize());
        for (const char* name : {"ExportResult", "ExportResultPath", "ExportOpenFile", "ExportOpenFolder"})
        {
            wxWindow* control = wizard.FindWindow(name);
            ASSERT_TRUE(control) << name;
            const wxRect rect(control->GetScreenPosition(), control->GetSize());
            // The whole control has to lie inside. With content from y = 100 and 300 high, a
            // control at 380 that is 30 high would end below the edge at 400 and fail, even though
            // its top is visible.
            EXPECT_TRUE(visible.Contains(rect)) << name << " at " << rect.y << "+" << rect.height
                                                << " outside " << visible.y << "+" << visible.height;
        }
        wizard.Hide();
    }
    // The filter list belongs to the whole application, while this filter lives on the stack, so
    // it has to be taken out before the function ends.
    wxEvtHandler::RemoveFilter(&filter);
}
