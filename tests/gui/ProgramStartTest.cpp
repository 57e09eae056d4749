// The real program started as a child process on a private X server, with
// its own HOME and XDG folders.
#include "PrivateXServer.h"
#include "app/AppStartup.h"
#include "app/DatabaseLockName.h"
#include "app/HandOverProtocol.h"
#include "platform/UnixSocketClient.h"
#include "store/MyDataProvider.h"
#include "support/TestSupport.h"
#include "update/PortableUpdate.h"
#include "update/PortableUpdateJournal.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef None // a name of the tests below

namespace
{
using TestSupport::TempDir;

// Keeps the child's global hot key away from anything else on the display.
const char kNoHotKey[] = "[Options]\nConfigOK=1\nHotKey=0\nHotKeyVK=0\n";

// Appended to a configuration: not the first run and this version's news
// seen, so no start-up dialog opens.
std::string NotFirstRun()
{
    // The text opens new sections, so further keys for [Options] must be added before it, not
    // after.
    return std::string("[Stat]\nRuns=1\n[updates]\nWhatsNewVersion=") + kQuillmarkVersion + "\n";
}

// The sizes of the images in a window's _NET_WM_ICON, read off the X server.
std::vector<std::pair<unsigned long, unsigned long>> WindowIconSizes(const char* displayName,
                                                                     const std::string& window)
{
    std::vector<std::pair<unsigned long, unsigned long>> sizes;
    // A connection of its own, because the window lives on the private display and not on the one
    // the test program uses. When it cannot be opened the list stays empty.
    Display* display = XOpenDisplay(displayName);
    if (!display)
        return sizes;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Base 0 lets stoul take a window id in decimal or with 0x. The length limit counts 32-bit
    // units, so 1L << 24 allows 64 MiB, and the whole property comes in one call.
    if (XGetWindowProperty(display, std::stoul(window, nullptr, 0),
                           XInternAtom(display, "_NET_WM_ICON", False), 0, 1L << 24, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32)
    {
        // Xlib hands 32-bit items over as longs: width, height, then width * height pixels.
        const unsigned long* items = reinterpret_cast<const unsigned long*>(data);
        // Each step skips one image: a 16x16 one takes 2 + 256 = 258 items, so the next starts at
        // index 258. The condition makes sure that both size items can be read.
        for (unsigned long i = 0; i + 2 <= count;)
        {
            const unsigned long width = items[i], height = items[i + 1];
            // The subtraction cannot wrap, since the loop condition holds i + 2 <= count. An empty
            // or cut-off image ends the walk, and the sizes found so far are kept.
            if (width == 0 || height == 0 || width * height > count - i - 2)
                break;
            sizes.emplace_back(width, height);
            i += 2 + width * height;
        }
    }
    // Xlib allocates the data even when its type is not the expected one, so it is freed outside
    // the check.
    if (data)
        XFree(data);
    XCloseDisplay(display);
    return sizes;
}

// Owns one child process from its start until it is reaped. A pid of -1 means there is nothing to
// wait for or kill, either because the start failed or because Wait has already collected the
// status.
class Program
{
public:
    explicit Program(pid_t pid) : m_pid(pid) {}
    ~Program()
    {
        if (m_pid > 0)
        {
            // SIGKILL cannot be ignored, so the blocking waitpid after it returns even for a
            // program that hangs. A test that ends early thus leaves no child behind.
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t Pid() const { return m_pid; }
    // The exit status, or -1 when it still runs after timeoutMs.
    int Wait(int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_pid > 0)
        {
            int status = 0;
            // WNOHANG returns 0 while the child runs, so the loop keeps control of the deadline.
            if (waitpid(m_pid, &status, WNOHANG) == m_pid)
            {
                // Once reaped, the number may be given to another process; forgetting it keeps the
                // destructor from killing that one.
                m_pid = -1;
                // A death by signal is reported as shells do: SIGTERM, 15, gives 143, which no
                // test mistakes for a normal end with 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            // Checked after waitpid, so a child that has already ended is noticed even with a
            // timeout of 0.
            if (std::chrono::steady_clock::now() > end)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

private:
    pid_t m_pid;
};

// Gives each test a private X server and an empty set of folders, and hands both to the started
// programs through m_env. The tests keep their Program objects as locals, which are destroyed
// before the fixture's members, so the children are gone before their folders and display are.
class ProgramStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_x.IsOk());
        // Open to the owner only, as the XDG rules demand of the runtime folder, where the
        // program's socket is looked for.
        for (const char* sub : {"home", "data", "config", "runtime"})
            ASSERT_TRUE(wxFileName::Mkdir(m_root.Path() + "/" + sub, 0700));
        m_env["HOME"] = Folder("home");
        m_env["XDG_DATA_HOME"] = Folder("data");
        m_env["XDG_CONFIG_HOME"] = Folder("config");
        m_env["XDG_RUNTIME_DIR"] = Folder("runtime");
        m_env["DISPLAY"] = m_x.Name();
        // Keeps GTK from loading its accessibility bridge, which would look for a bus outside the
        // test.
        m_env["NO_AT_BRIDGE"] = "1";
        // The program beside its German catalogue would choose German on a
        // German system; these tests read its English texts.
        for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            m_env[variable] = "C.UTF-8";
    }

    std::string Folder(const char* sub) const { return (m_root.Path() + "/" + sub).utf8_string(); }
    // Ends with a slash; callers append file names directly.
    wxString DataFolder() const { return wxString::FromUTF8(Folder("data")) + "/Quillmark/"; }

    // The folder must end with a slash, as the file name is appended to it as it stands.
    void PrepareConfig(const wxString& folder, const std::string& content)
    {
        // The full flag creates missing parents and accepts a folder that is already there, such
        // as a temporary one.
        ASSERT_TRUE(wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL));
        ASSERT_TRUE(TestSupport::WriteBinary(folder + "quillmark3.cfg", content));
    }

    std::unique_ptr<Program> Start(const std::vector<std::string>& args,
                                   const std::map<std::string, std::string>& extraEnv = {})
    {
        // Works on a copy, so an extra or replaced variable holds for this start only.
        std::map<std::string, std::string> env = m_env;
        for (const auto& [k, v] : extraEnv)
            env[k] = v;
        const pid_t pid = TestSupport::StartProgram(args, env);
        return std::make_unique<Program>(pid);
    }

    // Window ids of the program's main windows (visible ones only when asked).
    std::vector<std::string> FindWindows(bool onlyVisible,
                                         const std::string& name = "Quillmark: a place for your quick notes")
    {
        // Only the child gets the private display; the test program's own DISPLAY stays as it is.
        // The exit code is not looked at, because a search without a match is an ordinary answer
        // here and gives an empty list.
        std::vector<std::string> argv = {"env", "DISPLAY=" + std::string(m_x.Name()), "xdotool", "search"};
        if (onlyVisible)
            argv.push_back("--onlyvisible");
        argv.insert(argv.end(), {"--name", name});
        std::string out;
        TestSupport::RunCommand(argv, &out);
        return TestSupport::WindowIdLines(out);
    }

    bool WaitForWindows(size_t count, bool onlyVisible, int timeoutMs = 60000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end)
        {
            // Enough windows end the wait, even more than asked for; a test that needs an exact
            // number counts again.
            if (FindWindows(onlyVisible).size() >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Asks the instance serving databasePath to end without a question.
    bool RequestExit(const wxString& databasePath, const wxString& dataFolder)
    {
        // The lock and socket are named after the program.
        const wxString appName = wxTheApp->GetAppName();
        // The lock's name depends on the application name, which in this process is the test
        // program's. It is switched just for this one call and put back at once, since other tests
        // share wxTheApp.
        wxTheApp->SetAppName("Quillmark");
        const wxString lockFile = GetDatabaseLockFileName(databasePath);
        wxTheApp->SetAppName(appName);
        // Built from the same parts as the running program's socket, so databasePath must be the
        // database it has open and dataFolder the folder it uses.
        const wxString socket = ChooseRuntimeFolder(wxString::FromUTF8(Folder("runtime")), dataFolder) + "/" +
                                lockFile + "_server";
        std::string reply;
        // True means that the request was accepted within five seconds, not that the process is
        // gone; callers still wait for its end.
        return UnixSocketClient::Request(socket.utf8_string(),
                                         HandOverProtocol::FormatRequest(HandOverRequest::ExitWithoutAsking),
                                         reply, 5000, HandOverProtocol::kMaxLine) &&
               HandOverProtocol::ParseReply(reply) == HandOverReply::Done;
    }

    static int CountNotes(const wxString& databasePath)
    {
        MyDataProvider store;
        // A database that does not open and a count that fails both give -1, which no expected
        // count equals.
        if (store.OpenDatabase(databasePath, wxEmptyString, false, true) != OpenConnectionOk)
            return -1;
        return static_cast<int>(store.GetNoteCount().value_or(-1));
    }

    // What an update helper killed in the middle of its swap leaves: license.txt swapped in, and
    // the program either still staged or already in place (then the file there is the staged one).
    static std::string PlantInterruptedSwap(const wxString& folder, const std::string& programName,
                                            bool programSwapped)
    {
        // The folder may end with a slash; a doubled slash in a path counts as one.
        const std::string app = folder.utf8_string();
        const std::string root = app + "/Updates/portable-00112233445566778899aabbccddeeff";
        // Parents come first, as mkdir creates one level at a time.
        for (const std::string& sub : {app + "/Updates", root, root + "/stage", root + "/backup"})
            EXPECT_EQ(mkdir(sub.c_str(), 0700), 0) << sub;
        // Identifies a file by device, inode and size, not by its path. A rename within the file
        // system changes none of them, so an entry still fits its file after the swap has moved
        // it.
        const auto identity = [](const std::string& path, const std::string& relative, bool isProgram)
        {
            struct stat st
            {
            };
            EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
            return AppUpdate::JournalItem{relative, isProgram, uint64_t(st.st_dev), uint64_t(st.st_ino),
                                          uint64_t(st.st_size)};
        };
        EXPECT_TRUE(TestSupport::WriteBinary(app + "/license.txt", "old licence"));
        EXPECT_TRUE(TestSupport::WriteBinary(root + "/stage/license.txt", "new licence"));
        AppUpdate::PortableJournal journal;
        journal.state = AppUpdate::JournalState::Swapping;
        // Taken while the new licence is still staged; the renames below carry the same inode into
        // the program folder.
        journal.items.push_back(identity(root + "/stage/license.txt", "license.txt", false));
        // The old file moves to the backup before the new one takes its name; the other way round,
        // rename would overwrite it and nothing would be left to roll back to.
        EXPECT_EQ(rename((app + "/license.txt").c_str(), (root + "/backup/license.txt").c_str()), 0);
        EXPECT_EQ(rename((root + "/stage/license.txt").c_str(), (app + "/license.txt").c_str()), 0);
        if (programSwapped)
        {
            // The copy already in the folder plays the new program, so its identity is recorded
            // where it stands. The backup is only text, as finishing the swap does not run it.
            EXPECT_TRUE(TestSupport::WriteBinary(root + "/backup/" + programName, "the old program"));
            journal.items.push_back(identity(app + "/" + programName, programName, true));
        }
        else
        {
            // Here the copy in the folder plays the old program and the staged one is mere text.
            // Rolling back must keep the copy, or the program could not run on.
            EXPECT_TRUE(TestSupport::WriteBinary(root + "/stage/" + programName, "the new program"));
            journal.items.push_back(identity(root + "/stage/" + programName, programName, true));
        }
        EXPECT_TRUE(AppUpdate::WritePortableJournal(root, journal));
        // The caller checks that this folder is gone after the repair.
        return root;
    }

    // Declared first and so destroyed last, after the folders.
    PrivateXServer m_x;
    TempDir m_root;
    std::map<std::string, std::string> m_env;
};

// Follows one data folder from the first start to the end of the session. The steps build on each
// other: the second and third start need the first program still running.
TEST_F(ProgramStartTest, FirstStartCreatesItsFilesAndASecondStartHandsOver)
{
    auto first = Start({QM_PROGRAM});
    ASSERT_TRUE(WaitForWindows(1, true)) << "the main window is not shown";
    // The first start opens the Quick Start; Esc skips it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (FindWindows(true, "Quillmark Quick Start").empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<std::string> wizard = FindWindows(true, "Quillmark Quick Start");
    ASSERT_EQ(wizard.size(), 1u) << "the first start shows no Quick Start";
    // The private server has no window manager to hand out the focus, and xdotool sends the key to
    // the focused window. So the focus is set first, and --sync waits until it has arrived.
    TestSupport::RunCommand({"env", "DISPLAY=" + std::string(m_x.Name()), "xdotool", "windowfocus", "--sync",
                             wizard[0], "key", "Escape"});
    const auto closed = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!FindWindows(true, "Quillmark Quick Start").empty() && std::chrono::steady_clock::now() < closed)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(FindWindows(true, "Quillmark Quick Start").empty()) << "Esc did not skip the Quick Start";
    const wxString data = DataFolder();
    EXPECT_TRUE(wxFileExists(data + "quillmark3.cfg"));
    EXPECT_TRUE(wxFileExists(data + "quillmark3.cfg.bak"));
    struct stat st;
    ASSERT_EQ(stat((data + "quillmark3.cfg").fn_str(), &st), 0);
    // Only the permission bits are compared; the configuration is readable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(CountNotes(data + "notes2.db"), 1);
    // Shells match the window to its desktop entry by class.
    const std::string entry =
        TestSupport::ReadBinary(QM_SOURCE_DIR "/resources/linux/org.quillmark.Quillmark.desktop");
    EXPECT_NE(entry.find("\nStartupWMClass=org.quillmark.Quillmark\n"), std::string::npos);
    std::string wmClass;
    TestSupport::RunCommand(
        {"env", "DISPLAY=" + std::string(m_x.Name()), "xprop", "-id", FindWindows(true)[0], "WM_CLASS"},
        &wmClass);
    EXPECT_NE(wmClass.find("= \"org.quillmark.Quillmark\", \"org.quillmark.Quillmark\""), std::string::npos)
        << wmClass;
    // Task bars and switchers take the window's icon at the sizes of the icon theme.
    const auto iconSizes = WindowIconSizes(m_x.Name(), FindWindows(true)[0]);
    // The loop variable is unsigned long so that the pair has the same type as the entries in the
    // list.
    for (const unsigned long size : {16, 24, 32, 48, 64, 128, 256})
        EXPECT_NE(std::find(iconSizes.begin(), iconSizes.end(), std::make_pair(size, size)), iconSizes.end())
            << "no " << size << "x" << size << " image in _NET_WM_ICON (" << iconSizes.size() << " images)";
    // The default Insert menu, copied from beside the program.
    EXPECT_EQ(TestSupport::ReadBinary(data + "insert.cfg"), TestSupport::ReadBinary(QM_DEFAULT_INSERT_CFG));
    // Two missing or empty files would also compare equal, so the menu must have at least one
    // entry.
    EXPECT_NE(TestSupport::ReadBinary(data + "insert.cfg").find("Name="), std::string::npos);

    // The same database: the running instance is asked and the new one ends.
    auto second = Start({QM_PROGRAM});
    EXPECT_EQ(second->Wait(60000), 0);
    // Hidden windows count as well, so a second instance that merely stayed out of sight would
    // show up here.
    EXPECT_EQ(FindWindows(false).size(), 1u);

    // Another database runs beside it.
    PrepareConfig(wxString::FromUTF8(Folder("home")) + "/Quillmark/", kNoHotKey + NotFirstRun());
    // Another data folder means another database. The prepared configuration there keeps the Quick
    // Start away, and the display and runtime folder are shared with the first program.
    auto third = Start({QM_PROGRAM}, {{"XDG_DATA_HOME", Folder("home")}});
    EXPECT_TRUE(WaitForWindows(2, false)) << "a start for another database did not run";

    // The end of the session: everything is saved and the program ends.
    ASSERT_EQ(kill(first->Pid(), SIGTERM), 0);
    EXPECT_EQ(first->Wait(60000), 0);
    // The two programs share a runtime folder, so the database path alone decides which of them is
    // asked. The first has already ended.
    EXPECT_TRUE(RequestExit(wxString::FromUTF8(Folder("home")) + "/Quillmark/notes2.db",
                            wxString::FromUTF8(Folder("home")) + "/Quillmark/"));
    EXPECT_EQ(third->Wait(60000), 0);
    // Looked for only after the first program has ended, as the window layout belongs to what it
    // leaves behind.
    EXPECT_TRUE(wxFileExists(data + "perspective.layout"));
}

TEST_F(ProgramStartTest, DamagedConfigurationIsReplacedByItsGuardCopy)
{
    const wxString data = DataFolder();
    // MinimizeOnRun=0 makes the window visible for the wait below. The search string stands only
    // in the guard copy, so finding it later proves where the settings came from.
    const std::string good = std::string(kNoHotKey) + "MinimizeOnRun=0\nSearchString=kept\n" + NotFirstRun();
    PrepareConfig(data, "\x01\x02 not a configuration [[[");
    ASSERT_TRUE(TestSupport::WriteBinary(data + "quillmark3.cfg.bak", good));
    auto program = Start({QM_PROGRAM});
    ASSERT_TRUE(WaitForWindows(1, true));
    ASSERT_TRUE(RequestExit(data + "notes2.db", data));
    EXPECT_EQ(program->Wait(60000), 0);
    // Read after the program has ended, so this is the file as it was finally left.
    wxFileConfig config("Quillmark", "Quillmark", data + "quillmark3.cfg", wxEmptyString,
                        wxCONFIG_USE_LOCAL_FILE);
    EXPECT_EQ(config.Read("/Options/SearchString", wxString()), "kept");
}

TEST_F(ProgramStartTest, PortableModeKeepsEverythingInTheProgramFolderAndRepairsAKilledUpdate)
{
    // One way of starting in portable mode: by the program's name or by the -p switch, with or
    // without a database setting, and with or without an interrupted update to repair first.
    struct Case
    {
        const char* linkName;
        std::vector<std::string> switches;
        const char* databaseSetting; // PortableDBPath, or nothing for the default
        const char* databaseFile;
        // A copy of the program (not a link) that finds an update swap killed with the new program
        // already in place (finished) or not yet (rolled back).
        enum
        {
            None,
            Finished,
            RolledBack
        } killedSwap;
    };
    const Case cases[] = {
        {"quillmark-portable", {}, nullptr, "notes2.db", Case::None},
        {"quillmark", {"-p"}, "mine.db", "mine.db", Case::None},
        {"quillmark-portable", {}, nullptr, "notes2.db", Case::Finished},
        {"quillmark", {"-p"}, nullptr, "notes2.db", Case::RolledBack},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.linkName << ", killed swap " << c.killedSwap);
        // A fresh folder per case, so no configuration or database carries over.
        TempDir folder;
        const wxString programFolder = folder.Path() + "/";
        const std::string link = (programFolder + c.linkName).utf8_string();
        std::string transaction;
        // Through a link the program must use the folder of the link, not that of the file behind
        // it; the checks below look for its files there.
        if (c.killedSwap == Case::None)
            ASSERT_EQ(symlink(QM_PROGRAM, link.c_str()), 0);
        else
        {
            // The repair compares inodes and moves files, so it gets a file of its own in the
            // folder rather than a link to the built program.
            ASSERT_TRUE(wxCopyFile(QM_PROGRAM, wxString::FromUTF8(link)));
            // The copy is started directly and needs its execute bits, whatever the copying made
            // of them.
            ASSERT_EQ(chmod(link.c_str(), 0755), 0);
            transaction = PlantInterruptedSwap(programFolder, c.linkName, c.killedSwap == Case::Finished);
        }
        std::string cfg = kNoHotKey;
        // Added while the text is still in [Options]; NotFirstRun, appended next, opens other
        // sections.
        if (c.databaseSetting)
            cfg += std::string("PortableDBPath=") + c.databaseSetting + "\n";
        PrepareConfig(programFolder, cfg + NotFirstRun());
        std::vector<std::string> args = {link};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        auto program = Start(args);
        ASSERT_TRUE(WaitForWindows(1, true));
        // The repair belongs to the start-up, so it must be complete once the window is visible.
        // No wait is needed here.
        if (c.killedSwap != Case::None)
        {
            EXPECT_FALSE(wxDirExists(wxString::FromUTF8(transaction)));
            // The licence was swapped in both cases. It stays new when the swap is finished and
            // returns from the backup when it is rolled back, which shows that the files change
            // together or not at all.
            EXPECT_EQ(TestSupport::ReadBinary(programFolder + "license.txt"),
                      c.killedSwap == Case::Finished ? "new licence" : "old licence");
        }
        EXPECT_EQ(CountNotes(programFolder + c.databaseFile), 1);
        EXPECT_TRUE(wxFileExists(programFolder + "quillmark3.cfg.bak"));
        EXPECT_FALSE(wxDirExists(DataFolder())) << "portable mode used the XDG data folder";
        ASSERT_TRUE(RequestExit(programFolder + c.databaseFile, programFolder));
        EXPECT_EQ(program->Wait(60000), 0);
        wxFileConfig config("Quillmark", "Quillmark", programFolder + "quillmark3.cfg", wxEmptyString,
                            wxCONFIG_USE_LOCAL_FILE);
        const wxString stored = config.Read("/Options/PortableDBPath", wxString());
        // An absolute path would tie the portable folder to its present place. Without a setting
        // the value is empty, which passes too.
        EXPECT_FALSE(stored.StartsWith("/")) << stored;
        // Removes the link or the copy, never the built program; it also fails if the repair or
        // the exit has taken the file away.
        ASSERT_EQ(unlink(link.c_str()), 0);
    }
}

TEST_F(ProgramStartTest, RestartBringsTheWindowBack)
{
    const wxString data = DataFolder();
    // Not the first run, so the window would otherwise stay out of sight.
    PrepareConfig(
        data, std::string(kNoHotKey) +
                  "MinimizeOnRun=1\n[Stat]\nRuns=5\n[updates]\nWhatsNewVersion=" + kQuillmarkVersion + "\n");
    // The variable makes the program restart itself, so two processes follow each other and Wait
    // sees only the first.
    auto program = Start({QM_PROGRAM}, {{"QUILLMARK_TEST_RESTART", "1"}});
    EXPECT_EQ(program->Wait(60000), 0) << "the first process did not end for the restart";
    ASSERT_TRUE(WaitForWindows(1, true)) << "the restarted program shows no window";
    wxFileConfig config("Quillmark", "Quillmark", data + "quillmark3.cfg", wxEmptyString,
                        wxCONFIG_USE_LOCAL_FILE);
    // Each start counts once: 5 from the prepared file, 6 for the first process and 7 for the
    // restarted one. The second is still running here, so the count is saved before the exit.
    EXPECT_EQ(config.ReadLong("/Stat/Runs", 0), 7);
    EXPECT_TRUE(RequestExit(data + "notes2.db", data));
    // The restarted process is not our child: wait for its window to go.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!FindWindows(false).empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(FindWindows(false).empty());
}
// Runs the program as its own update helper with a full set of arguments that must fail, and
// follows the failure from the box to the exit code and the log.
TEST_F(ProgramStartTest, UpdateHelperShowsItsFailureInAMessageBoxWithTheLogPath)
{
    TempDir folder;
    ASSERT_TRUE(wxFileName::Mkdir(folder.Path() + "/Updates", 0700));
    // The archive itself is never created; its path matters because the log is written beside it,
    // with .log added.
    const std::string archive = (folder.Path() + "/Updates/qmu1.tmp.zip").utf8_string();
    // The process id 0 names no running program to wait for, which leads to the failure expected
    // in the log. The failure title is what the window search below looks for.
    auto helper = Start({QM_PROGRAM, AppUpdate::kPortableUpdateSwitch, "-Archive", archive, "-TargetFolder",
                         folder.Path().utf8_string(), "-ExecutableName", "quillmark", "-SourceProcessId", "0",
                         "-Architecture", "x64", "-FailureTitle", "Quillmark updates"});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (FindWindows(true, "Quillmark updates").empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<std::string> box = FindWindows(true, "Quillmark updates");
    ASSERT_EQ(box.size(), 1u) << "the helper shows no failure box";
    // Short on purpose: the helper must not end while its box is open.
    EXPECT_EQ(helper->Wait(300), -1) << "the helper ended before the box was closed";
    // Return presses the default button of the box. The focus has to be set first, as there is no
    // window manager to do it.
    TestSupport::RunCommand({"env", "DISPLAY=" + std::string(m_x.Name()), "xdotool", "windowfocus", "--sync",
                             box[0], "key", "Return"});
    // Only now may the helper end, and with 1 so that its caller can tell the failure.
    EXPECT_EQ(helper->Wait(60000), 1);
    const std::string log = TestSupport::ReadBinary(wxString::FromUTF8(archive + ".log"));
    EXPECT_NE(log.find("FAILED: Missing source instance."), std::string::npos) << log;
}

// A plain test without the fixture, as it needs no X server: DISPLAY is removed, and the arguments
// lack everything but the archive. The helper must report this as text and end by itself, since
// there is nowhere to show a box.
TEST(ProgramHelperModeTest, UpdateHelperModeRunsWithoutTheWindowsAndRefusesBadArguments)
{
    std::string out;
    const int rc = TestSupport::RunCommand(
        {"env", "-u", "DISPLAY", QM_PROGRAM, AppUpdate::kPortableUpdateSwitch, "-Archive", "x.zip"}, &out);
    EXPECT_EQ(rc, 1) << out;
    EXPECT_NE(out.find("Invalid helper arguments."), std::string::npos) << out;
    // Without a display nothing of the window system starts or complains.
    for (const char* noise : {"Gtk", "GTK", "display", "Unable to initialize"})
        EXPECT_EQ(out.find(noise), std::string::npos) << out;
}
} // namespace
