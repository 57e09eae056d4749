/*
 * Tests how a second start of the program finds the instance that already holds a database, hands
 * its request over and ends. The first instance is a SingleInstance object in the test process;
 * further starts are real processes of a probe program, whose exit status tells what became of
 * them. Both sides meet through a lock and a Unix socket, found by way of the temporary folder
 * that the fixture puts into XDG_RUNTIME_DIR. The instance answers from the test's own main loop,
 * so a test that waits for a probe or a client must keep that loop running.
 */
#include "PrivateXServer.h"
#include "app/DatabaseLockName.h"
#include "common/FileIdentity.h"
#include "platform/PeerCredentials.h"
#include "platform/UnixSocketClient.h"
#include "support/TestSupport.h"
#include "ui/platform/SingleInstance.h"
#include "ui/platform/UnixSocketServer.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/timer.h>

extern char** environ;

namespace
{
// Starts the probe program (a second start) and runs the main loop until it ends.
class Probe
{
public:
    // The child gets the environment as it is at this moment, so XDG_RUNTIME_DIR has to be set
    // before a Probe is made and may change afterwards. The strings behind argv need to live only
    // until posix_spawn returns.
    Probe(const wxString& dataFolder, const wxString& database, bool hold = false, const char* cwd = nullptr)
    {
        const std::string data = ToFsPath(dataFolder), db = ToFsPath(database);
        std::vector<char*> argv = {const_cast<char*>(QM_INSTANCE_PROBE), const_cast<char*>(data.c_str()),
                                   const_cast<char*>(db.c_str())};
        if (hold)
            argv.push_back(const_cast<char*>("hold"));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (cwd)
            posix_spawn_file_actions_addchdir_np(&actions, cwd);
        // A failed start leaves -1, which Poll takes as finished and Wait reports as -2.
        if (posix_spawn(&m_pid, QM_INSTANCE_PROBE, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Probe()
    {
        // A child that was already waited for is left alone, since its pid may belong to another
        // process by now.
        if (m_pid > 0 && !m_done)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // WNOHANG keeps this from blocking, because the child may be waiting for an answer from this
    // very thread. An end by a signal gives the status -1.
    bool Poll()
    {
        if (m_done || m_pid <= 0)
            return true;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid)
        {
            m_done = true;
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return m_done;
    }
    // The exit status: 0 handed over, 1 ran on its own, 3 no answer.
    int Wait()
    {
        PumpUntil([this] { return Poll(); });
        return m_done ? m_status : -2;
    }
    void Kill()
    {
        kill(m_pid, SIGKILL);
        Wait();
    }

private:
    pid_t m_pid = -1;
    bool m_done = false;
    int m_status = -1;
};

class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wxTheApp->SetAppName("Quillmark");
        chmod(ToFsPath(m_runtime.Path()).c_str(), 0700);
        // The old value is copied, as setenv may invalidate the pointer from getenv; the flag
        // tells an unset variable from an empty one.
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        m_hadRuntime = old != nullptr;
        if (old)
            m_oldRuntime = old;
        setenv("XDG_RUNTIME_DIR", ToFsPath(m_runtime.Path()).c_str(), 1);
        m_db = m_data.File("notes.db");
        m_instance = std::make_unique<SingleInstance>(m_data.Path());
        // The result decides the reply to the client: true gives OK, false gives UNSUPPORTED. The
        // request is recorded in both cases.
        m_instance->SetRequestHandler(
            [this](HandOverRequest request)
            {
                m_requests.push_back(request);
                return request == HandOverRequest::Show;
            });
    }
    void TearDown() override
    {
        // Ends the instance while the variable still names the folder it was working in.
        m_instance.reset();
        if (m_hadRuntime)
            setenv("XDG_RUNTIME_DIR", m_oldRuntime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

    // A request from a client thread while the main loop runs here.
    bool Request(const std::string& line, std::string& reply)
    {
        // The client blocks until its reply comes, so on this thread it would stop the loop that
        // serves it. Only done is read while the client runs, hence the atomic; ok and reply are
        // read after join.
        std::atomic<bool> done = false;
        bool ok = false;
        const std::string path = ToFsPath(m_instance->GetSocketPath(m_db));
        std::thread client(
            [&]
            {
                ok = UnixSocketClient::Request(path, line, reply, 3000, 64);
                done = true;
            });
        PumpUntil([&] { return done.load(); });
        client.join();
        return ok;
    }

    TestSupport::TempDir m_data;
    TestSupport::TempDir m_runtime;
    wxString m_db;
    std::unique_ptr<SingleInstance> m_instance;
    std::vector<HandOverRequest> m_requests;
    bool m_hadRuntime = false;
    std::string m_oldRuntime;
};
} // namespace

TEST_F(SingleInstanceTest, SecondStartForTheSameDatabaseHandsOverAndEnds)
{
    ASSERT_TRUE(m_instance->CheckSingleInstance(m_db));
    EXPECT_TRUE(m_instance->HoldsLock());
    ASSERT_NE(m_instance->GetServer(), nullptr);

    struct stat st;
    ASSERT_EQ(stat(ToFsPath(m_instance->GetSocketPath(m_db)).c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(Probe(m_data.Path(), m_db).Wait(), 0);
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0], HandOverRequest::Show);

    // Another spelling of the same file, relative to the probe's folder.
    wxFileName::Mkdir(m_data.File("sub"));
    // The folder sub was made first so that the file system can resolve sub/.. in this path.
    EXPECT_EQ(Probe(m_data.Path(), "./sub/../notes.db", false, ToFsPath(m_data.Path()).c_str()).Wait(), 0);
    EXPECT_EQ(m_requests.size(), 2u);

    // Other files run on their own, also one that differs only in letter case.
    EXPECT_EQ(Probe(m_data.Path(), m_data.File("other.db")).Wait(), 1);
    EXPECT_EQ(Probe(m_data.Path(), m_data.File("Notes.db")).Wait(), 1);
    EXPECT_EQ(m_requests.size(), 2u);
}

TEST_F(SingleInstanceTest, SecondStartWhileAModalDialogIsOpenGetsNoAnswer)
{
    ASSERT_TRUE(m_instance->CheckSingleInstance(m_db));
    wxDialog dialog(nullptr, wxID_ANY, "modal");
    int status = -2;
    // Queued before ShowModal, so it runs inside the dialog's own loop. The probe's wait keeps
    // events running there, yet its request must stay unanswered.
    dialog.CallAfter(
        [&]
        {
            Probe probe(m_data.Path(), m_db);
            status = probe.Wait();
            dialog.EndModal(wxID_OK);
        });
    dialog.ShowModal();
    EXPECT_EQ(status, 3);
    EXPECT_TRUE(m_requests.empty());
    // Closed again, the next start is handed over.
    EXPECT_EQ(Probe(m_data.Path(), m_db).Wait(), 0);
}

TEST_F(SingleInstanceTest, LockAndSocketOfAKilledInstanceAreTakenOver)
{
    Probe holder(m_data.Path(), m_db, true);
    const std::string socket = ToFsPath(m_instance->GetSocketPath(m_db));
    // Waits until the holder is set up; a probe started earlier could get the database first.
    ASSERT_TRUE(PumpUntil([&] { return wxFileName::Exists(socket); }));
    EXPECT_EQ(Probe(m_data.Path(), m_db).Wait(), 3); // it holds the lock but never answers
    holder.Kill();
    // SIGKILL gives the holder no chance to remove the file, so an existing socket alone must not
    // count as a running instance.
    ASSERT_TRUE(wxFileName::Exists(socket)); // left behind

    ASSERT_TRUE(m_instance->CheckSingleInstance(m_db));
    EXPECT_EQ(Probe(m_data.Path(), m_db).Wait(), 0);
    EXPECT_EQ(m_requests.size(), 1u);
}

TEST_F(SingleInstanceTest, SwitchingDatabasesMovesTheLockAndTheService)
{
    ASSERT_TRUE(m_instance->CheckSingleInstance(m_db));
    const wxString other = m_data.File("other.db");
    // The new lock is taken while the old one is still held; UseDatabaseLock then takes it over.
    // Afterwards the old file gives 1, as nobody holds it any more, and the new one gives 0.
    auto lock = m_instance->TryLockDatabase(other);
    ASSERT_NE(lock, nullptr);
    m_instance->UseDatabaseLock(other, std::move(lock));
    EXPECT_EQ(Probe(m_data.Path(), m_db).Wait(), 1);
    EXPECT_EQ(Probe(m_data.Path(), other).Wait(), 0);
    EXPECT_EQ(m_requests.size(), 1u);
}

TEST_F(SingleInstanceTest, AnInstanceWithAnotherRuntimeFolderDoesNotGetTheDatabase)
{
    // Another login session, or another computer on a shared folder: its
    // runtime folder has neither our lock nor our socket.
    TestSupport::TempDir otherRuntime;
    chmod(ToFsPath(otherRuntime.Path()).c_str(), 0700);
    const auto probeIn = [&](const wxString& runtime, const wxString& database, bool hold = false)
    {
        // Set just for the spawn and put back at once, as m_instance in this process works with
        // the fixture's folder.
        setenv("XDG_RUNTIME_DIR", ToFsPath(runtime).c_str(), 1);
        auto probe = std::make_unique<Probe>(m_data.Path(), database, hold);
        setenv("XDG_RUNTIME_DIR", ToFsPath(m_runtime.Path()).c_str(), 1);
        return probe;
    };
    ASSERT_TRUE(m_instance->CheckSingleInstance(m_db));
    // The status 4 stands for a database held by an instance that the probe cannot reach. The next
    // line shows that another file in the same data folder stays free.
    EXPECT_EQ(probeIn(otherRuntime.Path(), m_db)->Wait(), 4);
    EXPECT_EQ(probeIn(otherRuntime.Path(), m_data.File("other.db"))->Wait(), 1);
    EXPECT_TRUE(m_requests.empty());

    // The other way round: while it holds the database, this instance cannot
    // switch to it, and gets it once that instance ended.
    const wxString second = m_data.File("second.db");
    auto holder = probeIn(otherRuntime.Path(), second, true);
    bool held = false;
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            bool elsewhere = false;
            // Until the holder has the database this call can succeed; the lock is then a
            // temporary that goes at the end of the statement and leaves the file free for the
            // holder. The flag elsewhere tells this case from other reasons for a null result.
            held = !m_instance->TryLockDatabase(second, &elsewhere) && elsewhere;
            return held;
        },
        60000));
    holder->Kill();
    auto lock = m_instance->TryLockDatabase(second);
    ASSERT_NE(lock, nullptr);
    EXPECT_NE(lock->database, nullptr);
}

TEST_F(SingleInstanceTest, ServerRefusesOtherUsersAndAnythingButTheProtocol)
{
    ASSERT_TRUE(m_instance->CheckSingleInstance(m_db));
    UnixSocketServer* server = m_instance->GetServer();
    ASSERT_NE(server, nullptr);
    std::string reply;

    // Plays a peer with a different user id, then one whose id cannot be read. Either way the
    // request must fail before it reaches the handler.
    server->SetPeerUidSource(
        [](int, uid_t& uid)
        {
            uid = geteuid() + 1;
            return true;
        });
    EXPECT_FALSE(Request(HandOverProtocol::FormatRequest(HandOverRequest::Show), reply));
    server->SetPeerUidSource([](int, uid_t&) { return false; }); // credentials unknown
    EXPECT_FALSE(Request(HandOverProtocol::FormatRequest(HandOverRequest::Show), reply));
    EXPECT_TRUE(m_requests.empty());
    server->SetPeerUidSource(PeerCredentials::GetPeerUid);

    for (const char* line :
         {"GET / HTTP/1.0", "", "QUILLMARK/1 show", "QUILLMARK/2 SHOW", "QUILLMARK/1 SHOW "})
    {
        // The match is exact: letter case, version and a trailing space all count. A wrong line
        // still gets a reply, so Request returns true and only the text tells the refusal.
        EXPECT_TRUE(Request(line, reply)) << line;
        EXPECT_EQ(reply, "ERROR") << line;
    }
    EXPECT_FALSE(Request(std::string(500, 'x'), reply)); // overlong: dropped
    EXPECT_TRUE(m_requests.empty());

    // A silent connection does not hold up the others and is dropped later.
    const int idle = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::string path = ToFsPath(m_instance->GetSocketPath(m_db));
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    ASSERT_EQ(connect(idle, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    EXPECT_TRUE(Request(HandOverProtocol::FormatRequest(HandOverRequest::Show), reply));
    EXPECT_EQ(reply, "OK");
    EXPECT_TRUE(Request(HandOverProtocol::FormatRequest(HandOverRequest::ExitWithoutAsking), reply));
    EXPECT_EQ(reply, "UNSUPPORTED");
    EXPECT_EQ(m_requests.size(), 2u);
    // The test's end of idle is still open here, so the count can reach 0 only if the server
    // closes that connection itself.
    EXPECT_TRUE(PumpUntil([&] { return server->OpenConnections() == 0; }));
    close(idle);
}
