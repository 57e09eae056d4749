// Synchronisation from the main window: this window is one computer, a
// window-free store with its own data folder and configuration the other,
// both using one shared folder.
#include "MainFrameTestSupport.h"
#include "app/BackupNames.h"
#include "sync/SyncState.h"
#include "unit/SyncTestSupport.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <wx/config.h>
#include <wx/dir.h>
#include <wx/filename.h>

using namespace SyncTest;

namespace
{
// Sorting by id gives a stable order, so two lists taken from an unchanged database compare equal.
// Duplicate names stay in the list.
std::vector<wxString> NoteNamesIn(SqlCipherDatabase& db)
{
    std::vector<wxString> names;
    wxSQLite3ResultSet rows = db.ExecuteQuery("SELECT name FROM notes3 ORDER BY id");
    while (rows.NextRow())
        names.push_back(rows.GetString(0));
    return names;
}

// Opens the file read-only through a connection of its own, which closes on return. Looking into a
// replica or a backup thus leaves its contents alone, and the tests that compare file identities
// depend on that.
std::vector<wxString> NoteNamesOfFile(const wxString& path, const wxString& key = wxString())
{
    SqlCipherDatabase db;
    db.OpenWithKey(path, key, WXSQLITE_OPEN_READONLY);
    return NoteNamesIn(db);
}

// Compares whole names. A note called "mine too" would not count as "mine".
bool Holds(const std::vector<wxString>& names, const wxString& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The fixture plays two computers on one shared folder: the window under test and m_b, which has
// no window. A test names the folder in the configuration, creates the frame, lets either side
// edit and publish, and then runs "Sync now" or a background check. The hooks record the questions
// the window would ask and give the prepared answers. Results are read from the window's database,
// its recorded state, the backup folder and the folder as m_b sees it.
class SyncWindowTest : public MainFrameTest
{
protected:
    // The hooks read m_choice and m_password when they are called, not when they are installed, so
    // a test can set its answers any time before the sync that asks.
    void SetUp() override
    {
        MainFrameTest::SetUp();
        MainFrameTestDoor::SetSyncChoiceHook(
            [this](const wxArrayString& rows)
            {
                m_rows.assign(rows.begin(), rows.end());
                return m_choice;
            });
        MainFrameTestDoor::SetSyncPasswordHook(
            [this](const wxString& prompt)
            {
                m_prompts.push_back(prompt);
                return m_password;
            });
    }

    // The hooks capture this fixture but are held statically, so they have to be reset before it
    // goes. They stay in place while the base class tears down.
    void TearDown() override
    {
        MainFrameTest::TearDown();
        MainFrameTestDoor::SetSyncChoiceHook(nullptr);
        MainFrameTestDoor::SetSyncPasswordHook(nullptr);
        MainFrameTestDoor::SetSyncScanHook(nullptr);
    }

    // The folder setting of the database the window is about to open.
    void UseSyncFolder(const wxString& folder)
    {
        // The key is built from the database path as it is now. A test that wants another database
        // has to change the path in the application context before it calls this.
        m_config->Write(GetSyncFolderKey(GetAppContext().databasePath), folder);
    }

    // A failed assertion leaves this helper but not the calling test, which goes on with the
    // failure recorded.
    void AddNoteHere(const wxString& name)
    {
        ASSERT_GT(m_frame->GetStore()->AddNote(0, -1, name, name + " text", 1), 0);
    }

    // Fetches the store and its connection on each call, so it reads the database that is open at
    // that moment, also after one was adopted or switched.
    std::vector<wxString> NotesHere() { return NoteNamesIn(*m_frame->GetStore()->GetConnection()); }

    // A background check as the timer starts it, waited for.
    void RunBackgroundCheck()
    {
        // The start returns while the scan is still running on its worker, so the helper waits
        // until none runs. A check taken right after the start would see the old state.
        Door().StartSyncCheck(0, true);
        EXPECT_TRUE(PumpUntil(
            [this]
            {
                wxTheApp->ProcessIdle();
                return !Door().IsSyncScanRunning();
            }));
    }

    // Reads of the folder wait on their worker until the returned promise is set.
    // Holds every scan until the gate opens (or for a minute, so that a window
    // that waits for a held scan fails its test instead of hanging it); ended
    // counts the scans that went on.
    static std::shared_ptr<std::promise<void>> HoldScans(int waitLimitMs = 20000,
                                                         std::shared_ptr<std::atomic<int>> ended = nullptr)
    {
        auto gate = std::make_shared<std::promise<void>>();
        // A shared_future can be copied into the hook, and several scans can wait on the same
        // gate.
        std::shared_future<void> released = gate->get_future().share();
        MainFrameTestDoor::SetSyncScanHook(
            [released, ended]
            {
                // The wait also ends when the promise is destroyed unset. A test that fails early
                // and drops its gate therefore does not keep a worker for the full minute.
                released.wait_for(std::chrono::minutes(1));
                if (ended)
                    ++*ended;
            },
            waitLimitMs);
        return gate;
    }

    // Rebuilds the key from the database path, the shared folder and the host name, and reads the
    // state last recorded for them. The result is empty as long as this window has neither
    // published nor adopted anything.
    std::optional<SyncState> CurrentHere() const
    {
        const SyncFolders folders = GetSyncFolders(m_shared.Path());
        return ReadSyncState(*m_config,
                             GetCurrentVersionsKey(GetAppContext().databasePath, folders, wxGetHostName()));
    }

    // The note names of every backup file.
    std::vector<std::vector<wxString>> Backups() const
    {
        const wxString folder = BackupNames::BackupFolder(wxString(), GetAppContext().databasePath);
        wxArrayString files;
        // Without a backup folder there are no backups, so the result is an empty list and not a
        // failure.
        if (wxDir::Exists(folder))
            wxDir::GetAllFiles(folder, &files, "*.db", wxDIR_FILES);
        std::vector<std::vector<wxString>> names;
        for (const wxString& file : files)
            names.push_back(NoteNamesOfFile(file));
        return names;
    }

    // This window's published replica as the other computer reads it.
    ReplicaInfo ReplicaOfThisComputer()
    {
        // Takes the first replica that does not belong to m_b. With further computers in the
        // folder the order of the scan would decide, so tests call this while the window is the
        // one other writer.
        for (const ReplicaInfo& replica : m_b.Scan().replicas)
            if (replica.device != m_b.OwnDevice())
                return replica;
        ADD_FAILURE() << "no replica of this computer";
        // ADD_FAILURE does not end the test, so the caller still needs a value to go on with.
        return ReplicaInfo{};
    }

    // The other computer publishes its own database on top of this window's first replica.
    void OtherComputerPublishes(const wxString& note)
    {
        const ReplicaScan scan = m_b.Scan();
        // The window must have published once and m_b not yet. A second call in the same test
        // would find two replicas and stop here.
        ASSERT_EQ(scan.replicas.size(), 1u);
        m_b.AddNote(note);
        // Publishing on top of the versions just read makes the result a successor of the window's
        // replica. From {A: 1} it becomes {A: 1, B: 1}, which a window without edits can adopt
        // without asking.
        ASSERT_TRUE(m_b.Publish(scan.replicas[0].versions, scan.replicas));
    }

    // Declared before m_b, because members are built in this order and m_b needs the folder's
    // path.
    TempDir m_shared{true};
    Computer m_b{"pc-b", m_shared.Path()};
    std::vector<wxString> m_rows;
    std::vector<wxString> m_prompts;
    // The index of the chosen row: 0 keeps this computer's database, 1 takes the first other one
    // and -1 cancels.
    int m_choice = 0;
    std::optional<wxString> m_password; // the answer to password prompts; none cancels
};
} // namespace

TEST_F(SyncWindowTest, FirstSyncNowPublishesAndRepeatsNothing)
{
    UseSyncFolder(m_shared.Path());
    CreateFrame();
    AddNoteHere("from A");
    ASSERT_TRUE(Door().SyncNow(true, 2));
    EXPECT_TRUE(m_questions.empty());
    const ReplicaInfo replica = ReplicaOfThisComputer();
    // The version vector maps a device to its revision. The first publication gives this device
    // revision 1, and the local edit further down raises it to 2.
    EXPECT_EQ(replica.versions, (VersionVector{{replica.device, 1}}));
    EXPECT_TRUE(Holds(NoteNamesOfFile(replica.path), "from A"));
    ASSERT_TRUE(CurrentHere());
    EXPECT_EQ(CurrentHere()->versions, replica.versions);

    // Nothing changed since: in step, the replica stays as it was.
    const FileIdentity before = GetFileIdentityWithHash(replica.path);
    // Both ways to sync must report success without rewriting the file. The comparison includes
    // the hash, so changed contents would show.
    EXPECT_TRUE(Door().SyncNow(true, 2));
    EXPECT_TRUE(Door().SyncNow(false, 1));
    EXPECT_TRUE(GetFileIdentityWithHash(replica.path) == before);
    // A local change goes out with the publish timer.
    AddNoteHere("later");
    EXPECT_TRUE(Door().SyncNow(false, 1));
    EXPECT_EQ(ReplicaOfThisComputer().versions, (VersionVector{{replica.device, 2}}));
}

// A compaction changes the file but not the notes: the next sync publishes no new revision.
TEST_F(SyncWindowTest, CompactionIsNotPublishedAsAnEdit)
{
    UseSyncFolder(m_shared.Path());
    CreateFrame();
    AddNoteHere("from A");
    ASSERT_TRUE(Door().SyncNow(true, 2));
    const ReplicaInfo replica = ReplicaOfThisComputer();
    wxString error;
    ASSERT_TRUE(Door().CompactDatabase(false, error)) << error.utf8_string();
    EXPECT_TRUE(Door().SyncNow(false, 1));
    // The compacted file differs in its bytes, yet the revision has to stay the same. Otherwise
    // each compaction would look like an edit to the other computers.
    EXPECT_EQ(ReplicaOfThisComputer().versions, replica.versions);
}

TEST_F(SyncWindowTest, BackgroundCheckAdoptsANewerReplicaWithoutBackupWhenUnchanged)
{
    UseSyncFolder(m_shared.Path());
    CreateFrame();
    ASSERT_TRUE(Door().SyncNow(true, 2));
    // The other replica already contains this window's revision, and the window has no edits
    // since. Adopting it loses nothing, which is why no backup is expected.
    OtherComputerPublishes("from B");

    RunBackgroundCheck();
    EXPECT_TRUE(Holds(NotesHere(), "from B"));
    EXPECT_TRUE(Backups().empty());
    ASSERT_TRUE(CurrentHere());
    // The adopted vector names both devices, this one and m_b.
    EXPECT_EQ(CurrentHere()->versions.size(), 2u);
    EXPECT_EQ(Door().GetSyncStatus(), SyncStatus::Fine);
    EXPECT_TRUE(m_rows.empty());
}

class SyncConflictTest : public SyncWindowTest, public ::testing::WithParamInterface<int>
{
};

// Runs once for each answer. Whichever side wins, the losing version has to survive in the backup
// folder and the published vector has to cover both.
TEST_P(SyncConflictTest, BothChangedAsksAndKeepsTheOtherVersionAsBackup)
{
    UseSyncFolder(m_shared.Path());
    CreateFrame();
    ASSERT_TRUE(Door().SyncNow(true, 2));
    const wxString device = ReplicaOfThisComputer().device;
    // This edit stays unpublished while m_b builds on revision 1. Each side now has something the
    // other lacks, so neither is simply newer.
    AddNoteHere("A edit");
    OtherComputerPublishes("from B");

    // Hidden window: only the pending conflict is recorded.
    RunBackgroundCheck();
    EXPECT_TRUE(Door().HasPendingSyncConflict());
    EXPECT_TRUE(m_rows.empty());
    EXPECT_TRUE(Holds(NotesHere(), "A edit"));

    m_choice = GetParam();
    ASSERT_TRUE(Door().SyncNow(true, 2));
    EXPECT_EQ(m_rows, (std::vector<wxString>{"Keep this computer's database", "Database from pc-b/tester"}));
    const bool keptOwn = GetParam() == 0;
    EXPECT_EQ(Holds(NotesHere(), "A edit"), keptOwn);
    EXPECT_EQ(Holds(NotesHere(), "from B"), !keptOwn);
    EXPECT_FALSE(Door().HasPendingSyncConflict());

    // Both versions lie in the backup folder.
    const auto backups = Backups();
    EXPECT_TRUE(std::any_of(backups.begin(), backups.end(), [](auto& n) { return Holds(n, "A edit"); }));
    EXPECT_TRUE(std::any_of(backups.begin(), backups.end(), [](auto& n) { return Holds(n, "from B"); }));
    // The merged vector went out with this computer's revision raised.
    const ReplicaInfo published = ReplicaOfThisComputer();
    // Merged from both sides: this device goes from 1 to 2 for the decision, and m_b keeps its 1.
    // Since m_b's own revision is covered, the same conflict does not come up again.
    EXPECT_EQ(published.versions, (VersionVector{{device, 2}, {m_b.OwnDevice(), 1}}));
    EXPECT_EQ(Holds(NoteNamesOfFile(published.path), "A edit"), keptOwn);
}

INSTANTIATE_TEST_SUITE_P(KeepOwnOrTakeOther, SyncConflictTest, ::testing::Values(0, 1));

// A copy of this computer's disk publishes under the same name; the file-sync
// engine keeps its file and renames this window's to a conflict copy. Found by
// "Sync now" (told in a message box) or by the background check (told in a
// desktop notification).
class SyncSameNameTest : public SyncWindowTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(SyncSameNameTest, AnotherWriterUnderTheSameNameIsToldAndBothSidesAreBackedUp)
{
    const bool syncNow = GetParam();
    UseSyncFolder(m_shared.Path());
    CreateFrame();
    AddNoteHere("common");
    ASSERT_TRUE(Door().SyncNow(true, 2));
    // Built with the window's own host name and then filled from its configuration and database,
    // so both sides publish to the same file path.
    Computer clone{wxGetHostName(), m_shared.Path()};
    clone.CloneFrom(*m_config, GetAppContext().databasePath);
    const wxString own = clone.OwnFilePath();
    const wxString held = m_dir.File("held by the engine.db");

    clone.AddNote("from the clone");
    ASSERT_TRUE(clone.Publish(clone.Current()->versions, clone.Scan().replicas));
    // Plays the file-sync engine: the clone's file is set aside while the window publishes to the
    // same path. The two renames below then turn the window's file into the conflict copy and put
    // the clone's back.
    ASSERT_TRUE(wxRenameFile(own, held));
    AddNoteHere("from this window");
    ASSERT_TRUE(Door().SyncNow(false, 1));
    const wxString copy = own.BeforeLast('.') + ".sync-conflict-20261227-101500-ABCDEFG.db";
    ASSERT_TRUE(wxRenameFile(own, copy));
    ASSERT_TRUE(wxRenameFile(held, own));
    const FileIdentity fromClone = GetFileIdentityWithHash(own);
    // The precondition of the whole test: both sides hold the same version vector although their
    // notes differ. Comparing versions alone would call them in step.
    ASSERT_EQ(CurrentHere()->versions, clone.Current()->versions);

    if (syncNow)
        ASSERT_TRUE(Door().SyncNow(true, 2));
    else
        RunBackgroundCheck();
    ASSERT_EQ(m_questions.size(), syncNow ? 1u : 0u);
    if (syncNow)
    {
        const wxString& message = m_questions[0].message;
        // The start and the end of the message are compared, because the backup names in between
        // vary from run to run.
        EXPECT_TRUE(message.StartsWith("Another computer writes to the synchronization folder under the same "
                                       "name as this computer, for example a copy of this computer's disk. "
                                       "Both databases were kept in the backup folder: this computer's as "
                                       "\"notes2 backup "))
            << message;
        EXPECT_TRUE(
            message.EndsWith("This computer now synchronizes under a new device id. To tell the "
                             "computers apart, give each its own \"Instance name\" in the Synchronize "
                             "settings."))
            << message;
    }
    EXPECT_TRUE(m_rows.empty());
    EXPECT_TRUE(Holds(NotesHere(), "from this window"));
    const auto backups = Backups();
    EXPECT_EQ(backups.size(), 2u);
    EXPECT_TRUE(
        std::any_of(backups.begin(), backups.end(), [](auto& n) { return Holds(n, "from the clone"); }));
    EXPECT_TRUE(
        std::any_of(backups.begin(), backups.end(), [](auto& n) { return Holds(n, "from this window"); }));
    // The file under the common name now belongs to the clone, so the window must neither
    // overwrite nor remove it. The conflict copy has to stay as well.
    EXPECT_EQ(GetFileIdentityWithHash(own), fromClone);
    EXPECT_TRUE(wxFileExists(copy));

    // Told once; this computer's next edit goes out under its own new name.
    ASSERT_TRUE(Door().SyncNow(true, 2));
    EXPECT_EQ(m_questions.size(), syncNow ? 1u : 0u);
    EXPECT_EQ(Backups().size(), 2u);
    AddNoteHere("later");
    ASSERT_TRUE(Door().SyncNow(false, 1));
    EXPECT_EQ(GetFileIdentityWithHash(own), fromClone);
    bool published = false;
    // The test does not know the window's new file name, so it looks for the note in every replica
    // except the one under the old name.
    for (const ReplicaInfo& replica : clone.Scan().replicas)
        published = published || (replica.path != own && Holds(NoteNamesOfFile(replica.path), "later"));
    EXPECT_TRUE(published);
}

INSTANTIATE_TEST_SUITE_P(SyncNowOrBackground, SyncSameNameTest, ::testing::Bool());

TEST_F(SyncWindowTest, CancellingTheChoiceChangesNothing)
{
    UseSyncFolder(m_shared.Path());
    CreateFrame();
    ASSERT_TRUE(Door().SyncNow(true, 2));
    const ReplicaInfo before = ReplicaOfThisComputer();
    AddNoteHere("A edit");
    OtherComputerPublishes("from B");
    m_choice = -1;
    EXPECT_FALSE(Door().SyncNow(true, 2));
    // The two rows show that the choice was really offered, so the failed sync comes from the
    // cancel and not from an earlier error.
    EXPECT_EQ(m_rows.size(), 2u);
    EXPECT_TRUE(Holds(NotesHere(), "A edit"));
    EXPECT_TRUE(Backups().empty());
    // Cancelling must also leave the published replica alone. Its identity on disk is compared
    // with the one taken before the edit.
    EXPECT_TRUE(GetFileIdentity(before.path) == before.identity);
    // The conflict stays pending, so it is not forgotten by cancelling.
    EXPECT_TRUE(Door().HasPendingSyncConflict());
}

TEST_F(SyncWindowTest, RefusedReplicasAreNeitherAdoptedNorDeleted)
{
    UseSyncFolder(m_shared.Path());
    CreateFrame();
    const SyncFolders folders = GetSyncFolders(m_shared.Path());
    ASSERT_TRUE(EnsureDirectoryExists(folders.sync));
    // Three files that are refused for different reasons follow: one is no database, one is a note
    // database without replica tables, and one has a journal beside it.
    const wxString damaged = JoinSyncPath(folders.sync, "notes.x." + kDeviceA + ".db");
    ASSERT_TRUE(TestSupport::WriteBinary(damaged, "not a database at all"));
    const wxString foreign = JoinSyncPath(folders.sync, "notes.y." + kDeviceB + ".db");
    MakeNoteDatabase(foreign); // a note database without replica tables
    const wxString journaled = WriteReplica(folders.sync, "z", MakeInfo(kDeviceC, {{kDeviceC, 5}}));
    // For SQLite, a journal beside the file can mean an unfinished write that has to be rolled
    // back before reading. That would change a file which belongs to another computer.
    ASSERT_TRUE(TestSupport::WriteBinary(journaled + "-journal", "hot journal"));
    const std::vector<wxString> notes = NotesHere();

    RunBackgroundCheck();
    EXPECT_EQ(Door().GetSyncStatus(), SyncStatus::ReplicaUnreadable);
    EXPECT_EQ(NotesHere(), notes);
    // "Sync now" asks for each file's password; Cancel ends the run.
    EXPECT_FALSE(Door().SyncNow(true, 2));
    // One prompt for three files: m_password is empty here, so the first question is already
    // cancelled and the run stops.
    EXPECT_EQ(m_prompts, (std::vector<wxString>{"Enter the password for the incoming database:"}));
    EXPECT_EQ(NotesHere(), notes);
    EXPECT_FALSE(CurrentHere());
    for (const wxString& path : {damaged, foreign, journaled})
        EXPECT_TRUE(wxFileName::FileExists(path)) << path;
    EXPECT_EQ(TestSupport::ReadBinary(damaged), "not a database at all");
    EXPECT_EQ(TestSupport::ReadBinary(journaled + "-journal"), "hot journal");
}

TEST_F(SyncWindowTest, UnavailableFolderIsReportedOnce)
{
    // Neither of these directories is created, so the folder cannot be reached from the start.
    UseSyncFolder(m_shared.File("gone/deeper"));
    CreateFrame();
    RunBackgroundCheck();
    EXPECT_EQ(Door().GetSyncStatus(), SyncStatus::FolderUnavailable);
    RunBackgroundCheck();
    EXPECT_EQ(Door().GetSyncStatus(), SyncStatus::FolderUnavailable);
    EXPECT_FALSE(Door().SyncNow(true, 2));
    // One message for three attempts: the two background checks just set the status, and the
    // explicit sync is the one that speaks up.
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_EQ(m_questions[0].message, "The synchronization folder is unavailable.");
    // A new folder clears the status.
    Door().ApplySyncOptions(m_shared.Path(), false);
    EXPECT_EQ(Door().GetSyncStatus(), SyncStatus::Fine);
    EXPECT_EQ(Door().GetSyncFolderSetting(), m_shared.Path());
    EXPECT_FALSE(Door().IsAutomaticSyncEnabled());
    Door().ApplySyncOptions(wxString(), true);
    EXPECT_EQ(Door().GetSyncFolder(), wxString());
    // Without a folder there is nothing to sync automatically, so the true passed above leaves no
    // entry behind.
    EXPECT_FALSE(m_config->HasEntry(GetSyncAutomaticKey(GetAppContext().databasePath)));
}

class SyncMoveOutTest : public SyncWindowTest, public ::testing::WithParamInterface<bool>
{
};

// Covers both moments at which the working database can be found inside the shared folder: while
// it is open with unsaved text, and before the window opens it at start-up.
TEST_P(SyncMoveOutTest, WorkingDatabaseInsideTheFolderMovesToSyncedDatabases)
{
    const bool open = GetParam();
    const wxString inside = m_shared.File("notes2.db");
    // Has to come before CreateFrame and UseSyncFolder, since both depend on the current database
    // path.
    GetAppContext().databasePath = inside;
    wxString before;
    if (open)
    {
        CreateFrame();
        before = StoredNoteText();
        UseSyncFolder(m_shared.Path());
        TypeIntoNote("unsaved text");
        ASSERT_TRUE(Door().MoveDatabaseOutOfSyncFolder(Door().GetSyncFolder()));
    }
    else
    {
        // Loading moves it before the file is opened.
        MakeNoteDatabase(inside);
        UseSyncFolder(m_shared.Path());
        CreateFrame();
    }
    const wxString moved = m_dir.Path() + "/Synced Databases/notes2.db";
    EXPECT_EQ(GetAppContext().databasePath, moved);
    EXPECT_EQ(m_frame->GetStore()->GetPath(), moved);
    EXPECT_EQ(m_config->Read("/Options/DBPath", wxString()), moved);
    EXPECT_EQ(Door().GetSyncFolderSetting(), m_shared.Path());
    // The sync setting moves along to the new path, so the entry under the old path is gone while
    // the original database file stays where it was.
    EXPECT_FALSE(m_config->HasEntry(GetSyncFolderKey(inside)));
    EXPECT_TRUE(wxFileName::FileExists(inside));
    if (open)
    {
        // The unsaved text went into the copy only.
        EXPECT_EQ(StoredNoteText(), "unsaved text");
        // StoredNoteText follows the path in the application context, so pointing it at the
        // original for a moment lets the test compare both files. The path is put back before the
        // sync below.
        GetAppContext().databasePath = inside;
        EXPECT_EQ(StoredNoteText(), before);
        GetAppContext().databasePath = moved;
        EXPECT_TRUE(m_config->Read("/Options/RecentDatabases", wxString()).StartsWith(inside));
    }
    // Synchronisation goes on from the copy.
    EXPECT_TRUE(Door().SyncNow(true, 2));
    EXPECT_EQ(m_b.Scan().replicas.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(OpenAndClosed, SyncMoveOutTest, ::testing::Bool());

TEST_F(SyncWindowTest, StuckScanBlocksNeitherTheWindowNorItsExit)
{
    UseSyncFolder(m_shared.Path());
    CreateFrame();
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = gate->get_future().share();
    // The counters and the future are captured by value through shared ownership, because the
    // worker can still be running when the window is gone.
    auto entered = std::make_shared<std::atomic<int>>(0);
    auto ended = std::make_shared<std::atomic<int>>(0);
    // Held until the test opens the gate; after a minute a window that waited
    // for the scan fails below instead of hanging.
    MainFrameTestDoor::SetSyncScanHook(
        [released, entered, ended]
        {
            ++*entered;
            released.wait_for(std::chrono::minutes(1));
            ++*ended;
        });

    Door().StartSyncCheck(0, true);
    EXPECT_EQ(*ended, 0) << "the start returned before the scan ended";
    // Waits until the worker has really reached the hook, so that the checks below run against a
    // scan that is stuck and not one that has yet to start.
    ASSERT_TRUE(PumpUntil([&] { return *entered == 1; }));
    bool handled = false;
    // The queued call is delivered only if the event loop still runs, which shows that the window
    // stays responsive during the held scan.
    m_frame->CallAfter([&] { handled = true; });
    EXPECT_TRUE(PumpUntil([&] { return handled; }));
    EXPECT_TRUE(Door().IsSyncScanRunning());
    Door().StartSyncCheck(0, true); // one scan at a time
    Pump(50);
    // The second start must not have entered the hook: the count is still 1.
    EXPECT_EQ(*entered, 1);

    // The window goes while the folder still does not answer.
    m_frame->ExitApplication(true);
    EXPECT_TRUE(WaitUntilGone());
    EXPECT_EQ(*ended, 0) << "the window went while the scan was still held";
    gate->set_value();
    // Gives the released worker time to finish, and the pump after it handles anything that was
    // posted when its window no longer existed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Pump(50);
}

// A held scan hands its result over when released, unless the folder setting
// changed meanwhile.
class SyncHandOverTest : public SyncWindowTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(SyncHandOverTest, ReleasedScanResultIsUsedOnlyForTheSameFolder)
{
    const bool folderChanged = GetParam();
    UseSyncFolder(m_shared.Path());
    CreateFrame();
    ASSERT_TRUE(Door().SyncNow(true, 2));
    OtherComputerPublishes("from B");
    const auto gate = HoldScans();
    Door().StartSyncCheck(0, true);
    Pump(100);
    EXPECT_TRUE(Door().IsSyncScanRunning());
    EXPECT_FALSE(Holds(NotesHere(), "from B"));
    // The setting is changed in the configuration while the scan is held. The result that arrives
    // later describes the old folder and must not be applied to the new one.
    if (folderChanged)
        UseSyncFolder(m_shared.File("elsewhere"));
    gate->set_value();
    EXPECT_TRUE(PumpUntil([this] { return !Door().IsSyncScanRunning(); }));
    EXPECT_EQ(Holds(NotesHere(), "from B"), !folderChanged);
    // A dropped result is not an error, so the status is the same in both cases.
    EXPECT_EQ(Door().GetSyncStatus(), SyncStatus::Fine);
}

INSTANTIATE_TEST_SUITE_P(SameOrChangedFolder, SyncHandOverTest, ::testing::Bool());

TEST_F(SyncWindowTest, LegacyFolderSettingMigratesOnceWithoutAutomaticSync)
{
    // The legacy entry is not tied to a database, unlike the key that UseSyncFolder writes.
    // Migration has to carry it over to the database in use.
    m_config->Write("/Options/Sync/Path", m_shared.Path());
    CreateFrame();
    // The window's start-up migrated it before the database was opened.
    EXPECT_TRUE(m_config->ReadBool("/Options/Sync/LegacyFolderMigrated", false));
    EXPECT_EQ(Door().GetSyncFolderSetting(), m_shared.Path());
    Door().MigrateLegacySyncFolder();
    EXPECT_EQ(Door().GetSyncFolderSetting(), m_shared.Path());
    EXPECT_FALSE(Door().IsAutomaticSyncEnabled());
    EXPECT_TRUE(m_config->ReadBool("/Options/Sync/LegacyFolderMigrated", false));
    // Not again, and an existing entry is kept.
    Door().ApplySyncOptions(m_shared.File("other"), true);
    // Clearing the mark makes the migration run once more. The legacy entry still names m_shared,
    // but the database already has a folder of its own, and that one wins.
    m_config->Write("/Options/Sync/LegacyFolderMigrated", false);
    Door().MigrateLegacySyncFolder();
    EXPECT_EQ(Door().GetSyncFolderSetting(), m_shared.File("other"));
    EXPECT_TRUE(Door().IsAutomaticSyncEnabled());

    // Out-of-range values are clamped: a check interval of 0 minutes becomes 1, and a publish
    // interval of 1000 becomes 300.
    Door().SetSyncSchedule(0, 1000, false);
    EXPECT_EQ(Door().GetSyncCheckMinutes(), 1);
    EXPECT_EQ(Door().GetSyncPublishMinutes(), 300);
    EXPECT_FALSE(Door().GetSyncCheckOnOpen());
}

TEST_F(SyncWindowTest, FirstUseWithAnotherComputersEncryptedReplicaAsksItsPasswordAndTheChoice)
{
    Computer keyed{"pc-c", m_shared.Path(), "their secret"};
    keyed.AddNote("from C");
    // Published on top of nothing, so the replica carries just its own device at revision 1.
    ASSERT_TRUE(keyed.Publish({}, {}));
    UseSyncFolder(m_shared.Path());
    CreateFrame();
    AddNoteHere("mine");

    m_password = "their secret";
    m_choice = 1;
    ASSERT_TRUE(Door().SyncNow(true, 2));
    EXPECT_EQ(m_prompts, (std::vector<wxString>{"Enter the password for the incoming database:"}));
    EXPECT_EQ(m_rows, (std::vector<wxString>{"Keep this computer's database", "Database from pc-c/tester"}));
    // Adopted after a backup of this computer's database; nothing published.
    EXPECT_TRUE(Holds(NotesHere(), "from C"));
    // The window takes over the password along with the database, so its store is now opened with
    // the other computer's key.
    EXPECT_EQ(m_frame->GetStore()->GetKey(), "their secret");
    const auto backups = Backups();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(Holds(backups[0], "mine"));
    EXPECT_EQ(keyed.Scan().replicas.size(), 1u);
    ASSERT_TRUE(CurrentHere());
    // This device does not appear in the vector, because the window adopted the replica before it
    // had published a revision of its own.
    EXPECT_EQ(CurrentHere()->versions, (VersionVector{{keyed.OwnDevice(), 1}}));
}

// An older layout: one shared database file lying in the folder itself.
class SyncLegacyFileTest : public SyncWindowTest, public ::testing::WithParamInterface<int>
{
};

// Yes loads the shared file after a backup and publishes it. No keeps this computer's notes and
// publishes those, without a backup. Cancel fails the sync and leaves the folder without a
// replica.
TEST_P(SyncLegacyFileTest, FirstUseAsksWhetherToLoadTheSharedFile)
{
    const wxString legacy = m_shared.File("notes2.db");
    MakeNoteDatabase(legacy);
    Execute(legacy, "", "INSERT INTO notes3 (pid, name, note, folderpos) VALUES (0, 'shared', 'x', 1)");
    UseSyncFolder(m_shared.Path());
    CreateFrame();
    AddNoteHere("mine");
    const int answer = GetParam();
    m_answer = answer;

    EXPECT_EQ(Door().SyncNow(true, 2), answer != wxCANCEL);
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_TRUE(m_questions[0].message.StartsWith("An existing synchronization file was found."));
    EXPECT_EQ(Holds(NotesHere(), "shared"), answer == wxYES);
    EXPECT_EQ(Holds(NotesHere(), "mine"), answer != wxYES);
    EXPECT_EQ(Backups().size(), answer == wxYES ? 1u : 0u);
    EXPECT_EQ(m_b.Scan().replicas.size(), answer == wxCANCEL ? 0u : 1u);
    EXPECT_TRUE(Holds(NoteNamesOfFile(legacy), "shared")); // the shared file is only read
}

INSTANTIATE_TEST_SUITE_P(YesNoCancel, SyncLegacyFileTest, ::testing::Values(wxYES, wxNO, wxCANCEL));

TEST_F(SyncWindowTest, ReadsTheWindowWaitsForGiveUpOnAStuckFolder)
{
    UseSyncFolder(m_shared.Path());
    CreateFrame();
    auto ended = std::make_shared<std::atomic<int>>(0);
    // Waits are limited to 200 ms here, so that giving up is quick. The gate has to stay in a
    // variable: dropping the promise would release the scans at once.
    const auto gate = HoldScans(200, ended);

    EXPECT_FALSE(Door().SyncNow(true, 2));
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_EQ(m_questions[0].message, "The synchronization folder is unavailable.");
    SyncStatus status = SyncStatus::Fine;
    // The same limit has to hold for the read made while a database is loaded. It reports through
    // the status argument and adds no further question.
    EXPECT_FALSE(Door().SyncDatabaseOnLoad(wxString(), status));
    EXPECT_EQ(status, SyncStatus::FolderUnavailable);
    EXPECT_EQ(*ended, 0) << "both gave up while the scan was still held";
    gate->set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// How the window comes back: shown (tray, hot key, second start) or restored
// from minimised; with or without the check-on-open setting.
struct ComeBackCase
{
    const char* what;
    bool restore;
    bool checkOnOpen;
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name
// instead of its raw bytes.
void PrintTo(const ComeBackCase& c, std::ostream* os)
{
    *os << c.what;
}

class SyncOnShowTest : public SyncWindowTest, public ::testing::WithParamInterface<ComeBackCase>
{
};

TEST_P(SyncOnShowTest, ComingBackChecksTheFolderWhenTheSettingSaysSo)
{
    const ComeBackCase& c = GetParam();
    UseSyncFolder(m_shared.Path());
    CreateFrame();
    ASSERT_TRUE(Door().SyncNow(true, 2));
    OtherComputerPublishes("from B");
    // Written after the window was created, so the setting has to be looked up when the window
    // comes back.
    m_config->Write("/Options/Sync/CheckOnOpen", c.checkOnOpen);
    // Holding the scan keeps it visible. Otherwise it could be over before the test asks whether
    // one is running.
    auto gate = HoldScans();
    if (c.restore)
    {
        // The false marks the event as a restore and not a minimise. It goes straight to the
        // window's handler, so the test does not depend on the desktop really minimising it.
        wxIconizeEvent restored(m_frame->GetId(), false);
        restored.SetEventObject(m_frame);
        m_frame->ProcessWindowEvent(restored);
    }
    else
    {
        m_frame->Hide();
        m_frame->ShowMainWindow();
        EXPECT_TRUE(m_frame->IsShown());
    }
    // Asked before the gate opens. With the setting off, no scan may have started, and the note
    // from m_b has to stay out of this window's database.
    EXPECT_EQ(Door().IsSyncScanRunning(), c.checkOnOpen);
    gate->set_value();
    EXPECT_TRUE(PumpUntil(
        [this]
        {
            wxTheApp->ProcessIdle();
            return !Door().IsSyncScanRunning();
        }));
    Pump(50);
    EXPECT_EQ(Holds(NotesHere(), "from B"), c.checkOnOpen);
}

INSTANTIATE_TEST_SUITE_P(ShownOrRestored, SyncOnShowTest,
                         ::testing::Values(ComeBackCase{"Shown", false, true},
                                           ComeBackCase{"ShownWithoutCheck", false, false},
                                           ComeBackCase{"Restored", true, true},
                                           ComeBackCase{"RestoredWithoutCheck", true, false}),
                         [](const auto& info) { return std::string(info.param.what); });

// The folder, the timers and the scan results belong to a database, not to the window, so all of
// them have to follow a switch in both directions.
TEST_F(SyncWindowTest, SwitchingDatabasesFollowsTheNewDatabasesSynchronization)
{
    // The working database synchronises automatically; the other has no folder.
    const wxString home = GetAppContext().databasePath;
    const wxString other = m_dir.File("other.db");
    UseSyncFolder(m_shared.Path());
    CreateFrame();
    EXPECT_TRUE(Door().AreSyncTimersRunning());
    ASSERT_TRUE(Door().SyncNow(true, 2));

    ASSERT_TRUE(Door().SwitchDatabaseTo(other, 0));
    EXPECT_EQ(Door().GetSyncFolder(), wxString());
    EXPECT_FALSE(Door().AreSyncTimersRunning());

    // Back: the timers run again and the folder's replicas are read anew.
    OtherComputerPublishes("from B");
    ASSERT_TRUE(Door().SwitchDatabaseTo(home, 0));
    EXPECT_TRUE(Door().AreSyncTimersRunning());
    // Going back does not adopt the waiting replica by itself. The note arrives with the check
    // that follows.
    EXPECT_FALSE(Holds(NotesHere(), "from B"));
    RunBackgroundCheck();
    EXPECT_TRUE(Holds(NotesHere(), "from B"));
    EXPECT_EQ(Door().GetSyncStatus(), SyncStatus::Fine);
}
