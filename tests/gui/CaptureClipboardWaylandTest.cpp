// Capturing the clipboard on Wayland: copies made by a native Wayland program
// (wl-copy) in a nested KWin arrive through the compositor's data control;
// a compositor without it (weston, as GNOME) gets the dialog's note instead.
#include "NestedCompositor.h"
#include "support/TestSupport.h"
#include "ui/dialogs/CaptureClipboardDlg.h"

#include <csignal>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
// Xlib's macros (None, Bool) clash with gtest: after it.
#include "X11ClipboardOwner.h"

namespace
{
// Long enough for a loaded machine; only a broken program waits this long.
constexpr int kPatienceMs = 60000;

// A native Wayland program that owns the clipboard until the next copy.
struct NativeCopy
{
    pid_t pid = -1;
    NativeCopy(const NestedCompositor& compositor, const std::string& text)
    {
        pid = NestedCompositor::StartClient({"/usr/bin/wl-copy", "--foreground", "--", text},
                                            compositor.ClientEnvironment(true),
                                            NestedCompositor::NativeUnset());
    }
    ~NativeCopy()
    {
        if (pid > 0)
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// What a native program reads from the clipboard now.
std::string NativePaste(const NestedCompositor& compositor)
{
    std::vector<std::string> argv = {"env", "-u", "DISPLAY"};
    for (const auto& [name, value] : compositor.ClientEnvironment(true))
        argv.push_back(name + "=" + value);
    argv.insert(argv.end(), {"wl-paste", "--no-newline"});
    std::string out;
    TestSupport::RunCommand(argv, &out);
    return out;
}

struct WaylandDisplays
{
    WaylandDisplays(const NestedCompositor& compositor)
    {
        CCaptureClipboardDlg::SetClipboardSourceForTesting(std::nullopt);
        // Its X11 side on the compositor's own, quiet X server.
        m_outer = compositor.OuterDisplay();
        CCaptureClipboardDlg::SetDisplayForTesting(m_outer.c_str());
        CCaptureClipboardDlg::SetWaylandDisplayForTesting(compositor.WaylandSocket().c_str());
    }
    ~WaylandDisplays()
    {
        CCaptureClipboardDlg::SetDisplayForTesting(nullptr);
        CCaptureClipboardDlg::SetWaylandDisplayForTesting(nullptr);
    }
    std::string m_outer;
};
} // namespace

TEST(CaptureClipboardWayland, NativeCopiesInKWinAreCapturedThroughDataControl)
{
    NestedCompositor kwin(NestedCompositor::Kind::KWin);
    ASSERT_TRUE(kwin.IsOk()) << kwin.Failure();
    TestSupport::ScopedMemoryConfig config;
    WaylandDisplays displays(kwin);

    // What was on the clipboard before the dialog opened is not captured.
    auto before = std::make_unique<NativeCopy>(kwin, "copied before");
    ASSERT_TRUE(PumpUntil([&] { return NativePaste(kwin) == "copied before"; }, kPatienceMs))
        << "wl-copy did not take the clipboard";

    wxString note;
    CCaptureClipboardDlg dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    EXPECT_TRUE(dialog.FollowsWaylandCopies());
    EXPECT_EQ(dialog.GetFocusNote(), nullptr);
    dialog.SetCaptureTarget([&](const wxString& text) { note += text; });
    dialog.GetSeparatorField()->SetValue("|");

    const std::string first = "native copy \xc3\xa4\xe2\x82\xac \xf0\x9f\x93\x9d";
    auto copy = std::make_unique<NativeCopy>(kwin, first);
    ASSERT_TRUE(PumpUntil([&] { return dialog.GetCaptureCount() == 1; }, kPatienceMs))
        << "the native copy was not captured";
    auto again = std::make_unique<NativeCopy>(kwin, "second");
    ASSERT_TRUE(PumpUntil([&] { return dialog.GetCaptureCount() == 2; }, kPatienceMs));
    // The same text copied again is a new copy.
    auto same = std::make_unique<NativeCopy>(kwin, "second");
    ASSERT_TRUE(PumpUntil([&] { return dialog.GetCaptureCount() == 3; }, kPatienceMs));
    EXPECT_EQ(note, wxString::FromUTF8("|" + first + "|second|second|"));
    EXPECT_EQ(dialog.GetCounterLabel()->GetLabel(), "Captured: 3");
}

TEST(CaptureClipboardWayland, CopiesOfX11AndNativeProgramsUnderKWinAreEachCapturedOnce)
{
    NestedCompositor::Options options;
    options.xwayland = true;
    options.sessionBus = true;
    NestedCompositor kwin(NestedCompositor::Kind::KWin, options);
    ASSERT_TRUE(kwin.IsOk()) << kwin.Failure();
    TestSupport::ScopedMemoryConfig config;
    WaylandDisplays displays(kwin);
    // The X11 side on XWayland, as a program of the session has it.
    CCaptureClipboardDlg::SetDisplayForTesting(kwin.XWaylandDisplay().c_str());
    // An X11 program in front: KWin hands its copies to Wayland programs too.
    ClipboardOwner x11(kwin.XWaylandDisplay().c_str(), "X11 editor");
    ASSERT_TRUE(x11.IsOk());
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            const auto active = kwin.Control().KWinActiveWindow();
            return active && active->caption == "X11 editor";
        },
        kPatienceMs))
        << "the X11 program is not the active window";

    wxString note;
    CCaptureClipboardDlg dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    ASSERT_TRUE(dialog.FollowsWaylandCopies());
    dialog.SetCaptureTarget([&](const wxString& text) { note += text; });
    dialog.GetSeparatorField()->SetValue("|");

    x11.Copy("from X11", false);
    ASSERT_TRUE(PumpUntil([&] { return dialog.GetCaptureCount() == 1; }, kPatienceMs))
        << "the X11 copy was not captured";
    {
        NativeCopy copy(kwin, "from Wayland");
        ASSERT_TRUE(PumpUntil([&] { return dialog.GetCaptureCount() == 2; }, kPatienceMs))
            << "the native copy was not captured";
        // The compositor may hand either copy to the other side: still one capture each.
        PumpFor(2500);
    }
    x11.Copy("hunter2", true);
    PumpFor(1000);
    EXPECT_EQ(note, "|from X11|from Wayland|");
    EXPECT_EQ(dialog.GetCaptureCount(), 2);
}

namespace
{
// sway (wlroots) nested in a private Xvfb with its XWayland. sway refuses to
// run as root, so it runs as "nobody" then.
class NestedSway
{
public:
    NestedSway()
    {
        if (!m_outer.IsOk())
        {
            m_failure = "no Xvfb";
            return;
        }
        const std::string folder = m_folder.Path().utf8_string();
        m_runtime = folder + "/run";
        mkdir(m_runtime.c_str(), 0700);
        const std::string displayFile = folder + "/xwayland-display";
        // XWayland serves its own user only: root (the test) is let in too.
        TestSupport::WriteBinary(m_folder.File("config"),
                                 "xwayland force\nexec sh -c 'xhost +si:localuser:root; echo $DISPLAY > " +
                                     displayFile + "'\n");
        std::vector<std::string> argv = {"/usr/bin/sway", "-c", folder + "/config"};
        if (getuid() == 0)
        {
            const passwd* nobody = getpwnam("nobody");
            if (!nobody)
            {
                m_failure = "no user nobody";
                return;
            }
            for (const std::string& path : {folder, m_runtime, folder + "/config"})
                if (chown(path.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
                    m_failure = "cannot hand " + path + " to nobody";
            argv.insert(argv.begin(),
                        {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
        }
        // Its output in a log, for a failure's message.
        m_log = folder + "/sway.log";
        argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$@\" > \"$0\" 2>&1", m_log});
        m_pid = NestedCompositor::StartClient(argv,
                                              {{"DISPLAY", m_outer.Name()},
                                               {"XDG_RUNTIME_DIR", m_runtime},
                                               {"HOME", folder},
                                               {"WLR_BACKENDS", "x11"},
                                               {"WLR_RENDERER", "pixman"},
                                               {"WLR_X11_OUTPUTS", "1"}},
                                              {"WAYLAND_DISPLAY", "XAUTHORITY"});
        if (!PumpUntil(
                [&]
                {
                    const std::string display = TestSupport::ReadBinary(wxString::FromUTF8(displayFile));
                    m_xwayland = display.substr(0, display.find('\n'));
                    struct stat st;
                    if (m_xwayland.empty() || stat((m_runtime + "/wayland-1").c_str(), &st) != 0)
                        return false;
                    // XWayland answers.
                    Display* x = XOpenDisplay(m_xwayland.c_str());
                    if (x)
                        XCloseDisplay(x);
                    return x != nullptr;
                },
                kPatienceMs))
            m_failure = "sway did not come up with its XWayland:\n" +
                        TestSupport::ReadBinary(wxString::FromUTF8(m_log));
        m_socket = m_runtime + "/wayland-1";
    }
    ~NestedSway()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& Failure() const { return m_failure; }
    const std::string& WaylandSocket() const { return m_socket; }
    const std::string& XWaylandDisplay() const { return m_xwayland; }
    std::map<std::string, std::string> ClientEnvironment() const
    {
        return {{"WAYLAND_DISPLAY", m_socket}, {"XDG_RUNTIME_DIR", m_runtime}};
    }

private:
    PrivateXServer m_outer{"1280x1024x24"};
    TestSupport::TempDir m_folder;
    std::string m_runtime, m_socket, m_xwayland, m_log, m_failure;
    pid_t m_pid = -1;
};
} // namespace

TEST(CaptureClipboardWayland, UnderSwayACopyOfAnX11ProgramIsCapturedOnceThoughBothSidesSeeIt)
{
    NestedSway sway;
    ASSERT_EQ(sway.Failure(), "");
    TestSupport::ScopedMemoryConfig config;
    CCaptureClipboardDlg::SetClipboardSourceForTesting(std::nullopt);
    CCaptureClipboardDlg::SetDisplayForTesting(sway.XWaylandDisplay().c_str());
    CCaptureClipboardDlg::SetWaylandDisplayForTesting(sway.WaylandSocket().c_str());
    ClipboardOwner x11(sway.XWaylandDisplay().c_str(), "X11 editor");
    ASSERT_TRUE(x11.IsOk());
    wxString note;
    {
        CCaptureClipboardDlg dialog;
        ASSERT_TRUE(dialog.Create(nullptr));
        ASSERT_TRUE(dialog.FollowsWaylandCopies());
        dialog.SetCaptureTarget([&](const wxString& text) { note += text; });
        dialog.GetSeparatorField()->SetValue("|");

        PumpFor(2000);
        x11.Copy("from X11", false);
        ASSERT_TRUE(PumpUntil([&] { return dialog.GetCaptureCount() == 1; }, kPatienceMs));
        // The compositor hands the copy to Wayland programs: native ones read it.
        std::vector<std::string> argv = {"env"};
        for (const auto& [name, value] : sway.ClientEnvironment())
            argv.push_back(name + "=" + value);
        argv.insert(argv.end(), {"wl-paste", "--no-newline"});
        ASSERT_TRUE(PumpUntil(
            [&]
            {
                std::string out;
                TestSupport::RunCommand(argv, &out);
                return out == "from X11";
            },
            kPatienceMs))
            << "sway did not hand the X11 copy to Wayland";
        PumpFor(1000);
        EXPECT_EQ(dialog.GetCaptureCount(), 1) << "one copy captured twice";
    }
    CCaptureClipboardDlg::SetDisplayForTesting(nullptr);
    CCaptureClipboardDlg::SetWaylandDisplayForTesting(nullptr);
    EXPECT_EQ(note, "|from X11|");
}

TEST(CaptureClipboardWayland, WithoutDataControlTheDialogSaysWhatItCaptures)
{
    NestedCompositor weston(NestedCompositor::Kind::Weston);
    ASSERT_TRUE(weston.IsOk()) << weston.Failure();
    TestSupport::ScopedMemoryConfig config;
    WaylandDisplays displays(weston);
    CCaptureClipboardDlg dialog;
    // Copies of X11 programs are still followed.
    ASSERT_TRUE(dialog.Create(nullptr));
    EXPECT_FALSE(dialog.FollowsWaylandCopies());
    ASSERT_NE(dialog.GetFocusNote(), nullptr);
    wxString label = dialog.GetFocusNote()->GetLabel(); // wrapped at spaces
    label.Replace("\n", " ");
    EXPECT_EQ(
        label,
        "On this desktop, copies are captured only while Quillmark has the focus, or from X11 programs.");
}
