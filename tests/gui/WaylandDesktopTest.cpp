// The real program on Wayland desktops: natively (GTK's Wayland backend) in
// KWin and weston nested in a private Xvfb, with real keys through the nested
// seat, and in weston's headless backend, which has no seat at all.
#include "NestedCompositor.h"
#include "app/AppStartup.h"
#include "app/DatabaseLockName.h"
#include "app/HandOverProtocol.h"
#include "platform/UnixSocketClient.h"
#include "store/MyDataProvider.h"
#include "ui/platform/DesktopSession.h"
#include "support/TestSupport.h"

#include <chrono>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/filename.h>

namespace
{
using TestSupport::TempDir;
using TestSupport::WaitFor;

// What a broken program never reaches.
constexpr int kBrokenMs = 60000;

std::string Tail(const std::string& text)
{
    return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
}

// A started process, killed at the end of the test when it still runs.
class Child
{
public:
    explicit Child(pid_t pid) : m_pid(pid) {}
    ~Child()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t Pid() const { return m_pid; }
    bool Running()
    {
        if (m_pid > 0 && waitpid(m_pid, &m_status, WNOHANG) == m_pid)
            m_pid = -1;
        return m_pid > 0;
    }
    // The exit status, or -1 when it still runs after timeoutMs.
    int Wait(int timeoutMs = kBrokenMs)
    {
        WaitFor([&] { return !Running(); }, timeoutMs);
        if (Running())
            return -1;
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : 128 + WTERMSIG(m_status);
    }

private:
    pid_t m_pid;
    int m_status = 0;
};

class WaylandDesktopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* sub : {"home", "data", "config", "runtime"})
            ASSERT_TRUE(wxFileName::Mkdir(m_root.Path() + "/" + sub, 0700));
    }

    std::string Folder(const char* sub) const { return (m_root.Path() + "/" + sub).utf8_string(); }
    wxString DataFolder() const { return wxString::FromUTF8(Folder("data")) + "/Quillmark/"; }
    wxString DatabasePath() const { return DataFolder() + "notes2.db"; }
    wxString ConfigPath() const { return DataFolder() + "quillmark3.cfg"; }
    std::string OutputPath(const char* name) const { return Folder("home") + "/" + name + ".log"; }

    // Not the first run, no hot key, this version's news seen: no dialog opens.
    void PrepareConfig(const std::string& extra = {})
    {
        ASSERT_TRUE(wxFileName::Mkdir(DataFolder(), 0700, wxPATH_MKDIR_FULL));
        ASSERT_TRUE(TestSupport::WriteBinary(ConfigPath(), "[Options]\nConfigOK=1\nHotKey=0\nHotKeyVK=0\n"
                                                           "[Stat]\nRuns=1\n[updates]\nWhatsNewVersion=" +
                                                               std::string(kQuillmarkVersion) + "\n" +
                                                               extra));
    }

    // The program natively on the compositor (or, not native, as a Wayland
    // session starts programs: DISPLAY naming its XWayland too), its Wayland
    // requests and events logged into OutputPath(name).
    std::unique_ptr<Child> StartNatively(const NestedCompositor& compositor, const char* name,
                                         const std::vector<std::string>& argv = {QM_PROGRAM},
                                         std::map<std::string, std::string> extra = {}, bool native = true)
    {
        std::map<std::string, std::string> env = compositor.ClientEnvironment(native);
        if (!native)
            env.erase("GDK_BACKEND");
        env["HOME"] = Folder("home");
        env["XDG_DATA_HOME"] = Folder("data");
        env["XDG_CONFIG_HOME"] = Folder("config");
        env["XDG_RUNTIME_DIR"] = Folder("runtime");
        env["NO_AT_BRIDGE"] = "1";
        env["WAYLAND_DEBUG"] = "client";
        for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            env[variable] = "C.UTF-8";
        for (const auto& [k, v] : extra)
            env[k] = v;
        std::vector<std::string> unset =
            native ? NestedCompositor::NativeUnset() : std::vector<std::string>{"GDK_BACKEND"};
        unset.insert(unset.end(), {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"});
        return std::make_unique<Child>(NestedCompositor::StartClient(argv, env, unset, OutputPath(name)));
    }

    std::string Output(const char* name) const
    {
        return TestSupport::ReadBinary(wxString::FromUTF8(OutputPath(name)));
    }

    // The lines of the Wayland log naming both parts: "wl_keyboard@" and ".enter(".
    int CountLogged(const char* name, const std::string& object, const std::string& message) const
    {
        const std::string log = Output(name);
        int count = 0;
        size_t at = 0;
        while ((at = log.find(object, at)) != std::string::npos)
        {
            const size_t end = log.find('\n', at);
            if (log.substr(at, end - at).find(message) != std::string::npos)
                ++count;
            at = end;
        }
        return count;
    }
    bool Logged(const char* name, const std::string& object, const std::string& message) const
    {
        return CountLogged(name, object, message) > 0;
    }

    bool RequestExit()
    {
        const wxString appName = wxTheApp->GetAppName();
        wxTheApp->SetAppName("Quillmark");
        const wxString lockFile = GetDatabaseLockFileName(DatabasePath());
        wxTheApp->SetAppName(appName);
        const wxString socket = ChooseRuntimeFolder(wxString::FromUTF8(Folder("runtime")), DataFolder()) +
                                "/" + lockFile + "_server";
        std::string reply;
        return UnixSocketClient::Request(socket.utf8_string(),
                                         HandOverProtocol::FormatRequest(HandOverRequest::ExitWithoutAsking),
                                         reply, 5000, HandOverProtocol::kMaxLine) &&
               HandOverProtocol::ParseReply(reply) == HandOverReply::Done;
    }

    std::vector<wxString> NoteTexts() const
    {
        std::vector<wxString> texts;
        MyDataProvider store;
        if (store.OpenDatabase(DatabasePath(), wxEmptyString, false, true) != OpenConnectionOk)
            return texts;
        std::vector<int> ids;
        store.GetNoteTreeOrder(ids);
        for (int id : ids)
        {
            wxString text;
            int pos = 0;
            if (store.LoadNote(id, text, pos))
                texts.push_back(text);
        }
        return texts;
    }

    TempDir m_root;
};

TEST_F(WaylandDesktopTest, StartsTakesTypedTextAndSavesNativelyWithoutSavingAPlace)
{
    const NestedCompositor::Kind kinds[] = {NestedCompositor::Kind::Weston, NestedCompositor::Kind::KWin};
    for (const NestedCompositor::Kind kind : kinds)
    {
        SCOPED_TRACE(kind == NestedCompositor::Kind::KWin ? "KWin" : "weston");
        // The place an X11 start stored; a Wayland window never learns its own.
        PrepareConfig("[Layout/SelDlg]\nPosX=321\nPosY=234\nSizeW=900\nSizeH=640\nIsMaximized=0\n");
        NestedCompositor compositor(kind);
        ASSERT_TRUE(compositor.IsOk()) << compositor.Failure();
        auto program = StartNatively(compositor, "program");
        ASSERT_TRUE(
            WaitFor([&] { return Logged("program", "wl_keyboard@", ".enter(") || !program->Running(); }))
            << "the window never got the keyboard";
        ASSERT_TRUE(program->Running()) << Tail(Output("program"));
        // The compositor may drop the first keys from its X server while it
        // settles: Shift, which types nothing, until the window sees keys.
        ASSERT_TRUE(WaitFor(
            [&]
            {
                compositor.Control().Key("shift");
                // A retry with the next Shift, not a bound.
                return WaitFor([&] { return Logged("program", "wl_keyboard@", ".key("); }, 1000);
            }))
            << "no key reaches the window";
        const int before = CountLogged("program", "wl_keyboard@", ".key(");
        // The note editor has the focus after start.
        const std::string typed = "typed on wayland";
        ASSERT_TRUE(compositor.Control().Type(typed));
        // Every press and release has reached the window before it is asked to end.
        EXPECT_TRUE(WaitFor(
            [&]
            { return CountLogged("program", "wl_keyboard@", ".key(") >= before + 2 * int(typed.size()); }))
            << CountLogged("program", "wl_keyboard@", ".key(") << " key events";
        ASSERT_TRUE(RequestExit());
        EXPECT_EQ(program->Wait(), 0);
        bool found = false;
        for (const wxString& text : NoteTexts())
            found = found || text.Contains(typed);
        EXPECT_TRUE(found) << "the typed text was not saved";
        wxFileConfig config("Quillmark", "Quillmark", ConfigPath(), wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
        EXPECT_EQ(config.ReadLong("/Layout/SelDlg/PosX", -1), 321);
        EXPECT_EQ(config.ReadLong("/Layout/SelDlg/PosY", -1), 234);
        EXPECT_GT(config.ReadLong("/Layout/SelDlg/SizeW", -1), 0);
    }
}

TEST_F(WaylandDesktopTest, InAWaylandSessionWithXWaylandTheProgramTakesX11)
{
    PrepareConfig();
    NestedCompositor::Options options;
    options.xwayland = true;
    NestedCompositor compositor(NestedCompositor::Kind::Weston, options);
    ASSERT_TRUE(compositor.IsOk()) << compositor.Failure();
    // DISPLAY and WAYLAND_DISPLAY both set, no GDK_BACKEND: as a Wayland session starts programs.
    auto program = StartNatively(compositor, "program", {QM_PROGRAM}, {}, false);
    std::string found;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            std::string out;
            TestSupport::RunCommand({"env", "DISPLAY=" + compositor.XWaylandDisplay(), "xdotool", "search",
                                     "--name", "Quillmark: a place for your quick notes"},
                                    &out);
            const std::vector<std::string> ids = TestSupport::WindowIdLines(out);
            found = ids.empty() ? std::string() : ids[0];
            return !found.empty() || !program->Running();
        }))
        << "no X11 window on XWayland";
    ASSERT_FALSE(found.empty()) << Tail(Output("program"));
    EXPECT_FALSE(Logged("program", "xdg_wm_base@", ".get_xdg_surface(")) << "a native window was made";
    std::string wmClass;
    TestSupport::RunCommand(
        {"env", "DISPLAY=" + compositor.XWaylandDisplay(), "xprop", "-id", found, "WM_CLASS"}, &wmClass);
    EXPECT_NE(wmClass.find("\"org.quillmark.Quillmark\", \"org.quillmark.Quillmark\""), std::string::npos)
        << wmClass;
    ASSERT_TRUE(RequestExit());
    EXPECT_EQ(program->Wait(), 0);
}

TEST_F(WaylandDesktopTest, StartsAndEndsOnACompositorWithoutASeat)
{
    PrepareConfig();
    NestedCompositor compositor(NestedCompositor::Kind::WestonHeadless);
    ASSERT_TRUE(compositor.IsOk()) << compositor.Failure();
    auto program = StartNatively(compositor, "program");
    // The main window is made and mapped: its surface gets its first configure.
    ASSERT_TRUE(
        WaitFor([&] { return Logged("program", "xdg_toplevel@", ".configure(") || !program->Running(); }));
    ASSERT_TRUE(program->Running()) << "the program ended: " << Tail(Output("program"));
    EXPECT_FALSE(Logged("program", "wl_registry@", "\"wl_seat\"")) << "the compositor has a seat";
    ASSERT_TRUE(RequestExit());
    EXPECT_EQ(program->Wait(), 0);
    EXPECT_FALSE(NoteTexts().empty());
}

TEST_F(WaylandDesktopTest, SecondStartWithAnActivationTokenRaisesTheWindowOverAnotherOnKWin)
{
    PrepareConfig();
    NestedCompositor::Options options;
    options.sessionBus = true;
    NestedCompositor compositor(NestedCompositor::Kind::KWin, options);
    ASSERT_TRUE(compositor.IsOk()) << compositor.Failure();
    const NestedControl& kwin = compositor.Control();
    auto program = StartNatively(compositor, "program");
    ASSERT_TRUE(kwin.WaitForKWinActive(program->Pid())) << "the window never became active";
    const std::optional<NestedControl::KWinWindow> shown = kwin.KWinActiveWindow();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->resourceClass, "org.quillmark.Quillmark");

    // Another program comes in front and starts the program again, with the
    // token it got from KWin as a launcher would.
    auto launcher =
        StartNatively(compositor, "launcher", {QM_ACTIVATION_LAUNCHER, QM_PROGRAM}, {{"WAYLAND_DEBUG", ""}});
    ASSERT_TRUE(kwin.WaitForKWinActive(launcher->Pid())) << "the other program did not come in front";
    ASSERT_TRUE(WaitFor([&] { return Output("launcher").find("launcher: exit ") != std::string::npos; }))
        << Output("launcher");
    const std::string report = Output("launcher");
    EXPECT_NE(report.find("launcher: exit 0\n"), std::string::npos) << report;
    const size_t at = report.find("launcher: token ");
    ASSERT_NE(at, std::string::npos) << report;
    const size_t from = at + std::strlen("launcher: token ");
    const std::string token = report.substr(from, report.find('\n', from) - from);
    ASSERT_FALSE(token.empty()) << "KWin gave no token";
    EXPECT_TRUE(kwin.WaitForKWinActive(program->Pid())) << "the window was not raised over the other program";
    // Raised with the token, the same window, not mapped anew.
    EXPECT_TRUE(Logged("program", "xdg_activation_v1@", ".activate(\"" + token + "\""));
    EXPECT_EQ(CountLogged("program", "xdg_surface@", ".get_toplevel("), 1);

    // Minimised by the user (GTK never learns of it), then started again
    // without a token: the window comes back in front.
    kwin.RunKWinScript("workspace.activeClient.minimized = true; print('QMMIN:done');", "QMMIN:");
    ASSERT_TRUE(kwin.WaitForKWinActive(launcher->Pid())) << "the window was not minimised";
    auto again = StartNatively(compositor, "again");
    EXPECT_EQ(again->Wait(), 0);
    EXPECT_TRUE(kwin.WaitForKWinActive(program->Pid())) << "the minimised window did not come back";
    ASSERT_TRUE(RequestExit());
    EXPECT_EQ(program->Wait(), 0);
}
} // namespace

namespace
{
TEST(DesktopSessionTest, NamesTheDesktopFromItsList)
{
    const char* previous = std::getenv("XDG_CURRENT_DESKTOP");
    const std::string saved = previous ? previous : "";
    struct Case
    {
        const char* value;
        const char* name;
        bool is;
    };
    const Case cases[] = {
        {"KDE", "KDE", true},
        {"ubuntu:GNOME", "GNOME", true},
        {"ubuntu:GNOME", "ubuntu", true},
        {"gnome", "GNOME", true},
        {"GNOME-Classic:GNOME", "GNOME", true},
        {"GNOME-Classic", "GNOME", false},
        {"XFCE", "KDE", false},
        {"", "KDE", false},
        {"KDE:", "KDE", true},
        {":", "", false},
    };
    for (const Case& c : cases)
    {
        setenv("XDG_CURRENT_DESKTOP", c.value, 1);
        EXPECT_EQ(DesktopSession::IsDesktop(c.name), c.is) << c.value << " / " << c.name;
        EXPECT_EQ(DesktopSession::CurrentDesktop(), c.value);
    }
    if (previous)
        setenv("XDG_CURRENT_DESKTOP", saved.c_str(), 1);
    else
        unsetenv("XDG_CURRENT_DESKTOP");
    // The tests run on a plain X server.
    EXPECT_FALSE(DesktopSession::IsWaylandDisplay());
}
} // namespace
