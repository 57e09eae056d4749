// Window tests on a Wayland desktop: KWin or weston nested in a private Xvfb
// (or weston's headless backend, which has no seat), with programs started
// natively on Wayland or under the compositor's XWayland, and real input
// through the nested seat by xdotool on the outer X server.
#pragma once

#include "PrivateXServer.h"
#include "support/TestSupport.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// Drives a nested compositor: xdotool on its outer X server (the input
// reaches the nested seat) and, for KWin on a private bus, KWin scripts.
class NestedControl
{
public:
    NestedControl() = default;
    NestedControl(std::string outerDisplay, std::string bus, std::string logPath, bool kwin)
        : m_outer(std::move(outerDisplay)), m_bus(std::move(bus)), m_log(std::move(logPath)), m_kwin(kwin)
    {
    }
    // In a child of RunInNestedCompositor: the compositor it runs in.
    static NestedControl FromEnvironment();
    // The variables FromEnvironment reads.
    std::map<std::string, std::string> Exported() const;

    const std::string& OuterDisplay() const { return m_outer; }
    // What the compositor printed so far.
    std::string Log() const;

    // Input on the outer X server, received by the compositor's seat; x and
    // y are output coordinates.
    bool Xdotool(const std::vector<std::string>& args) const;
    bool PointAt(int x, int y) const;
    bool Click(int x, int y) const;
    bool Type(const std::string& text) const;
    bool Key(const std::string& keys) const; // xdotool key names: "ctrl+s"

    // KWin on the private bus only: runs a KWin script and returns the lines
    // it printed with print() that begin with marker (KWin's "js: " removed).
    std::vector<std::string> RunKWinScript(const std::string& source, const std::string& marker,
                                           int timeoutMs = 60000) const;
    struct KWinWindow
    {
        std::string resourceClass; // the app id of a Wayland window
        std::string caption;
        long pid = 0;
    };
    // The active window, or nothing when none is.
    std::optional<KWinWindow> KWinActiveWindow() const;
    // Waits for the window of process pid to be the active one.
    bool WaitForKWinActive(long pid, int timeoutMs = 60000) const;

private:
    std::string m_outer;
    std::string m_bus;
    std::string m_log;
    bool m_kwin = false;
    mutable int m_scripts = 0;
};

class NestedCompositor
{
public:
    enum class Kind
    {
        KWin,          // kwin_wayland 5.27, windowed on the outer X server
        Weston,        // weston 10 with its X11 backend
        WestonHeadless // weston without any output window or seat
    };
    struct Options
    {
        bool xwayland = false;   // start the compositor's XWayland
        bool sessionBus = false; // a private session bus for the compositor and its clients
        int width = 1200;
        int height = 900;
    };

    explicit NestedCompositor(Kind kind) : NestedCompositor(kind, Options()) {}
    NestedCompositor(Kind kind, const Options& options);
    ~NestedCompositor();
    NestedCompositor(const NestedCompositor&) = delete;
    NestedCompositor& operator=(const NestedCompositor&) = delete;

    // The compositor serves its socket (and XWayland when asked); otherwise
    // Failure() says what is missing.
    bool IsOk() const { return m_failure.empty(); }
    const std::string& Failure() const { return m_failure; }
    Kind GetKind() const { return m_kind; }

    // The Xvfb that shows the compositor's output (empty for headless).
    std::string OuterDisplay() const;
    // The absolute path of the Wayland socket ($WAYLAND_DISPLAY for clients).
    const std::string& WaylandSocket() const { return m_socket; }
    // The compositor's $XDG_RUNTIME_DIR (private to the test).
    const std::string& RuntimeDir() const { return m_runtime; }
    // XWayland's display name, e.g. ":2" (empty without XWayland).
    const std::string& XWaylandDisplay() const { return m_xwayland; }
    // The private bus's address (empty without one).
    const std::string& SessionBus() const { return m_bus; }
    // What the compositor printed so far.
    std::string Log() const;

    // The environment of a client: natively on Wayland (GDK_BACKEND=wayland,
    // no DISPLAY) or under XWayland (DISPLAY, WAYLAND_DISPLAY too, as a
    // Wayland session gives its programs).
    std::map<std::string, std::string> ClientEnvironment(bool native) const;
    // Variables a native client must not inherit.
    static std::vector<std::string> NativeUnset() { return {"DISPLAY", "XAUTHORITY"}; }
    // Starts argv[0] with this process's environment changed by env, without
    // the variables in unset (its output into outputPath when given); returns its pid.
    static pid_t StartClient(const std::vector<std::string>& argv,
                             const std::map<std::string, std::string>& env,
                             const std::vector<std::string>& unset, const std::string& outputPath = {});

    // Input and queries, for this process or a child (see NestedControl).
    const NestedControl& Control() const { return m_control; }

private:
    void StartKWin(const Options& options);
    void StartWeston(const Options& options);
    bool WaitForSocket(int timeoutMs);
    pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);

    Kind m_kind;
    std::unique_ptr<PrivateXServer> m_outer;
    TestSupport::TempDir m_folder;
    std::string m_runtime; // the compositor's XDG_RUNTIME_DIR
    std::string m_socket;
    std::string m_xwayland;
    std::string m_bus;
    pid_t m_busPid = -1;
    pid_t m_pid = -1;
    std::string m_logPath;
    std::string m_failure;
    NestedControl m_control;
};

// In the test process: runs the test again in a child inside a fresh nested
// compositor, natively on Wayland (no DISPLAY) or under its XWayland, and
// returns true with the child's exit code and output. In that child: returns
// false, and the test goes on with its body (NestedControl::FromEnvironment
// reaches the compositor).
bool RunInNestedCompositor(const char* testName, NestedCompositor::Kind kind, bool native, int& rc,
                           std::string& output, const NestedCompositor::Options& options = {});

// The body of a test that runs in a nested compositor; the outer run reports
// the child's result.
#define QM_RUN_IN_NESTED_COMPOSITOR(kind, native, ...)                                                       \
    do                                                                                                       \
    {                                                                                                        \
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();           \
        const std::string name = std::string(info->test_suite_name()) + "." + info->name();                  \
        int childRc = 0;                                                                                     \
        std::string childOutput;                                                                             \
        if (RunInNestedCompositor(name.c_str(), kind, native, childRc, childOutput, ##__VA_ARGS__))          \
        {                                                                                                    \
            EXPECT_EQ(childRc, 0) << childOutput;                                                            \
            return;                                                                                          \
        }                                                                                                    \
    } while (false)
