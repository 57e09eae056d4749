// Capturing the clipboard on Wayland: copies made by a native Wayland program
// (wl-copy) in a nested KWin arrive through the compositor's data control;
// a compositor without it (weston, as GNOME) gets the dialog's note instead.
#include "NestedCompositor.h"
#include "support/TestSupport.h"
#include "ui/dialogs/CaptureClipboardDlg.h"

#include <csignal>
#include <gtest/gtest.h>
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
    ASSERT_TRUE(kwin.WaitForKWinActive("X11 editor")) << "the X11 program is not the active window";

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
