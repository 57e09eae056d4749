// The main window's database commands: switching databases, the password
// (set, change, remove, ask), unused images, replacing the working file and
// the recovery messages.
#include "MainFrameTestSupport.h"
#include "app/AppContext.h"
#include "app/RecentDatabases.h"
#include "common/TemporaryFiles.h"
#include "platform/DesktopLauncher.h"
#include "markdown/MarkdownImages.h"
#include "markdown/MarkdownSource.h"
#include "store/MyDataProvider.h"
#include "ui/dialogs/DatabaseFileChooser.h"
#include "ui/dialogs/PasswordDlg.h"
#include "ui/dialogs/SetPasswordDlg.h"
#include "ui/mainframe/MainFrame.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <wx/statbox.h>
#include <sys/stat.h>
#include <set>
#include <wx/checkbox.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/timer.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

namespace
{
// Fills a database file with notes "<name>" holding "<name> text"; key
// encrypts it afterwards.
void MakeDatabase(const wxString& path, const std::vector<wxString>& names, const wxString& key = {})
{
    // The assertions in this helper return from the helper only, so a failed step is recorded but
    // the calling test goes on with whatever the file holds by then.
    MyDataProvider store;
    ASSERT_EQ(store.OpenDatabase(path, wxEmptyString, true, true), OpenConnectionOk);
    // Without the note a new file starts with.
    std::vector<int> present;
    // The ids are gathered before the first DeleteNote, so the loop never walks an order that the
    // deletions are changing.
    store.GetNoteTreeOrder(present);
    for (int id : present)
    {
        ASSERT_TRUE(store.DeleteNote(id));
    }
    for (const wxString& name : names)
    {
        // Name and text differ on purpose: a note "Home" holds "Home text". ShownNotes then yields
        // "Home" and NoteNames "Home text", which tells the window's tree apart from the file.
        ASSERT_GT(store.AddNote(0, -1, name, name + " text", 1), 0);
    }
    // The key is applied last, after the notes were written to a plain file. An empty key leaves
    // the file unencrypted.
    if (!key.empty())
    {
        ASSERT_TRUE(store.ReKey(key));
    }
}

// The note names of a database file in tree order, "|" between them; "(closed)"
// when it does not open with key.
wxString NoteNames(const wxString& path, const wxString& key = {})
{
    // A store of its own reads the file, so the result shows what has reached the disk and not
    // what the window holds in memory.
    MyDataProvider store;
    if (store.OpenDatabase(path, key, false, true) != OpenConnectionOk)
        return "(closed)";
    std::vector<int> ids;
    store.GetNoteTreeOrder(ids);
    wxString names;
    for (int id : ids)
    {
        wxString text;
        int pos = 0;
        store.LoadNote(id, text, pos);
        // The joined parts are the texts that LoadNote fills in, not the labels of the tree, so
        // edited text shows up here while the label stays as it was. An empty text as the first
        // part adds no "|" after it.
        names += (names.empty() ? "" : "|") + text;
    }
    return names;
}

// Fixture for the command tests. The hooks it uses are shared beyond one test, and the tests
// install lambdas that capture their own locals by reference, so every hook must be cleared again
// between tests.
class DatabaseCommandsTest : public MainFrameTest
{
protected:
    // The test body has ended by now and the locals its hooks captured are gone. The hooks are
    // cleared before the base class tears down, so nothing that runs during the teardown can call
    // into them.
    void TearDown() override
    {
        SetDatabaseFileChooserHook(nullptr);
        SetPasswordDlg::SetRunHook(nullptr);
        MainFrameTestDoor::SetPasswordPromptHook(nullptr);
        MainFrameTest::TearDown();
    }

    // Sends the menu event straight to the frame, without opening a menu. The handler has run when
    // ProcessWindowEvent returns; the Pump after it leaves time for work that was put off.
    void Command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        m_frame->ProcessWindowEvent(event);
        Pump(30);
    }

    // The texts of the tree's top-level notes as the window shows them.
    wxString ShownNotes() const
    {
        // Only direct children of the root are walked, so nested notes do not appear. GetNextChild
        // needs the same cookie that GetFirstChild filled.
        CMyQMTreeCtrl* tree = Door().GetNotesTree();
        wxString names;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie); item.IsOk();
             item = tree->GetNextChild(tree->GetRootItem(), cookie))
            names += (names.empty() ? "" : "|") + tree->GetItemText(item);
        return names;
    }

    // Looks for the fragment anywhere in all the questions recorded so far. A test that cares
    // about one command has to clear m_questions before it.
    bool Asked(const wxString& fragment) const
    {
        for (const Question& q : m_questions)
            if (q.message.Contains(fragment))
                return true;
        return false;
    }

    // Returns a copy, so a path taken before a switch still names the database that was left.
    wxString WorkingPath() const { return GetAppContext().databasePath; }
};

TEST_F(DatabaseCommandsTest, SwitchToARecentDatabaseAndBack)
{
    // Kept before any switch, because WorkingPath() follows the database that is open.
    const wxString home = WorkingPath();
    const wxString other = m_dir.File("other.db");
    MakeDatabase(home, {"Home"});
    MakeDatabase(other, {"Away"});
    CreateFrame();
    // The menu is created once, before there is a recent entry, and the same object is searched
    // again after the switch. This checks that the window updates a menu it has already handed
    // out. The test deletes it at the end, after the last command that may change it.
    wxMenu* menu = Door().CreateSwitchDatabaseMenu();
    EXPECT_FALSE(menu->FindItem(MainFrame::ID_RECENT_DATABASE_FIRST));

    // The chooser's name comes without extension; the working file itself is ignored.
    SetDatabaseFileChooserHook([&](wxWindow*) { return home; });
    Command(MainFrame::ID_CHOOSE_DATABASE);
    EXPECT_EQ(WorkingPath(), home);
    // The hook returns "other" while the file on disk is "other.db". The check after the command
    // expects the full name, so the extension has to be added on the way.
    SetDatabaseFileChooserHook([&](wxWindow*) { return m_dir.File("other"); });
    // The text is typed but not saved here; the switch itself has to write it to the database
    // being left.
    TypeIntoNote("Home, edited");
    Command(MainFrame::ID_CHOOSE_DATABASE);
    ASSERT_EQ(WorkingPath(), other);
    EXPECT_EQ(ShownNotes(), "Away");
    EXPECT_EQ(NoteNames(home), "Home, edited") << "the note being left was not saved";
    EXPECT_EQ(m_config->Read("/Options/DBPath", wxString()), other);
    // Only the database that was left is listed, closed by a separator; the one now open is not in
    // the list. Switching back swaps them, so the list then holds just the other path.
    EXPECT_EQ(m_config->Read(RecentDatabases::kConfigKey, wxString()), home + RecentDatabases::kSeparator);
    wxMenuItem* recent = menu->FindItem(MainFrame::ID_RECENT_DATABASE_FIRST);
    ASSERT_TRUE(recent);
    EXPECT_EQ(recent->GetItemLabelText(), home);
    EXPECT_TRUE(m_frame->GetTitle().EndsWith(" - other.db")) << m_frame->GetTitle().utf8_string();

    TypeIntoNote("Away, edited");
    Command(MainFrame::ID_RECENT_DATABASE_FIRST);
    ASSERT_EQ(WorkingPath(), home);
    // The label is still "Home" although the text became "Home, edited": typing changed the text
    // and not the name.
    EXPECT_EQ(ShownNotes(), "Home");
    EXPECT_EQ(Door().GetNotePane()->GetValue(), "Home, edited");
    EXPECT_EQ(NoteNames(other), "Away, edited");
    EXPECT_EQ(m_config->Read(RecentDatabases::kConfigKey, wxString()), other + RecentDatabases::kSeparator);
    // A recent entry past the list does nothing.
    Command(MainFrame::ID_RECENT_DATABASE_FIRST + 3);
    // The list has one entry at this point, so the id three places after the first matches none
    // and the working path must stay.
    EXPECT_EQ(WorkingPath(), home);
    delete menu;
}

TEST_F(DatabaseCommandsTest, SwitchingToAMissingNameCreatesAnEmptyDatabaseAndCloneCopiesTheWorkingOne)
{
    MakeDatabase(WorkingPath(), {"Home"});
    CreateFrame();
    const wxString home = WorkingPath();
    const wxString fresh = m_dir.File("fresh.db");
    // With 0 as the second argument a missing file is created, and an existing one, as further
    // down, is simply opened.
    ASSERT_TRUE(Door().SwitchDatabaseTo(fresh, 0));
    EXPECT_EQ(WorkingPath(), fresh);
    // A new file holds just the note every new database starts with.
    EXPECT_EQ(Door().GetNotesTree()->GetChildrenCount(Door().GetNotesTree()->GetRootItem(), true), 1u);
    EXPECT_EQ(NoteNames(fresh), "Write your note here");

    // A clone over an existing file asks first; No keeps the file.
    m_answer = wxNO;
    EXPECT_FALSE(Door().SwitchDatabaseTo(home, 1));
    EXPECT_TRUE(Asked("Replace the selected database with a copy of the working database?"));
    EXPECT_EQ(NoteNames(home), "Home text");
    EXPECT_EQ(WorkingPath(), fresh);

    const wxString copy = m_dir.File("copy.db");
    ASSERT_TRUE(Door().SwitchDatabaseTo(home, 0));
    TypeIntoNote("only in the copy");
    // Unlike a plain switch, the copy takes the unsaved text with it and leaves the source as it
    // was on disk: the new file holds "only in the copy" while the old one still reads "Home
    // text".
    ASSERT_TRUE(Door().SwitchDatabaseTo(copy, 2));
    EXPECT_EQ(NoteNames(copy), "only in the copy");
    EXPECT_EQ(NoteNames(home), "Home text") << "the unsaved text reached the database that was left";
}

TEST_F(DatabaseCommandsTest, ThePasswordDialogSwitchesToAnotherDatabaseOrExits)
{
    const wxString other = m_dir.File("other.db");
    MakeDatabase(WorkingPath(), {"Locked"}, "s3cret");
    MakeDatabase(other, {"Open"});
    CreateFrame();
    PasswordDlg* dialog = Door().GetPasswordDialog();
    ASSERT_TRUE(dialog);
    // The window is asked for while the database is still locked. Once the switch has removed the
    // password dialog, the window must be found shown.
    m_frame->ShowMainWindow();

    // Cancelling the chooser, or choosing the same file, leaves the dialog as it is.
    for (const wxString& chosen : {wxString(), WorkingPath()})
    {
        // The empty string stands for a cancelled chooser, the working path for choosing the file
        // that is already waiting for its password.
        SetDatabaseFileChooserHook([&](wxWindow*) { return chosen; });
        wxCommandEvent click(wxEVT_BUTTON, PasswordDlg::ID_SWITCH_DATABASE);
        dialog->ProcessWindowEvent(click);
        EXPECT_EQ(Door().GetPasswordDialog(), dialog);
        EXPECT_TRUE(dialog->IsShown());
    }

    SetDatabaseFileChooserHook([&](wxWindow*) { return other; });
    wxCommandEvent click(wxEVT_BUTTON, PasswordDlg::ID_SWITCH_DATABASE);
    dialog->ProcessWindowEvent(click);
    Pump(50);
    EXPECT_FALSE(Door().GetPasswordDialog());
    EXPECT_EQ(WorkingPath(), other);
    EXPECT_TRUE(m_frame->IsShown());
    EXPECT_EQ(ShownNotes(), "Open");

    // Back to the encrypted one through the recent entry (its password asked
    // once), locked again, then Exit.
    int prompts = 0;
    MainFrameTestDoor::SetPasswordPromptHook(
        [&](const wxString& message)
        {
            ++prompts;
            EXPECT_EQ(message, "Enter the password for the incoming database:");
            return std::optional<wxString>("s3cret");
        });
    // The incoming file is encrypted, so its password is asked for during the switch. A count of
    // exactly 1 means the typed password is also used to open it and is not requested a second
    // time.
    Command(MainFrame::ID_RECENT_DATABASE_FIRST);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(ShownNotes(), "Locked");
    // Loading with an empty key must lock the database again, even though it was open with the
    // right password a moment ago.
    Door().LoadDatabase(wxEmptyString);
    dialog = Door().GetPasswordDialog();
    ASSERT_TRUE(dialog) << "the encrypted database opened without its password";
    wxCommandEvent exit(wxEVT_BUTTON, PasswordDlg::ID_EXIT);
    dialog->ProcessWindowEvent(exit);
    EXPECT_TRUE(WaitUntilGone()) << "Exit did not end the program";
}

// The set-password dialog driven by a test: fill the fields, press OK.
struct PasswordEntry
{
    const char* current;
    // An empty new password together with an empty repeat asks for the password to be removed.
    const char* newPassword;
    const char* repeat;
};

TEST_F(DatabaseCommandsTest, SetChangeAndRemoveThePassword)
{
    MakeDatabase(WorkingPath(), {"Secret"});
    CreateFrame();
    // Gets one value per run of the dialog, so index 0 belongs to the first command and index 1 to
    // the second.
    std::vector<bool> okEnabledAtStart;
    std::vector<PasswordEntry> entries;
    // The hook stands in for showing the dialog and its return value is the dialog's result. It
    // captures entries by reference, so each phase fills the list first and then sends the
    // command.
    SetPasswordDlg::SetRunHook(
        [&](SetPasswordDlg& dialog)
        {
            // Read before any field is touched, so it is the state in which the user would first
            // see the button.
            okEnabledAtStart.push_back(dialog.IsOkEnabled());
            for (const PasswordEntry& entry : entries)
            {
                // SetValue sends a text event, which the dialog needs to update its OK button.
                // ChangeValue would set the text without that event.
                dialog.GetPasswordField()->SetValue(entry.current);
                dialog.GetNewPasswordField()->SetValue(entry.newPassword);
                dialog.GetRepeatPasswordField()->SetValue(entry.repeat);
                // ChangePassword runs only when OK is enabled, as a click would. Success ends the
                // run with wxID_OK; a refusal falls through to the checks below and then to the
                // next entry.
                if (dialog.IsOkEnabled() && dialog.ChangePassword())
                    return static_cast<int>(wxID_OK);
                // A refused OK leaves the entries as typed.
                EXPECT_EQ(dialog.GetPasswordField()->GetValue(), entry.current);
                EXPECT_EQ(dialog.GetNewPasswordField()->GetValue(), entry.newPassword);
                EXPECT_EQ(dialog.GetRepeatPasswordField()->GetValue(), entry.repeat);
            }
            // Reached when no entry was accepted, so a refused password ends as Cancel and the
            // test does not hang in the dialog.
            return static_cast<int>(wxID_CANCEL);
        });

    // Add: OK is enabled at once for a database without a password.
    entries = {{"", "one", "one"}};
    Command(MainFrame::ID_SET_PASSWORD);
    ASSERT_EQ(okEnabledAtStart.size(), 1u);
    EXPECT_TRUE(okEnabledAtStart[0]);
    PasswordDlg* dialog = Door().GetPasswordDialog();
    ASSERT_TRUE(dialog) << "the database was not locked after setting a password";
    // Opening without a key has to fail and opening with "one" has to succeed; together they show
    // that the file itself was encrypted, not just the window locked.
    EXPECT_EQ(NoteNames(WorkingPath()), "(closed)");
    EXPECT_EQ(NoteNames(WorkingPath(), "one"), "Secret text");
    // No event is needed here, since SubmitPassword is called directly afterwards.
    dialog->GetPasswordField()->ChangeValue("one");
    dialog->SubmitPassword();
    Pump(50);
    ASSERT_TRUE(m_frame->GetStore()->IsOpen());

    // Change: a wrong current password is refused, the fields stay as typed.
    entries = {{"wrong", "two", "two"}, {"one", "two", "two"}};
    // Cleared so that the search below sees only this run. The entry with "wrong" brings the
    // message and leaves the fields alone, then the entry with "one" changes the key to "two".
    m_questions.clear();
    Command(MainFrame::ID_SET_PASSWORD);
    EXPECT_FALSE(okEnabledAtStart[1]) << "OK enabled without the current password";
    EXPECT_TRUE(Asked("Incorrect password."));
    ASSERT_TRUE(Door().GetPasswordDialog());
    EXPECT_EQ(NoteNames(WorkingPath(), "two"), "Secret text");
    EXPECT_EQ(NoteNames(WorkingPath(), "one"), "(closed)");
    Door().GetPasswordDialog()->GetPasswordField()->ChangeValue("two");
    Door().GetPasswordDialog()->SubmitPassword();
    Pump(50);
    ASSERT_TRUE(m_frame->GetStore()->IsOpen());

    // Remove: the current password was asked for, nothing else is; the
    // database reopens without the password dialog.
    entries = {{"two", "", ""}};
    // Cleared so that the check for no questions covers the removal alone.
    m_questions.clear();
    Command(MainFrame::ID_SET_PASSWORD);
    EXPECT_TRUE(m_questions.empty());
    EXPECT_FALSE(Door().GetPasswordDialog());
    ASSERT_TRUE(m_frame->GetStore()->IsOpen());
    EXPECT_TRUE(m_frame->GetStore()->GetKey().empty());
    EXPECT_EQ(NoteNames(WorkingPath()), "Secret text");
}

TEST_F(DatabaseCommandsTest, ShowPasswordKeepsTheTextsAndMismatchedEntriesDisableOk)
{
    MakeDatabase(WorkingPath(), {"Note"}, "pw");
    CreateFrame();
    Door().GetPasswordDialog()->GetPasswordField()->ChangeValue("pw");
    Door().GetPasswordDialog()->SubmitPassword();
    Pump(50);
    ASSERT_TRUE(m_frame->GetStore()->IsOpen());
    // The dialog is built by hand on the window's open store and never shown; the test works its
    // fields directly.
    SetPasswordDlg::Host host;
    host.store = m_frame->GetStore();
    SetPasswordDlg dialog(m_frame, 10000, "Quillmark", wxDefaultPosition, wxSize(400, 300),
                          wxCAPTION | wxRESIZE_BORDER, host);
    EXPECT_FALSE(dialog.IsOkEnabled());
    dialog.GetPasswordField()->SetValue("pw");
    // The current password alone is enough: both new fields are empty and therefore equal, which
    // is the case of removing the password.
    EXPECT_TRUE(dialog.IsOkEnabled());
    dialog.GetNewPasswordField()->SetValue("New");
    dialog.GetRepeatPasswordField()->SetValue("new");
    EXPECT_FALSE(dialog.IsOkEnabled()) << "the comparison ignored letter case";
    // Setting the box from code sends no check box event, so ApplyShowPassword has to be called
    // explicitly.
    dialog.GetShowPasswordBox()->SetValue(true);
    dialog.ApplyShowPassword();
    EXPECT_EQ(dialog.GetPasswordField()->GetValue(), "pw");
    EXPECT_EQ(dialog.GetNewPasswordField()->GetValue(), "New");
    EXPECT_EQ(dialog.GetRepeatPasswordField()->GetValue(), "new");
    EXPECT_FALSE(dialog.GetNewPasswordField()->HasFlag(wxTE_PASSWORD));
    // The field is fetched again through its getter and not kept from before ApplyShowPassword, as
    // the controls may have been replaced. "New" and "New" now match, and OK can follow only if
    // the text event still reaches the dialog.
    dialog.GetRepeatPasswordField()->SetValue("New");
    EXPECT_TRUE(dialog.IsOkEnabled()) << "the new fields lost their events";
}

TEST_F(DatabaseCommandsTest, SetPasswordFieldsSitInsideTheirGroup)
{
    MakeDatabase(WorkingPath(), {"Note"}, "");
    CreateFrame();
    SetPasswordDlg::Host host;
    host.store = m_frame->GetStore();
    SetPasswordDlg dialog(m_frame, 10000, "Quillmark", wxPoint(40, 40), wxDefaultSize,
                          wxCAPTION | wxRESIZE_BORDER, host);
    dialog.Fit();
    // The dialog is really shown, because the checks compare screen rectangles and those need a
    // finished layout.
    dialog.Show();
    // Hidden comes first and shown second, so the second round measures the layout after the
    // fields have changed over.
    for (bool shown : {false, true})
    {
        SCOPED_TRACE(shown ? "passwords shown" : "passwords hidden");
        dialog.GetShowPasswordBox()->SetValue(shown);
        dialog.ApplyShowPassword();
        Pump(200);
        wxWindow* box = nullptr;
        // The group box has no getter in use here, so it is found by its type among the dialog's
        // direct children.
        for (wxWindow* child : dialog.GetChildren())
            if (dynamic_cast<wxStaticBox*>(child))
                box = child;
        ASSERT_TRUE(box);
        // Screen coordinates give the box and the fields a common origin, whatever window each
        // field has as its parent. Contains is true only if the whole field lies inside.
        const wxRect group = box->GetScreenRect();
        for (wxTextCtrl* field :
             {dialog.GetPasswordField(), dialog.GetNewPasswordField(), dialog.GetRepeatPasswordField()})
            EXPECT_TRUE(group.Contains(field->GetScreenRect()))
                << "field at " << field->GetScreenRect().y << ", group from " << group.y << " to "
                << group.GetBottom();
    }
    dialog.Hide();
}

TEST_F(DatabaseCommandsTest, AskDatabasePasswordRepeatsUntilRightOrCancelled)
{
    MakeDatabase(WorkingPath(), {"Note"}, "pw");
    CreateFrame();
    Door().GetPasswordDialog()->GetPasswordField()->ChangeValue("pw");
    Door().GetPasswordDialog()->SubmitPassword();
    Pump(50);
    // "PW" differs from the right password only in letter case and must be refused, then "pw" is
    // accepted: two prompts and one message.
    std::vector<std::optional<wxString>> typed = {wxString("PW"), wxString("pw")};
    size_t asked = 0;
    MainFrameTestDoor::SetPasswordPromptHook(
        [&](const wxString& message)
        {
            EXPECT_EQ(message, "Enter the database password:");
            // Once the list is used up the hook answers with Cancel, so a password wrongly refused
            // ends the repetition and does not loop forever.
            return asked < typed.size() ? typed[asked++] : std::nullopt;
        });
    EXPECT_TRUE(Door().AskDatabasePassword());
    EXPECT_EQ(asked, 2u);
    EXPECT_EQ(m_questions.size(), 1u);
    EXPECT_TRUE(Asked("Incorrect password."));
    typed = {std::nullopt};
    asked = 0;
    EXPECT_FALSE(Door().AskDatabasePassword());
}

// Adds the Markdown functions the store needs to recognise image ids and to collect those a note
// refers to. They are set for the whole process, so the previous set is saved and put back.
class UnusedImagesTest : public DatabaseCommandsTest
{
protected:
    void SetUp() override
    {
        DatabaseCommandsTest::SetUp();
        m_savedServices = GetStoreMarkdownServices();
        StoreMarkdownServices services;
        services.isValidImageId = MarkdownImages::IsValidImageId;
        services.collectImageIds = MarkdownImages::CollectImageIds;
        SetStoreMarkdownServices(services);
    }
    void TearDown() override
    {
        // The base class goes first, so the functions are still in place while the window is taken
        // down.
        DatabaseCommandsTest::TearDown();
        SetStoreMarkdownServices(m_savedServices);
    }
    StoreMarkdownServices m_savedServices;
};

TEST_F(UnusedImagesTest, UnusedImagesAreDeletedAndEveryNoteAndUsedImageKept)
{
    wxMemoryBuffer bytes;
    // The length is given explicitly: 8 bytes of PNG signature and the 4 of "used" make 12,
    // without the terminating zero.
    bytes.AppendData("\x89PNG\r\n\x1a\nused", 12);
    const wxString used = MarkdownImages::NewImageId();
    const wxString unused = MarkdownImages::NewImageId();
    const wxString usedText =
        wxString("![a](") + MarkdownImages::kImageFolderName + "/" + used + ".png) kept";
    MakeDatabase(WorkingPath(), {});
    {
        // The inner block closes this store before the window opens the same file.
        MyDataProvider store;
        ASSERT_EQ(store.OpenDatabase(WorkingPath(), wxEmptyString, false, true), OpenConnectionOk);
        MarkdownImageMap images;
        images[used] = bytes;
        // Both images have the same bytes, so only the reference in the note's text can decide
        // which one is kept.
        images[unused] = bytes;
        ASSERT_GT(store.AddNote(0, -1, "Md", usedText, 2, images), 0);
        ASSERT_GT(store.AddNote(0, -1, "Plain", "plain text", 1), 0);
    }
    CreateFrame();
    m_answer = wxYES;
    Command(MainFrame::ID_CHECK_IMAGES);
    ASSERT_GE(m_questions.size(), 2u);
    // The size counts the unused image alone: 12 bytes, where both images together would give 24.
    EXPECT_TRUE(m_questions[0].message.StartsWith("Unused images: 1\nImage data: 12"))
        << m_questions[0].message.utf8_string();
    EXPECT_TRUE(Asked("Unused images were deleted and the database was compacted."));
    MyDataProvider store;
    ASSERT_EQ(store.OpenDatabase(WorkingPath(), wxEmptyString, false, true), OpenConnectionOk);
    EXPECT_EQ(store.LoadMarkdownImage(used).GetDataLen(), 12u);
    // A length of 0 is how a deleted image shows here; the used one still has its 12 bytes.
    EXPECT_EQ(store.LoadMarkdownImage(unused).GetDataLen(), 0u);
    EXPECT_EQ(NoteNames(WorkingPath()), usedText + "|plain text");

    // Nothing left to delete: No to compacting changes nothing.
    m_questions.clear();
    m_answer = wxNO;
    // The identity includes a hash of the contents, so the comparison after answering No would
    // notice a file that was rewritten.
    const FileIdentity before = GetFileIdentityWithHash(WorkingPath());
    Command(MainFrame::ID_CHECK_IMAGES);
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_EQ(m_questions[0].message, "No unused images were found. Compact the database anyway?");
    EXPECT_EQ(GetFileIdentityWithHash(WorkingPath()), before);
}

TEST_F(DatabaseCommandsTest, ReplacingTheWorkingDatabaseAndItsRecoveryMessages)
{
    const wxString backup = m_dir.File("backup.db");
    MakeDatabase(WorkingPath(), {"Current"});
    MakeDatabase(backup, {"From backup"});
    CreateFrame();
    {
        TestSupport::LogCapture log;
        // The source is the working file itself, which is refused with a message before anything
        // is replaced.
        EXPECT_FALSE(Door().RestoreDatabaseFile(WorkingPath(), false, nullptr, true, nullptr));
        EXPECT_TRUE(log.Contains("Select a database file different from the working database."));
        Door().ShowDatabaseRecoveryError();
        EXPECT_TRUE(log.Contains("Could not reopen the working database. Close other applications using the "
                                 "file and retry with Reload database."));
    }
    {
        // A source that does not match the expected identity is refused silently.
        FileIdentity stale = GetFileIdentityWithHash(backup);
        // Flipping the lowest bit is sure to give a different hash while the other fields stay
        // right, so the refusal comes from the hash.
        stale.hash ^= 1;
        TestSupport::LogCapture log;
        EXPECT_FALSE(Door().RestoreDatabaseFile(backup, false, &stale, false, nullptr));
        EXPECT_TRUE(log.Messages().empty());
    }
    ASSERT_TRUE(Door().RestoreDatabaseFile(backup, false, nullptr, true, nullptr));
    EXPECT_EQ(ShownNotes(), "From backup");
    EXPECT_EQ(NoteNames(WorkingPath()), "From backup text");

    // The swap fails after the move and the previous file cannot be put back.
    MakeDatabase(m_dir.File("third.db"), {"Third"});
    // Returning false makes a step fail. Reopen fails after the new file was moved in, and Restore
    // then fails to bring the old one back; the other steps proceed as usual.
    m_frame->GetStore()->SetReplaceStepHook(
        [](ReplaceStep step) { return step != ReplaceStep::Reopen && step != ReplaceStep::Restore; });
    TestSupport::LogCapture log;
    EXPECT_FALSE(Door().RestoreDatabaseFile(m_dir.File("third.db"), false, nullptr, true, nullptr));
    // The path is asked from the store after the failure, because the name of the saved file is
    // not known beforehand.
    EXPECT_TRUE(log.Contains("Could not restore the working database. The previous database is saved at " +
                             m_frame->GetStore()->GetPendingRollbackFile()))
        << (log.Messages().empty() ? std::string() : log.Messages().back().utf8_string());
    // The hook has to go before RecoverConnection, or the recovery could be failed by it as well.
    m_frame->GetStore()->SetReplaceStepHook(nullptr);
    EXPECT_TRUE(m_frame->GetStore()->RecoverConnection());
}
// A stand-in for the desktop's opener on PATH that records its arguments,
// one per line.
class FakeOpener
{
public:
    // Puts a script named xdg-open into a folder of its own and makes that folder the whole PATH,
    // so that a lookup by name can find nothing else.
    explicit FakeOpener(const TempDir& dir) : m_record(dir.File("opened.txt"))
    {
        const wxString bin = dir.File("bin");
        wxFileName::Mkdir(bin);
        const wxString script = bin + "/xdg-open";
        wxFFile file(script, "w");
        // "$@" in quotes keeps each argument whole, and each is written on a line of its own. An
        // argument with spaces therefore stays one line.
        file.Write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + m_record + "'; done\n");
        // Closed before it is run: the text must be on disk, and a file still open for writing may
        // be refused execution.
        file.Close();
        chmod(script.fn_str(), 0755);
        const char* path = getenv("PATH");
        // Copied into a string before setenv, which may invalidate the pointer that getenv
        // returned.
        m_savedPath = path ? path : "";
        setenv("PATH", bin.utf8_str(), 1);
    }
    ~FakeOpener() { setenv("PATH", m_savedPath.c_str(), 1); }

    // The recorded arguments once the opener has run, "|" between them.
    wxString Arguments() const
    {
        // The opener runs as a separate process, so its record is waited for: at most 3000 rounds
        // of 20 ms, about a minute.
        for (int i = 0; i < 3000 && !wxFileName::FileExists(m_record); ++i)
            wxMilliSleep(20);
        // The file appears with the first argument, so a short extra wait lets the script write
        // the others.
        wxMilliSleep(50);
        wxString text;
        wxFFile(m_record).ReadAll(&text);
        // Drops the last line break, which would otherwise become a trailing "|". The record
        // "a\nb\n" is returned as "a|b".
        text.Trim();
        text.Replace("\n", "|");
        return text;
    }

private:
    wxString m_record;
    std::string m_savedPath;
};

TEST_F(DatabaseCommandsTest, TheBackupFolderIsCreatedAndHandedToTheOpenerAsOneArgument)
{
    MakeDatabase(WorkingPath(), {"Note"});
    // A shell would split this name at its spaces and act on the other characters. It must arrive
    // unchanged, and as the result has no "|", as a single argument.
    const wxString folder = m_dir.File("my backups; `touch pwned` & more");
    m_config->Write("/Options/Backup/Path", folder);
    CreateFrame();
    FakeOpener opener(m_dir);
    Command(MainFrame::ID_OPEN_BACKUP_FOLDER);
    EXPECT_TRUE(wxFileName::DirExists(folder));
    EXPECT_EQ(opener.Arguments(), folder + "/");
    EXPECT_FALSE(wxFileName::FileExists(m_dir.File("pwned")));
}

TEST_F(DatabaseCommandsTest, ABackupFolderOverItsLimitIsReportedOnceWhenTheWindowIsShown)
{
    MakeDatabase(WorkingPath(), {"Note"});
    // With a limit of 0, the first backup with any content is already over it.
    m_config->Write("/Options/Backup/LimitFolderSize", 0);
    CreateFrame();
    // The tick backs up (none was made yet) and measures the folder.
    wxTimer tick(m_frame, MainFrame::ID_BACKUP_TIMER);
    // The event is built and sent by hand; the timer is never started, so the test does not wait
    // for a real tick.
    wxTimerEvent event(tick);
    m_frame->ProcessWindowEvent(event);
    ASSERT_TRUE(Door().IsBackupFolderOverLimit());
    m_answer = wxNO;
    m_frame->ShowMainWindow();
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_TRUE(m_questions[0].message.StartsWith("Your Quillmark backups use "));
    EXPECT_TRUE(m_questions[0].message.EndsWith(
        " of disk space. \n\nWould you like to open the backup folder to delete old backups?"));
    // Asking clears the mark even though the answer was No, so showing the window a second time
    // brings no question.
    EXPECT_FALSE(Door().IsBackupFolderOverLimit());
    m_frame->ShowMainWindow();
    EXPECT_EQ(m_questions.size(), 1u);
}
TEST_F(DatabaseCommandsTest, AnEncryptedBackupIsAskedForItsPasswordOnlyWhenItDiffers)
{
    MakeDatabase(WorkingPath(), {"Current"}, "pw");
    CreateFrame();
    Door().GetPasswordDialog()->GetPasswordField()->ChangeValue("pw");
    Door().GetPasswordDialog()->SubmitPassword();
    Pump(50);
    ASSERT_TRUE(m_frame->GetStore()->IsOpen());
    // The cases run in this order and build on each other. "pw" matches the open database and
    // needs no prompt; "other" is typed and becomes the working key; "third" is cancelled, so the
    // window must still show "other".
    struct Case
    {
        const char* key;
        std::optional<wxString> typed; // the answer to the prompt; nothing is Cancel
        int prompts;
        bool restored;
    } cases[] = {
        {"pw", std::nullopt, 0, true},
        {"other", wxString("other"), 1, true},
        {"third", std::nullopt, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        const wxString backup = m_dir.File(wxString(c.key) + ".db");
        // The key also serves as the note's name, so the tree tells which file is open.
        MakeDatabase(backup, {c.key}, c.key);
        int prompts = 0;
        MainFrameTestDoor::SetPasswordPromptHook(
            [&](const wxString& message)
            {
                ++prompts;
                EXPECT_EQ(message, "Enter the password for the incoming database:");
                return c.typed;
            });
        TestSupport::LogCapture log;
        EXPECT_EQ(Door().RestoreDatabaseFile(backup, false, nullptr, true, nullptr), c.restored);
        EXPECT_EQ(prompts, c.prompts);
        if (c.restored)
        {
            EXPECT_EQ(ShownNotes(), c.key);
            // The store goes on with the key of the file that came in, not with the one it had
            // before.
            EXPECT_EQ(m_frame->GetStore()->GetKey(), c.key);
        }
        else
        {
            EXPECT_TRUE(log.Messages().empty()) << "a cancelled restore was reported";
            EXPECT_EQ(ShownNotes(), "other");
        }
    }
}

TEST_F(DatabaseCommandsTest, ARestoreOverAWorkingFileChangedElsewhereBacksUpBothOrIsRefused)
{
    const wxString backup = m_dir.File("backup.db");
    MakeDatabase(WorkingPath(), {"Current"});
    MakeDatabase(backup, {"From backup"});
    CreateFrame();
    TypeIntoNote("unsaved");
    {
        // A second store changes the file while the window has it open, as another program would.
        MyDataProvider other;
        ASSERT_EQ(other.OpenDatabase(WorkingPath(), wxEmptyString, false, true), OpenConnectionOk);
        ASSERT_GT(other.AddNote(0, -1, "Elsewhere", "elsewhere text", 1), 0);
    }
    // With an expected identity (a replica) the change refuses silently.
    const FileIdentity expected = GetFileIdentityWithHash(backup);
    // The expected identity fits the backup, so it is the changed working file that causes the
    // refusal and not the source.
    EXPECT_FALSE(Door().RestoreDatabaseFile(backup, false, &expected, false, nullptr));
    EXPECT_TRUE(m_questions.empty());

    m_answer = wxNO;
    EXPECT_FALSE(Door().RestoreDatabaseFile(backup, false, nullptr, true, nullptr));
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_EQ(m_questions[0].message,
              "The working database changed on disk. Back up both versions and replace "
              "it with the selected database?");
    // After No the file holds the other program's note and still "Current text": the unsaved text
    // was not written to it.
    EXPECT_EQ(NoteNames(WorkingPath()), "Current text|elsewhere text");

    m_answer = wxYES;
    ASSERT_TRUE(Door().RestoreDatabaseFile(backup, false, nullptr, true, nullptr));
    EXPECT_EQ(NoteNames(WorkingPath()), "From backup text");
    // One backup holds the file as the other program left it, one the unsaved text.
    wxArrayString backups;
    wxDir::GetAllFiles(m_dir.File("backup"), &backups);
    // Exactly two files also means that the refused attempts above left no backup behind.
    ASSERT_EQ(backups.size(), 2u);
    // A set, because the order in which the folder lists its files does not matter.
    std::set<wxString> contents;
    for (const wxString& file : backups)
        contents.insert(NoteNames(file));
    EXPECT_EQ(contents, (std::set<wxString>{"Current text|elsewhere text", "unsaved|elsewhere text"}));
}
TEST_F(DatabaseCommandsTest, AKeptPreviousDatabaseIsAskedAboutUntilTheUserAnswers)
{
    MakeDatabase(WorkingPath(), {"Current"});
    // Moves the records of kept files into the test's own folder, so none from elsewhere are asked
    // about. The setting outlives the test and is reset in its last line.
    TemporaryFiles::SetJournalFolder(m_dir.File("temporary-files"));
    // Makes a real database and records it as a kept copy belonging to the working one. It returns
    // a value, so it can use EXPECT but not ASSERT.
    const auto keep = [this](const wxString& name)
    {
        const wxString path = m_dir.File(name);
        MakeDatabase(path, {"Previous"});
        TemporaryFiles::KeptCopy copy;
        copy.path = path;
        copy.databasePath = WorkingPath();
        EXPECT_TRUE(TemporaryFiles::AddKeptCopy(copy));
        return path;
    };
    const wxString first = keep("notes2.db.quillmark-tmp-Ab12Cd");
    CreateFrame();

    // No answer (the box closed): asked again next time.
    m_answer = wxCANCEL;
    m_frame->AskAboutLeftovers(wxString());
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_TRUE(m_questions[0].message.Contains(first)) << m_questions[0].message;
    // The questions are not cleared in this test, so the expected counts add up: 1 and 2 for
    // Cancel, 3 for No, still 3 afterwards, 4 for Yes and 5 for the record.
    m_frame->AskAboutLeftovers(wxString());
    EXPECT_EQ(m_questions.size(), 2u);
    EXPECT_TRUE(wxFileExists(first));

    // No: it stays as the user's own file and is not asked about again.
    m_answer = wxNO;
    m_frame->AskAboutLeftovers(wxString());
    EXPECT_EQ(m_questions.size(), 3u);
    m_frame->AskAboutLeftovers(wxString());
    EXPECT_EQ(m_questions.size(), 3u);
    EXPECT_EQ(NoteNames(first), "Previous text");

    // Yes: removed.
    const wxString second = keep("notes2.db.quillmark-tmp-Xy34Zw");
    m_answer = wxYES;
    m_frame->AskAboutLeftovers(wxString());
    // Just one more question although two copies exist: the first was settled with No and only the
    // second is asked about.
    EXPECT_EQ(m_questions.size(), 4u);
    EXPECT_FALSE(wxFileExists(second));
    EXPECT_TRUE(wxFileExists(first));

    // An unreadable record: the offer to show its folder.
    std::vector<std::string> launched;
    // Replaces starting a program by noting its arguments, and reports success.
    DesktopLauncher::SetRunnerForTesting(
        [&launched](const std::vector<std::string>& argv)
        {
            launched = argv;
            return true;
        });
    // The answer is still Yes from above, so the offer is accepted and the folder is opened.
    m_frame->AskAboutLeftovers(WorkingPath() + ".replacing");
    // Reset before the assertions, since a failing one leaves the test at once and the runner
    // refers to a local variable.
    DesktopLauncher::SetRunnerForTesting(nullptr);
    ASSERT_EQ(m_questions.size(), 5u);
    EXPECT_TRUE(m_questions[4].message.Contains(WorkingPath() + ".replacing"));
    ASSERT_FALSE(launched.empty());
    // The folder comes last in the argument list; it is the one holding the record, not the record
    // itself.
    EXPECT_EQ(launched.back(), ToFsPath(m_dir.Path()));
    TemporaryFiles::SetJournalFolder(wxString());
}
} // namespace
