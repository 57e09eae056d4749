// The global hot key of the real program running natively on KWin (nested in
// Xvfb), through KWin's kglobalaccel, with the keys pressed on the nested
// seat while the program's own Wayland window has the focus.
#include "common/ProgramVersion.h"
#include "gui/NestedCompositor.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "ui/hotkey/HotKeyManager.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <wx/filename.h>
#include <wx/frame.h>

using TestSupport::WaitFor;

namespace
{
const char kCaption[] = "Quillmark: a place for your quick notes - notes2.db";

// The exit status of pid, or -1 when it still runs after a minute.
int WaitForExit(pid_t pid)
{
    int status = 0;
    const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
// KWin's windows as "caption (minimised)" lines, for failure messages.
std::string Windows(const NestedCompositor& kwin)
{
    std::string text;
    for (const std::string& line : kwin.Control().RunKWinScript(
             "var list = workspace.clientList();\n"
             "for (var i = 0; i < list.length; ++i)\n"
             "    print('QMWIN:' + list[i].caption + (list[i].minimized ? ' (minimised)' : ''));\n",
             "QMWIN:"))
        text += line.substr(6) + "; ";
    return text;
}

// The program's window as KWin sees it: "active", "shown", "minimised",
// "gone", or empty when the script did not answer.
std::string WindowState(const NestedCompositor& kwin)
{
    const std::vector<std::string> lines =
        kwin.Control().RunKWinScript(std::string("var state = 'gone'; var list = workspace.clientList();\n"
                                                 "for (var i = 0; i < list.length; ++i)\n"
                                                 "    if (list[i].caption == '") +
                                         kCaption +
                                         "') state = list[i].minimized ? 'minimised' : list[i] == "
                                         "workspace.activeClient ? 'active' : 'shown';\n"
                                         "print('QMSTATE:' + state);\n",
                                     "QMSTATE:");
    return lines.empty() ? std::string() : lines.back().substr(8);
}

// Starts the program natively or under XWayland, toggles its window with the
// hot key twice, hides it and shows it again with a second start.
void ToggleAndStartAgain(bool native)
{
    NestedCompositor::Options options;
    options.sessionBus = true;
    options.xwayland = !native;
    NestedCompositor kwin(NestedCompositor::Kind::KWin, options);
    ASSERT_TRUE(kwin.IsOk()) << kwin.Failure();

    TestSupport::TempDir root;
    const std::string folder = root.Path().utf8_string();
    for (const char* sub : {"home", "data", "config", "runtime"})
        ASSERT_TRUE(wxFileName::Mkdir(root.Path() + "/" + sub, 0700));
    ASSERT_TRUE(wxFileName::Mkdir(root.Path() + "/data/Quillmark", 0700));
    // Ctrl+Alt+J; shown at start; not the first run; no update check and no internet images.
    ASSERT_TRUE(
        TestSupport::WriteBinary(root.Path() + "/data/Quillmark/quillmark3.cfg",
                                 std::string("[Options]\nConfigOK=1\nHotKey=74\nHotKeyVK=6\n"
                                             "MinimizeOnRun=0\nMarkdownExternalImages=0\n[Stat]\nRuns=1\n"
                                             "[updates]\nCCheckForUpdates=0\nWhatsNewVersion=") +
                                     kQuillmarkVersion + "\n"));
    std::map<std::string, std::string> env = kwin.ClientEnvironment(native);
    const std::vector<std::string> unset =
        native ? NestedCompositor::NativeUnset() : std::vector<std::string>{"XAUTHORITY"};
    env["HOME"] = folder + "/home";
    env["XDG_DATA_HOME"] = folder + "/data";
    env["XDG_CONFIG_HOME"] = folder + "/config";
    env["XDG_RUNTIME_DIR"] = folder + "/runtime"; // GTK needs one on Wayland
    env["NO_AT_BRIDGE"] = "1";
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        env[variable] = "C.UTF-8";

    const pid_t first = NestedCompositor::StartClient({QM_PROGRAM}, env, unset);
    ASSERT_GT(first, 0);
    struct Ender
    {
        pid_t pid;
        ~Ender()
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } ender{first};
    // The program's action holds the key in kglobalaccel.
    const std::vector<std::string> shortcut = {"env",
                                               "DBUS_SESSION_BUS_ADDRESS=" + kwin.SessionBus(),
                                               "gdbus",
                                               "call",
                                               "--session",
                                               "--dest",
                                               "org.kde.kglobalaccel",
                                               "--object-path",
                                               "/kglobalaccel",
                                               "--method",
                                               "org.kde.KGlobalAccel.shortcut",
                                               "['org.quillmark.Quillmark', 'show-window', '', '']"};
    std::string held;
    EXPECT_TRUE(WaitFor(
        [&]
        {
            held.clear();
            return TestSupport::RunCommand(shortcut, &held) == 0 &&
                   held.find(std::to_string(0x0C000000 | 'J')) != std::string::npos;
        }))
        << held;
    ASSERT_TRUE(kwin.Control().WaitForKWinActive(first))
        << "the window is not active; windows: " << Windows(kwin);

    const auto isHidden = [&]
    {
        const std::string state = WindowState(kwin);
        return state == "minimised" || state == "gone";
    };
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(kwin.Control().Key("ctrl+alt+j"));
        EXPECT_TRUE(WaitFor(isHidden)) << "not hidden, round " << round;
        ASSERT_TRUE(kwin.Control().Key("ctrl+alt+j"));
        EXPECT_TRUE(kwin.Control().WaitForKWinActive(first)) << "not shown and active, round " << round;
    }

    // Hidden by the hot key, the window comes back with a second start.
    ASSERT_TRUE(kwin.Control().Key("ctrl+alt+j"));
    ASSERT_TRUE(WaitFor(isHidden)) << "not hidden";
    const pid_t second = NestedCompositor::StartClient({QM_PROGRAM}, env, unset);
    EXPECT_EQ(WaitForExit(second), 0);
    EXPECT_TRUE(kwin.Control().WaitForKWinActive(first)) << "a second start did not show the window";

    ASSERT_EQ(kill(first, SIGTERM), 0);
    EXPECT_EQ(WaitForExit(first), 0);
}

} // namespace

TEST(KWinHotKeyTest, TheHotKeyTogglesTheNativeWindowBothWaysAndASecondStartShowsIt)
{
    ToggleAndStartAgain(true);
}

// An X11 grab there would fire only while an X11 window has the focus.
TEST(KWinHotKeyTest, TheHotKeyTogglesTheWindowUnderXWaylandToo)
{
    ToggleAndStartAgain(false);
}

// The manager itself on KWin's bus: a key another program's shortcut holds is
// refused and the one in force stays.
TEST(KWinHotKeyTest, AKeyHeldByAnotherShortcutIsRefusedAndTheOldOneStays)
{
    NestedCompositor::Options options;
    options.sessionBus = true;
    NestedCompositor kwin(NestedCompositor::Kind::KWin, options);
    ASSERT_TRUE(kwin.IsOk()) << kwin.Failure();
    const auto call = [&](const std::string& method, const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {"env",
                                         "DBUS_SESSION_BUS_ADDRESS=" + kwin.SessionBus(),
                                         "gdbus",
                                         "call",
                                         "--session",
                                         "--dest",
                                         "org.kde.kglobalaccel",
                                         "--object-path",
                                         "/kglobalaccel",
                                         "--method",
                                         "org.kde.KGlobalAccel." + method};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        return TestSupport::RunCommand(argv, &out) == 0 ? out : "(failed)";
    };
    const std::string other = "['other.program', 'run', 'Other', 'Run']";
    ASSERT_EQ(call("doRegister", {other}), "()\n");
    const int ctrlAltK = 0x0C000000 | 'K';
    ASSERT_EQ(call("setShortcut", {other, "[" + std::to_string(ctrlAltK) + "]", "6"}),
              "([" + std::to_string(ctrlAltK) + "],)\n");

    TestSupport::ScopedEnvironment bus("DBUS_SESSION_BUS_ADDRESS", kwin.SessionBus());
    TestSupport::ScopedEnvironment wayland("XDG_SESSION_TYPE", "wayland");
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "hot key");
    int fired = 0;
    frame->Bind(QM_EVT_GLOBAL_HOTKEY, [&](wxCommandEvent&) { ++fired; });
    {
        HotKeyManager manager;
        ASSERT_TRUE(manager.Register(frame, HotKey{'J', HotKey::ModControl | HotKey::ModAlt, 0, 0}));
        ASSERT_TRUE(manager.UsesDesktopService());
        EXPECT_FALSE(manager.Register(frame, HotKey{'K', HotKey::ModControl | HotKey::ModAlt, 0, 0}));
        EXPECT_EQ(manager.GetCurrent(), (HotKey{'J', HotKey::ModControl | HotKey::ModAlt, 0, 0}));
        const std::string ours = "['org.quillmark.Quillmark', 'show-window', '', '']";
        EXPECT_EQ(call("shortcut", {ours}), "([" + std::to_string(0x0C000000 | 'J') + "],)\n");
        ASSERT_TRUE(kwin.Control().Key("ctrl+alt+j"));
        EXPECT_TRUE(PumpUntil([&] { return fired == 1; }, 60000)) << "the key in force did not fire";
    }
    frame->Destroy();
}
