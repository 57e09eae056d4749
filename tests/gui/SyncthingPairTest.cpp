// Two computers through a real Syncthing pair: two instances of the program,
// each on a desktop of its own (Xvfb with openbox) with its own HOME and XDG
// folders, whose synchronisation folders are the two sides of one Syncthing
// folder. Everything runs in a private network namespace. The program is used
// with keys and the pointer; Syncthing tells through its REST API when a file
// has arrived.
#include "PrivateNetwork.h"
#include "SyncthingPair.h"
#include "app/BackupNames.h"
#include "common/ProgramVersion.h"
#include "store/MyDataProvider.h"
#include "store/SqlCipherDatabase.h"
#include "support/TestSupport.h"
#include "sync/SyncReplicas.h"
#include "sync/SyncState.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <wx/dir.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/utils.h>

// Xlib's macros last.
#include "WindowManagerDisplay.h"

namespace
{
using SyncthingTest::SyncthingPair;
using TestSupport::TempDir;

// Window titles as xdotool patterns.
const char kMainWindow[] = "^Quillmark: a place for your quick notes";
const char kSynchronize[] = "^Synchronize$";

// Polls until done() or a minute has passed.
template <typename Done> bool WithinAMinute(Done done)
{
    return SyncthingPair::WaitFor(done);
}

// The texts of every note of a database file, or nothing while it cannot be read.
std::optional<std::vector<std::string>> NoteTextsOf(const wxString& path)
{
    try
    {
        SqlCipherDatabase db;
        db.OpenWithKey(path, wxString(), WXSQLITE_OPEN_READONLY);
        std::vector<std::string> texts;
        wxSQLite3ResultSet rows = db.ExecuteQuery("SELECT note FROM notes3 ORDER BY id");
        while (rows.NextRow())
            texts.push_back(rows.GetString(0).utf8_string());
        return texts;
    }
    catch (const wxSQLite3Exception&)
    {
        return std::nullopt;
    }
}

// One computer: the program on its own desktop with its own folders.
class Computer
{
public:
    Computer(const wxString& root, const std::string& name) : m_name(name), m_root(root + "/" + name) {}
    ~Computer() { Stop(); }

    const std::string& Name() const { return m_name; }
    std::string Folder(const char* sub) const { return (m_root + "/" + sub).utf8_string(); }
    wxString DataFolder() const { return m_root + "/data/Quillmark/"; }
    wxString Database() const { return DataFolder() + "notes2.db"; }
    // This computer's side of the Syncthing folder, which the program is given.
    std::string SyncFolder() const { return Folder("sync"); }
    wxString ReplicaFolder() const { return GetSyncFolders(wxString::FromUTF8(SyncFolder())).sync; }
    wxString ConfigFile() const { return DataFolder() + "quillmark3.cfg"; }

    // Folders, the database (its bytes as given) and a configuration that
    // synchronises it with the folder only when asked (no timers, no check on
    // opening), under the sender name given.
    void Prepare(const std::string& database, const wxString& senderName)
    {
        for (const char* sub : {"home", "config", "runtime", "sync"})
            ASSERT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(Folder(sub)), 0700, wxPATH_MKDIR_FULL));
        ASSERT_TRUE(wxFileName::Mkdir(DataFolder(), 0700, wxPATH_MKDIR_FULL));
        ASSERT_TRUE(TestSupport::WriteBinary(Database(), database));
        ASSERT_TRUE(TestSupport::WriteBinary(
            ConfigFile(), std::string("[Options]\nConfigOK=1\nHotKey=0\nHotKeyVK=0\nMinimizeOnRun=0\n"
                                      "[Stat]\nRuns=1\n[updates]\nWhatsNewVersion=") +
                              kQuillmarkVersion + "\n"));
        wxFileConfig config(wxEmptyString, wxEmptyString, ConfigFile(), wxEmptyString,
                            wxCONFIG_USE_LOCAL_FILE);
        config.Write("/Options/Sync/CheckMinutes", 300);
        config.Write("/Options/Sync/PublishMinutes", 300);
        config.Write("/Options/Sync/CheckOnOpen", false);
        if (!senderName.empty())
            config.Write("/Options/Sync/InstanceName", senderName);
        config.Write(GetSyncFolderKey(Database()), wxString::FromUTF8(SyncFolder()));
        config.Write(GetSyncAutomaticKey(Database()), true);
        ASSERT_TRUE(config.Flush());
    }

    // Starts the program and waits for its main window.
    void Start()
    {
        if (!m_display)
            m_display = std::make_unique<WindowManagerDisplay>();
        ASSERT_TRUE(m_display->IsOk()) << "no private X server managed by openbox";
        std::map<std::string, std::string> env = {
            {"HOME", Folder("home")},
            {"XDG_DATA_HOME", Folder("data")},
            {"XDG_CONFIG_HOME", Folder("config")},
            {"XDG_RUNTIME_DIR", Folder("runtime")},
            {"DISPLAY", m_display->Name()},
            {"NO_AT_BRIDGE", "1"},
        };
        for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            env[variable] = "C.UTF-8";
        m_pid = TestSupport::StartProgram({QM_PROGRAM}, env);
        ASSERT_GT(m_pid, 0);
        ASSERT_TRUE(WithinAMinute([this] { return !Windows(kMainWindow).empty(); }))
            << m_name << ": the main window does not show";
        m_window = Windows(kMainWindow).front();
        // All of it on the screen, where the pointer reaches it.
        Xdotool({"windowmove", "--sync", m_window, "0", "0"});
    }

    // The forced exit of the end of the session, which saves first.
    void Stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        int status = 0;
        const bool ended = WithinAMinute([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; });
        if (!ended)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
        EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << m_name << " did not end well";
    }

    std::string Xdotool(std::vector<std::string> args) const
    {
        args.insert(args.begin(), {"env", "DISPLAY=" + std::string(m_display->Name()), "xdotool"});
        std::string out;
        TestSupport::RunCommand(args, &out);
        return out;
    }

    std::vector<std::string> Windows(const std::string& pattern) const
    {
        return TestSupport::WindowIdLines(Xdotool({"search", "--onlyvisible", "--name", pattern}));
    }

    // Clicks into the note's text, goes to its end and types.
    void TypeAtEndOfNote(const std::string& text) const
    {
        std::istringstream geometry(Xdotool({"getwindowgeometry", "--shell", m_window}));
        std::map<std::string, int> values;
        for (std::string line; std::getline(geometry, line);)
            if (const size_t eq = line.find('='); eq != std::string::npos)
                values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
        ASSERT_GT(values["WIDTH"], 0);
        // The note pane fills the window right of the tree, below the toolbar.
        Xdotool({"windowactivate", "--sync", m_window});
        Xdotool({"mousemove", "--window", m_window, std::to_string(values["WIDTH"] / 2),
                 std::to_string(values["HEIGHT"] / 2), "click", "1"});
        Xdotool({"key", "--clearmodifiers", "ctrl+End"});
        Xdotool({"type", "--delay", "20", text});
    }

    void SyncNow() const
    {
        Xdotool({"windowactivate", "--sync", m_window});
        Xdotool({"key", "--clearmodifiers", "ctrl+F4"});
    }

    // The question which database to keep: chooses the row (0 keeps this
    // computer's database) and confirms.
    void AnswerSyncChoice(int row) const
    {
        std::vector<std::string> dialog;
        ASSERT_TRUE(WithinAMinute(
            [&]
            {
                dialog = Windows(kSynchronize);
                return !dialog.empty();
            }))
            << m_name << ": no choice of databases";
        Xdotool({"windowactivate", "--sync", dialog.front()});
        // The list has the focus; Home chooses the first row.
        Xdotool({"key", "Home"});
        for (int i = 0; i < row; ++i)
            Xdotool({"key", "Down"});
        // Tab past Cancel to "Use selected database".
        Xdotool({"key", "Tab", "Tab", "space"});
        ASSERT_TRUE(WithinAMinute([&] { return Windows(kSynchronize).empty(); }))
            << m_name << ": the choice does not close";
    }

    // The text of the message box the program shows, read as a person copies
    // it (Shift+Tab selects the label, Ctrl+C copies it), then closed.
    std::string ReadAndCloseMessage() const
    {
        std::vector<std::string> box;
        if (!WithinAMinute(
                [&]
                {
                    box = Windows(kSynchronize);
                    return !box.empty();
                }))
            return std::string();
        Xdotool({"windowactivate", "--sync", box.front()});
        Xdotool({"key", "shift+Tab", "ctrl+c"});
        std::string text;
        if (GdkDisplay* display = gdk_display_open(m_display->Name()))
        {
            if (gchar* copied = gtk_clipboard_wait_for_text(
                    gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD)))
            {
                text = copied;
                g_free(copied);
            }
            gdk_display_close(display);
        }
        Xdotool({"windowactivate", "--sync", box.front()});
        Xdotool({"key", "Return"});
        EXPECT_TRUE(WithinAMinute([&] { return Windows(kSynchronize).empty(); }))
            << m_name << ": the box stays";
        return text;
    }

    // The note texts of the working database (read as another program would).
    std::vector<std::string> NoteTexts() const
    {
        return NoteTextsOf(Database()).value_or(std::vector<std::string>{});
    }

    bool WaitForNoteText(const std::function<bool(const std::string&)>& wanted) const
    {
        return WithinAMinute(
            [&]
            {
                const std::optional<std::vector<std::string>> texts = NoteTextsOf(Database());
                return texts && texts->size() == 1 && wanted(texts->front());
            });
    }

    // The note texts of every backup file.
    std::vector<std::string> BackupTexts() const
    {
        std::vector<std::string> texts;
        const wxString folder = BackupNames::BackupFolder(wxString(), Database());
        wxArrayString files;
        if (wxDir::Exists(folder))
            wxDir::GetAllFiles(folder, &files, "*.db", wxDIR_FILES);
        for (const wxString& file : files)
            for (const std::string& text : NoteTextsOf(file).value_or(std::vector<std::string>{}))
                texts.push_back(text);
        return texts;
    }

    // This computer's replica in its folder.
    std::optional<ReplicaInfo> OwnReplica() const
    {
        wxFileConfig config(wxEmptyString, wxEmptyString, ConfigFile(), wxEmptyString,
                            wxCONFIG_USE_LOCAL_FILE);
        const wxString name = config.Read(
            GetReplicaFileKey(Database(), GetSyncFolders(wxString::FromUTF8(SyncFolder())), wxGetHostName()),
            wxString());
        if (name.empty())
            return std::nullopt;
        return ReadReplica(JoinSyncPath(ReplicaFolder(), name), wxString());
    }

    // Waits until this computer's replica holds its revision `revision`.
    bool WaitForOwnRevision(int64_t revision) const
    {
        return WithinAMinute(
            [&]
            {
                const std::optional<ReplicaInfo> replica = OwnReplica();
                if (!replica)
                    return false;
                const auto own = replica->versions.find(replica->device);
                return own != replica->versions.end() && own->second >= revision;
            });
    }

    // The replica's path relative to the Syncthing folder.
    std::string RelativePath(const ReplicaInfo& replica) const
    {
        return "Quillmark sync/" + wxFileName(replica.path).GetFullName().utf8_string();
    }

private:
    std::string m_name;
    wxString m_root;
    std::unique_ptr<WindowManagerDisplay> m_display;
    pid_t m_pid = -1;
    std::string m_window;
};

bool Contains(const std::vector<std::string>& texts, const std::string& part)
{
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& text) { return text.find(part) != std::string::npos; });
}

class SyncthingPairTest : public ::testing::Test
{
protected:
    // Syncthing's two daemons on the two computers' folders, and one database
    // with one note that both computers start from.
    void StartPair()
    {
        m_a = std::make_unique<Computer>(m_root.Path(), "A");
        m_b = std::make_unique<Computer>(m_root.Path(), "B");
        {
            // A new database holds one note, which both computers edit.
            MyDataProvider store;
            const wxString path = m_root.File("start.db");
            ASSERT_EQ(store.OpenDatabase(path, wxEmptyString, true, false), OpenConnectionOk);
            store.CloseConnection();
            m_database = TestSupport::ReadBinary(path);
            const std::vector<std::string> texts = NoteTextsOf(path).value_or(std::vector<std::string>{});
            ASSERT_EQ(texts.size(), 1u);
            m_start = texts.front();
        }
        m_a->Prepare(m_database, "A");
        m_b->Prepare(m_database, "B");
        m_pair = std::make_unique<SyncthingPair>(m_root.Path().utf8_string(), m_a->SyncFolder(),
                                                 m_b->SyncFolder());
        const std::string failure = m_pair->Start();
        ASSERT_EQ(failure, "");
    }

    // A publishes with "Sync now"; waits until B's side holds that replica.
    void PublishOnA(int64_t revision)
    {
        m_a->SyncNow();
        ASSERT_TRUE(m_a->WaitForOwnRevision(revision)) << "A does not publish revision " << revision;
        const std::optional<ReplicaInfo> replica = m_a->OwnReplica();
        ASSERT_TRUE(replica);
        std::string why;
        ASSERT_TRUE(m_pair->WaitUntilArrived(0, 1, m_a->RelativePath(*replica), why))
            << why << m_pair->Log(0) << m_pair->Log(1);
    }

    // B becomes a copy of A's disk: A's working database and A's
    // synchronisation state (its replica name, so its device id, too).
    void CloneAOntoB()
    {
        ASSERT_TRUE(TestSupport::WriteBinary(m_b->Database(), TestSupport::ReadBinary(m_a->Database())));
        wxFileConfig a(wxEmptyString, wxEmptyString, m_a->ConfigFile(), wxEmptyString,
                       wxCONFIG_USE_LOCAL_FILE);
        wxFileConfig b(wxEmptyString, wxEmptyString, m_b->ConfigFile(), wxEmptyString,
                       wxCONFIG_USE_LOCAL_FILE);
        const SyncFolders foldersA = GetSyncFolders(wxString::FromUTF8(m_a->SyncFolder()));
        const SyncFolders foldersB = GetSyncFolders(wxString::FromUTF8(m_b->SyncFolder()));
        const wxString host = wxGetHostName();
        for (const char* base : {"/Sync/CurrentVersions", "/Sync/ReplicaFiles", "/Sync/PublishedReplicas"})
        {
            wxString value;
            ASSERT_TRUE(a.Read(MakeSyncStateKey(base, m_a->Database(), foldersA, host), &value)) << base;
            b.Write(MakeSyncStateKey(base, m_b->Database(), foldersB, host), value);
        }
        ASSERT_TRUE(b.Flush());
    }

    // What both sides of the folder hold, for failure messages.
    std::string Listing() const
    {
        std::string out;
        TestSupport::RunCommand(
            {"ls", "-l", m_a->ReplicaFolder().utf8_string(), m_b->ReplicaFolder().utf8_string()}, &out);
        for (int side : {0, 1})
            out += m_pair->Get(side, std::string("/rest/db/status?folder=") + SyncthingPair::kFolderId).body;
        return out;
    }

    // Both sides hold the same replica file and Syncthing's conflict copy of it.
    bool WaitForConflictCopies(const wxString& replicaName)
    {
        const wxString stem = replicaName.BeforeLast('.');
        return WithinAMinute(
            [&]
            {
                for (int side : {0, 1})
                {
                    picojson::value status;
                    if (!m_pair->GetJson(side,
                                         std::string("/rest/db/status?folder=") + SyncthingPair::kFolderId,
                                         status) ||
                        status.get("state").to_str() != "idle" ||
                        !status.get("needTotalItems").is<double>() ||
                        status.get("needTotalItems").get<double>() != 0)
                        return false;
                }
                for (const Computer* computer : {m_a.get(), m_b.get()})
                {
                    wxArrayString copies;
                    wxDir::GetAllFiles(computer->ReplicaFolder(), &copies, stem + ".sync-conflict-*.db",
                                       wxDIR_FILES);
                    if (copies.empty())
                        return false;
                }
                return TestSupport::ReadBinary(JoinSyncPath(m_a->ReplicaFolder(), replicaName)) ==
                       TestSupport::ReadBinary(JoinSyncPath(m_b->ReplicaFolder(), replicaName));
            });
    }

    TempDir m_root{true};
    std::string m_database;
    std::string m_start; // the note's text in the new database
    std::unique_ptr<Computer> m_a;
    std::unique_ptr<Computer> m_b;
    std::unique_ptr<SyncthingPair> m_pair;
};
} // namespace

TEST_F(SyncthingPairTest, AnEditOnOneComputerReachesTheOther)
{
    QM_RUN_IN_PRIVATE_NETWORK();
    StartPair();
    ASSERT_FALSE(HasFatalFailure());
    m_a->Start();
    m_b->Start();
    ASSERT_FALSE(HasFatalFailure());

    // The first publication: B has never synchronised and is asked which database to use.
    m_a->TypeAtEndOfNote(" first from A");
    PublishOnA(1);
    m_b->SyncNow();
    m_b->AnswerSyncChoice(1);
    EXPECT_TRUE(
        m_b->WaitForNoteText([this](const std::string& text) { return text == m_start + " first from A"; }))
        << "B holds " << ::testing::PrintToString(m_b->NoteTexts());

    // From then on a newer replica is taken over as it comes.
    m_a->TypeAtEndOfNote(" and more");
    PublishOnA(2);
    m_b->SyncNow();
    EXPECT_TRUE(m_b->WaitForNoteText([this](const std::string& text)
                                     { return text == m_start + " first from A and more"; }))
        << "B holds " << ::testing::PrintToString(m_b->NoteTexts());
    m_a->Stop();
    m_b->Stop();
    EXPECT_EQ(m_a->NoteTexts(), m_b->NoteTexts());
}

TEST_F(SyncthingPairTest, EditsOnBothComputersKeepBothTexts)
{
    QM_RUN_IN_PRIVATE_NETWORK();
    StartPair();
    ASSERT_FALSE(HasFatalFailure());
    m_a->Start();
    m_b->Start();
    ASSERT_FALSE(HasFatalFailure());
    // In step first: A publishes, B takes A's database.
    m_a->TypeAtEndOfNote(" one");
    PublishOnA(1);
    m_b->SyncNow();
    m_b->AnswerSyncChoice(1);
    ASSERT_TRUE(m_b->WaitForNoteText([this](const std::string& text) { return text == m_start + " one"; }))
        << "B holds " << ::testing::PrintToString(m_b->NoteTexts());

    // Both edit the note before the replicas meet.
    m_a->TypeAtEndOfNote(" alpha");
    m_b->TypeAtEndOfNote(" beta");
    PublishOnA(2);
    // B keeps its own database; A's is kept as a backup.
    m_b->SyncNow();
    m_b->AnswerSyncChoice(0);
    // Settled once B has published the merged versions.
    ASSERT_TRUE(m_b->WaitForOwnRevision(1)) << "B does not publish";
    EXPECT_TRUE(
        m_b->WaitForNoteText([this](const std::string& text) { return text == m_start + " one beta"; }))
        << "B holds " << ::testing::PrintToString(m_b->NoteTexts());
    EXPECT_TRUE(WithinAMinute([this] { return Contains(m_b->BackupTexts(), m_start + " one alpha"); }))
        << "B's backups hold " << ::testing::PrintToString(m_b->BackupTexts());

    // B's choice reaches A, which had nothing new since.
    std::string why;
    ASSERT_TRUE(m_pair->WaitUntilArrived(1, 0, m_b->RelativePath(*m_b->OwnReplica()), why)) << why;
    m_a->SyncNow();
    EXPECT_TRUE(
        m_a->WaitForNoteText([this](const std::string& text) { return text == m_start + " one beta"; }))
        << "A holds " << ::testing::PrintToString(m_a->NoteTexts());
    m_a->Stop();
    m_b->Stop();
    const std::vector<std::string> everything = [&]
    {
        std::vector<std::string> all = m_a->NoteTexts();
        for (const auto& texts : {m_b->NoteTexts(), m_a->BackupTexts(), m_b->BackupTexts()})
            all.insert(all.end(), texts.begin(), texts.end());
        return all;
    }();
    EXPECT_TRUE(Contains(everything, m_start + " one alpha"));
    EXPECT_TRUE(Contains(everything, m_start + " one beta"));
}

TEST_F(SyncthingPairTest, ACopiedComputerIsReportedAndLosesNothing)
{
    QM_RUN_IN_PRIVATE_NETWORK();
    StartPair();
    ASSERT_FALSE(HasFatalFailure());
    m_a->Start();
    ASSERT_FALSE(HasFatalFailure());
    m_a->TypeAtEndOfNote(" one");
    PublishOnA(1);
    m_a->Stop();
    // B is a copy of A's disk: same host name, same device id, same sender.
    m_b->Prepare(m_database, "A");
    CloneAOntoB();
    ASSERT_FALSE(HasFatalFailure());
    const std::optional<ReplicaInfo> shared = m_a->OwnReplica();
    ASSERT_TRUE(shared);
    const wxString replicaName = wxFileName(shared->path).GetFullName();
    const std::optional<ReplicaInfo> cloned = m_b->OwnReplica();
    ASSERT_TRUE(cloned);
    ASSERT_EQ(cloned->device, shared->device);
    m_a->Start();
    m_b->Start();
    ASSERT_FALSE(HasFatalFailure());

    // Both publish under the one name while the folder cannot carry it.
    ASSERT_TRUE(m_pair->Pause());
    m_a->TypeAtEndOfNote(" alpha");
    m_a->SyncNow();
    ASSERT_TRUE(m_a->WaitForOwnRevision(2)) << "A does not publish";
    m_b->TypeAtEndOfNote(" beta");
    m_b->SyncNow();
    ASSERT_TRUE(m_b->WaitForOwnRevision(2)) << "B does not publish";
    ASSERT_TRUE(m_pair->Resume()) << m_pair->Log(0) << m_pair->Log(1);
    ASSERT_TRUE(WaitForConflictCopies(replicaName)) << Listing() << m_pair->Log(0) << m_pair->Log(1);

    // Each computer is told that another one writes under its name, and keeps both sides.
    for (Computer* computer : {m_a.get(), m_b.get()})
    {
        SCOPED_TRACE(computer->Name());
        computer->SyncNow();
        const std::string message = computer->ReadAndCloseMessage();
        EXPECT_NE(message.find("Another computer writes to the synchronization folder under the same name"),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find("\"Instance name\""), std::string::npos) << message;
    }
    m_a->Stop();
    m_b->Stop();
    for (const Computer* computer : {m_a.get(), m_b.get()})
    {
        SCOPED_TRACE(computer->Name());
        std::vector<std::string> kept = computer->NoteTexts();
        const std::vector<std::string> backups = computer->BackupTexts();
        kept.insert(kept.end(), backups.begin(), backups.end());
        EXPECT_TRUE(Contains(kept, m_start + " one alpha")) << ::testing::PrintToString(kept);
        EXPECT_TRUE(Contains(kept, m_start + " one beta")) << ::testing::PrintToString(kept);
    }
}
