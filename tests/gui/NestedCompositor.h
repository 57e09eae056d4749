// Window tests on a Wayland desktop: KWin or weston nested in a private Xvfb
// (or weston's headless backend, which has no seat), with programs started
// natively on Wayland or under the compositor's XWayland, and real input
// through the nested seat by xdotool on the outer X server.
#pragma once

#include "PrivateXServer.h"
#include "support/TestSupport.h"

#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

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
    // the variables in unset; returns its pid.
    static pid_t StartClient(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                             const std::vector<std::string>& unset);

    // Input on the outer X server, received by the compositor's seat. The
    // pointer is moved into the output first; x and y are output coordinates.
    bool Xdotool(const std::vector<std::string>& args) const;
    bool PointAt(int x, int y) const;
    bool Click(int x, int y) const;
    bool Type(const std::string& text) const;
    bool Key(const std::string& keys) const; // xdotool key names: "ctrl+s"

    // KWin only, on the private bus: runs a KWin script and returns the lines
    // it printed with print() (without KWin's "js: " prefix). The script's
    // lines must begin with marker to be returned.
    std::vector<std::string> RunKWinScript(const std::string& source, const std::string& marker,
                                           int timeoutMs = 10000) const;
    // KWin only: "resourceClass|caption" of the active window, or empty.
    std::string KWinActiveWindow() const;
    // KWin only: the window with caption is the active one within timeoutMs.
    bool WaitForKWinActive(const std::string& caption, int timeoutMs = 60000) const;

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
    mutable int m_scripts = 0;
};
