// The portable update end to end, as a user and a publisher meet it: the
// publisher makes a key and the release with scripts/release; a portable copy
// of the previous version (a real program on a private X server) checks a
// local HTTPS server, downloads the portable package, verifies it, hands over
// to its update helper and is replaced by the release, which starts with the
// user's notes and settings. A bad signature on the same road is refused and
// leaves the old program running.
#include "PrivateXServer.h"
#include "app/AppStartup.h"
#include "app/DatabaseLockName.h"
#include "app/HandOverProtocol.h"
#include "platform/UnixSocketClient.h"
#include "store/MyDataProvider.h"
#include "support/TestSupport.h"
#include "unit/UpdateTestServer.h"
#include "update/PackageVerifier.h"

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <wx/base64.h>
#include <wx/fileconf.h>
#include <wx/filename.h>

namespace
{
using Clock = std::chrono::steady_clock;
using TestSupport::TempDir;

// Runs a program and returns its output. The exit status is dropped unless the caller passes rc.
std::string Command(const std::vector<std::string>& argv, int* rc = nullptr)
{
    std::string out;
    const int status = TestSupport::RunCommand(argv, &out);
    if (rc)
        *rc = status;
    return out;
}

// Files in folder whose names start with prefix.
std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix)
{
    // A missing folder gives an empty list, the same as a folder without matches. The names come
    // in directory order, which is not sorted.
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name).rfind(prefix, 0) == 0)
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

// Gives -1 for a file that cannot be examined, a value that never equals a real size.
off_t FileSize(const std::string& path)
{
    struct stat st
    {
    };
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Holds a private X server and a temporary folder with the home, runtime and program folders. The
// helpers drive the program from outside, through processes, windows and key presses.
class PortableUpdateEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_x.IsOk()) << "no private X server";
        for (const char* sub : {"home", "runtime", "app"})
            ASSERT_TRUE(wxFileName::Mkdir(Path(sub), 0700));
    }

    wxString Path(const std::string& sub) const { return m_root.Path() + "/" + wxString::FromUTF8(sub); }
    std::string FsPath(const std::string& sub) const { return Path(sub).utf8_string(); }

    pid_t Start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env)
    {
        const pid_t pid = TestSupport::StartProgram(args, env);
        return pid;
    }

    // The exit status of a child, or -1 while it still runs after timeoutMs.
    static int Wait(pid_t& pid, int timeoutMs)
    {
        // The child is polled at least once before the time is checked, so a timeout of 0 serves
        // as a quick "has it ended?" test.
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (pid > 0)
        {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
            {
                // The process id is void once the child is reaped. Clearing the caller's variable
                // keeps later code from waiting for or killing an unrelated process, and means
                // only the call that reaps the child returns its status.
                pid = -1;
                // Death by a signal is reported the shell's way, as 128 plus the signal number:
                // SIGKILL (9) gives 137.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (Clock::now() > end)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    std::vector<std::string> Windows(const std::string& name)
    {
        // The display is set for this one command through env, so the test's own environment stays
        // unchanged. xdotool matches the name as a pattern; neither of the two titles used here
        // matches the other's window.
        const std::string out = Command({"env", "DISPLAY=" + std::string(m_x.Name()), "xdotool", "search",
                                         "--onlyvisible", "--name", name});
        return TestSupport::WindowIdLines(out);
    }

    // The id of a visible window of that name, empty when none came in time.
    std::string WaitForWindow(const std::string& name, int timeoutMs)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        // The first search comes before the time check, so a window already open is found even
        // with a timeout of 0.
        std::vector<std::string> ids = Windows(name);
        while (ids.empty() && Clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ids = Windows(name);
        }
        return ids.empty() ? std::string() : ids.front();
    }

    void Keys(const std::string& window, std::initializer_list<const char*> keys)
    {
        // Builds one chained xdotool call, for example: env DISPLAY=... xdotool windowfocus --sync
        // ID key --delay 150 alt+h u. The key step names no window and goes to whichever has the
        // focus, so the focus change must be complete first; --sync waits for that.
        std::vector<std::string> argv;
        for (const char* part : {"env", "xdotool", "windowfocus", "--sync"})
            argv.emplace_back(part);
        // The display goes in at position 1, because env takes its assignments before the
        // program's name.
        argv.insert(argv.begin() + 1, "DISPLAY=" + std::string(m_x.Name()));
        argv.push_back(window);
        for (const char* part : {"key", "--delay", "150"})
            argv.emplace_back(part);
        for (const char* key : keys)
            argv.emplace_back(key);
        Command(argv);
    }

    // Help > Check for updates in the main window; the update dialog's id.
    std::string OpenUpdateDialog()
    {
        std::string dialog;
        // Up to five tries of about three seconds each for the dialog. A main window that does not
        // appear within a minute ends it at once with an empty id.
        for (int attempt = 0; attempt < 5 && dialog.empty(); ++attempt)
        {
            const std::string mainWindow = WaitForWindow(kMainTitle, 60000);
            if (mainWindow.empty())
                return std::string();
            Keys(mainWindow, {"alt+h", "u"});
            // A retry, not a bound: the keys may reach a window still starting up.
            dialog = WaitForWindow(kUpdatesTitle, 3000);
        }
        return dialog;
    }

    static constexpr const char* kMainTitle = "Quillmark: a place for your quick notes";
    static constexpr const char* kUpdatesTitle = "Quillmark updates";
    PrivateXServer m_x;
    TempDir m_root;
};
} // namespace

TEST_F(PortableUpdateEndToEndTest, PortableCopyIsReplacedByTheReleaseAndKeepsTheUsersFiles)
{
    // The publisher: a key of its own and the release of this build.
    int rc = 0;
    const std::string keyFile = FsPath("publisher.pem");
    const std::string keyOut = Command({QM_RELEASE_SCRIPT, "--new-key", keyFile}, &rc);
    ASSERT_EQ(rc, 0) << keyOut;
    const size_t keyAt = keyOut.find("/updates/PublicKey=");
    ASSERT_NE(keyAt, std::string::npos) << keyOut;
    // The key runs from behind the 19 characters of "/updates/PublicKey=" to the end of that line,
    // so the 19 must change along with the searched text.
    const std::string publicKey = keyOut.substr(keyAt + 19, keyOut.find('\n', keyAt) - keyAt - 19);
    const std::string releaseDir = FsPath("release");
    // The base URL uses the test server's host and the /download path, the same path under which
    // the files are served below.
    const std::string releaseOut =
        Command({QM_RELEASE_SCRIPT, keyFile, "--build-dir", QM_BUILD_DIR, "--no-build", "--out", releaseDir,
                 "--base-url", std::string("https://") + UpdateTest::kHost + "/download", "--skip-key-check"},
                &rc);
    ASSERT_EQ(rc, 0) << releaseOut;
    const std::string version = kQuillmarkVersion;
    const std::string zipName = "quillmark-" + version + "-portable.zip";
    const std::string debName = "quillmark_" + version + "_amd64.deb";
    const std::string zip = TestSupport::ReadBinary(wxString::FromUTF8(releaseDir + "/" + zipName));
    const std::string zipSig =
        TestSupport::ReadBinary(wxString::FromUTF8(releaseDir + "/" + zipName + ".sig"));
    const std::string metadata =
        TestSupport::ReadBinary(wxString::FromUTF8(releaseDir + "/quillmark-update.json"));
    ASSERT_FALSE(zip.empty());
    // The false signature served first is 64 bytes long as well, so it differs from the real one
    // in content, not in length.
    ASSERT_EQ(zipSig.size(), 64u);
    ASSERT_FALSE(metadata.empty());
    const std::string releasedProgram = FsPath("released-program");
    // The released program is unpacked on its own as the reference for the final comparison. The
    // shell creates the target file even if unzip fails, so the size check after it is what
    // catches a failed unpacking.
    Command({"sh", "-c",
             "unzip -p '" + releaseDir + "/" + zipName + "' 'quillmark-" + version +
                 "-portable/quillmark-portable' > '" + releasedProgram + "'"});
    ASSERT_GT(FileSize(releasedProgram), 1024);
    // The system install: the Debian package, signed by the same key, with the desktop files.
    const wxMemoryBuffer rawKey = wxBase64Decode(wxString::FromUTF8(publicKey));
    // The settings hold the key as base64 text, while the signature check takes the decoded bytes.
    const std::string key(static_cast<const char*>(rawKey.GetData()), rawKey.GetDataLen());
    const std::string deb = releaseDir + "/" + debName;
    EXPECT_TRUE(AppUpdate::VerifyDetachedSignature(
        deb, TestSupport::ReadBinary(wxString::FromUTF8(deb + ".sig")), key));
    EXPECT_TRUE(AppUpdate::VerifyDetachedSignature(releaseDir + "/" + zipName, zipSig, key));
    const std::string contents = Command({"dpkg-deb", "--contents", deb});
    for (const char* path :
         {"./usr/bin/quillmark", "./usr/share/applications/org.quillmark.Quillmark.desktop",
          "./usr/share/metainfo/org.quillmark.Quillmark.metainfo.xml",
          "./usr/share/icons/hicolor/scalable/apps/org.quillmark.Quillmark.svg",
          "./usr/share/doc/quillmark/copyright"})
        EXPECT_NE(contents.find(path), std::string::npos) << path << " is not in the Debian package";

    // The user's portable copy of the previous version, with notes and settings.
    const std::string app = FsPath("app");
    // The copy has the same file name as the program inside the package, so the update has to
    // replace it in place.
    const std::string program = app + "/quillmark-portable";
    Command({"cp", QM_PREVIOUS_PROGRAM, program}, &rc);
    ASSERT_EQ(rc, 0);
    int noteId = 0;
    {
        // The provider lives only in this block, so the test is finished with the database before
        // the program opens it.
        MyDataProvider store;
        ASSERT_EQ(store.OpenDatabase(Path("app/notes2.db"), wxEmptyString, true, false), OpenConnectionOk);
        noteId = store.AddNote(0, -1, "kept note", "the user's own words", 0);
        ASSERT_GT(noteId, 0);
    }
    // Start data for the usage query that the previous version sends. The expected query below is
    // built with 5 where these settings say Runs=4, since the start made by this test counts too.
    const long firstRun = static_cast<long>(time(nullptr)) - 60;
    ASSERT_TRUE(TestSupport::WriteBinary(
        Path("app/quillmark3.cfg"),
        "[Options]\nConfigOK=1\nHotKey=0\nHotKeyVK=0\nMinimizeOnRun=0\nSearchString=kept\n"
        "[Stat]\nRuns=4\nFirstRun=" +
            std::to_string(firstRun) + "\n[updates]\nWhatsNewVersion=" + version +
            "\nHost=" + UpdateTest::kHost + "\nPublicKey=" + publicKey + "\n"));

    // The update server, serving the release as scripts/release wrote it.
    UpdateTest::HttpsServer server;
    ASSERT_TRUE(server.IsRunning()) << "openssl s_server did not start";
    const std::string query = BuildUsageQuery(QM_PREVIOUS_VERSION, 1, 5).utf8_string();
    // The metadata is registered under its path together with the full query, so a change to the
    // run data in the settings must be matched in the query above.
    server.Serve("/download/quillmark-update.json?" + query, metadata);
    server.Serve("/download/" + debName,
                 TestSupport::ReadBinary(wxString::FromUTF8(releaseDir + "/" + debName)));
    server.Serve("/download/" + zipName, zip);
    server.Serve("/download/" + zipName + ".sig", std::string(64, 'x')); // not the publisher's
    const AppUpdate::UpdateServerSettings settings = server.Settings();
    // Home and runtime folders point into the temporary folder, which keeps the run away from the
    // real user's files and from an instance that user may have open.
    const std::map<std::string, std::string> env = {
        {"HOME", FsPath("home")},
        {"XDG_RUNTIME_DIR", FsPath("runtime")},
        {"DISPLAY", m_x.Name()},
        {"NO_AT_BRIDGE", "1"},
        {"QM_TEST_UPDATE_CA_FILE", settings.extraCaFile},
        {"QM_TEST_UPDATE_CONNECT_TO", settings.connectTo},
    };
    pid_t previous = Start({program}, env);
    // Borrows the address of previous and allocates nothing; the deleter kills and reaps the
    // program when a failed ASSERT leaves the test early. It reads the id at that moment, so a
    // program already reaped by Wait, its id now -1, is left alone.
    const std::unique_ptr<pid_t, void (*)(pid_t*)> endPrevious(&previous,
                                                               [](pid_t* pid)
                                                               {
                                                                   if (*pid > 0)
                                                                   {
                                                                       kill(*pid, SIGKILL);
                                                                       waitpid(*pid, nullptr, 0);
                                                                   }
                                                               });
    ASSERT_FALSE(WaitForWindow(kMainTitle, 60000).empty()) << "the previous version shows no window";

    // A package whose signature is not the publisher's is refused in the dialog.
    std::string dialog = OpenUpdateDialog();
    ASSERT_FALSE(dialog.empty()) << "Help > Check for updates opened no dialog";
    const std::string updates = app + "/Updates";
    // The download's full name is not known here, only its prefix. A file exactly as large as the
    // package means the download is complete.
    const auto fetched = [&]
    {
        for (const std::string& name : FilesStartingWith(updates, "qmu"))
            if (FileSize(updates + "/" + name) == static_cast<off_t>(zip.size()))
                return true;
        return false;
    };
    const auto until = Clock::now() + std::chrono::seconds(60);
    // The key is pressed again every 300 ms until the package has arrived, a minute has passed or
    // the program has ended.
    while (!fetched() && Clock::now() < until && Wait(previous, 0) == -1)
    {
        Keys(dialog, {"alt+u"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ASSERT_TRUE(fetched()) << "the package was not downloaded";
    // The full size shows only that the download ended. The pause gives the signature check time
    // to act before its effects are examined.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(Wait(previous, 0), -1) << "the previous version ended after a bad signature";
    // The names tell how far the update went: .zip marks a package accepted as verified, .log a
    // helper that ran. Neither may exist after the refusal.
    for (const std::string& name : FilesStartingWith(updates, "qmu"))
    {
        EXPECT_EQ(name.find(".zip"), std::string::npos) << name << ": a refused package was kept as verified";
        EXPECT_EQ(name.find(".log"), std::string::npos) << name << ": the helper ran";
    }
    EXPECT_FALSE(Windows(kUpdatesTitle).empty()) << "the dialog closed after the refusal";
    Keys(dialog, {"Escape"});
    const auto closed = Clock::now() + std::chrono::seconds(60);
    // The dialog must be gone before the folder is examined, as the refused file may stay while it
    // is open.
    while (!Windows(kUpdatesTitle).empty() && Clock::now() < closed)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(FilesStartingWith(updates, "qmu").empty()) << "the refused package was left behind";
    EXPECT_EQ(Wait(previous, 0), -1);

    // The publisher's signature: downloaded, verified, handed over, replaced.
    server.Serve("/download/" + zipName + ".sig", zipSig);
    // The same running program is used again, so this also shows that a refusal does not block a
    // later valid update.
    dialog = OpenUpdateDialog();
    ASSERT_FALSE(dialog.empty()) << "Help > Check for updates opened no dialog the second time";
    const auto handedOver = Clock::now() + std::chrono::seconds(60);
    int previousExit = -1;
    // The exit status is caught inside the condition, because Wait hands it out just once.
    while ((previousExit = Wait(previous, 0)) == -1 && Clock::now() < handedOver)
    {
        // The dialog closes on the way to the handover, and its id is useless from then on, so it
        // is looked up before each key press.
        if (!Windows(kUpdatesTitle).empty())
            Keys(dialog, {"alt+u"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // Only a normal exit with 0 passes: -1 would mean it still runs, 128 or more that a signal
    // ended it.
    ASSERT_EQ(previousExit, 0) << "the previous version did not end for the update";

    // The release runs from the same file name, with the user's files.
    const std::string window = WaitForWindow(kMainTitle, 60000);
    ASSERT_FALSE(window.empty()) << "the updated program shows no window";
    // Byte equality with the program unpacked from the package proves which file is installed; the
    // process check below proves that it is the one running.
    EXPECT_EQ(TestSupport::ReadBinary(wxString::FromUTF8(program)),
              TestSupport::ReadBinary(wxString::FromUTF8(releasedProgram)));
    // The test did not start the updated program, so its process id has to come from its window.
    const std::string pidText =
        Command({"env", "DISPLAY=" + std::string(m_x.Name()), "xdotool", "getwindowpid", window});
    // Text that is not a number becomes 0, which the next check rejects. This matters because kill
    // with 0 would signal the test's own process group.
    const pid_t updated = static_cast<pid_t>(std::atol(pidText.c_str()));
    ASSERT_GT(updated, 0) << pidText;
    char exe[4096] = {};
    // readlink adds no terminating zero, so the string is built from the returned length. Linux
    // appends " (deleted)" to this link once the running file's name is removed, so a process on a
    // replaced file would not compare equal.
    const ssize_t n = readlink(("/proc/" + std::to_string(updated) + "/exe").c_str(), exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(exe, static_cast<size_t>(n)), program) << "not the new program file";
    // with the libraries and licences the release carries
    for (const char* carried : {"app/lib/libwx_baseu-3.2.so.0", "app/licences/libwxbase3.2-1.txt"})
        EXPECT_TRUE(wxFileExists(Path(carried))) << carried;
    {
        // Only the portable copy's own file is read; the global file name is empty.
        wxFileConfig config("Quillmark", "Quillmark", Path("app/quillmark3.cfg"), wxEmptyString,
                            wxCONFIG_USE_LOCAL_FILE);
        EXPECT_EQ(config.Read("/Options/SearchString", wxString()), "kept");
        EXPECT_EQ(config.Read("/updates/PublicKey", wxString()), wxString::FromUTF8(publicKey));
    }

    // The updated program ends on request; its notes are the user's.
    const wxString folder = Path("app") + "/";
    // The socket's path is derived from the runtime folder, the program folder and the database
    // name. The first two must match what the program was started with, or the request finds no
    // one listening.
    const wxString socket = GetInstanceSocketPath(ChooseRuntimeFolder(Path("runtime"), folder),
                                                  NormalizeDatabasePath("notes2.db", folder));
    std::string reply;
    // The reply is parsed only if the request went through, as && stops at the first failure.
    EXPECT_TRUE(UnixSocketClient::Request(socket.utf8_string(),
                                          HandOverProtocol::FormatRequest(HandOverRequest::ExitWithoutAsking),
                                          reply, 5000, HandOverProtocol::kMaxLine) &&
                HandOverProtocol::ParseReply(reply) == HandOverReply::Done);
    const auto gone = Clock::now() + std::chrono::seconds(60);
    // Signal 0 delivers nothing and only tests whether the process exists. waitpid cannot serve
    // here, as it covers only the caller's own children.
    while (kill(updated, 0) == 0 && Clock::now() < gone)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (kill(updated, 0) == 0)
    {
        ADD_FAILURE() << "the updated program did not end";
        // The guard above covers the previous version only, so a released program that will not
        // end is stopped here.
        kill(updated, SIGKILL);
    }
    MyDataProvider store;
    // The database is opened after the program has been asked to end and waited for, so the text
    // read is what it left on disk.
    ASSERT_EQ(store.OpenDatabase(Path("app/notes2.db"), wxEmptyString, false, true), OpenConnectionOk);
    wxString text;
    int pos = 0;
    ASSERT_TRUE(store.LoadNote(noteId, text, pos));
    EXPECT_EQ(text, "the user's own words");
    std::string helperLog;
    // A name must be longer than ".log" itself to count. Without a log the text stays empty and
    // the next check fails.
    for (const std::string& name : FilesStartingWith(updates, "qmu"))
        if (name.size() > 4 && name.substr(name.size() - 4) == ".log")
            helperLog = TestSupport::ReadBinary(wxString::FromUTF8(updates + "/" + name));
    EXPECT_NE(helperLog.find("portable update complete"), std::string::npos) << helperLog;
    // The helper's working folder has a prefix of its own, so the search for "qmu" names would not
    // find it.
    EXPECT_TRUE(FilesStartingWith(updates, "portable-").empty()) << "the transaction folder was left behind";
}
