/*
 * Runs a graphical test inside a private Wayland compositor, KWin or Weston. The NestedCompositor
 * constructor makes temporary folders, then an outer X server unless headless, then an optional
 * session bus, and last the compositor, which depends on all of these; a failing stage leaves its
 * reason in m_failure instead of throwing. RunInNestedCompositor starts the test program again as
 * a client and passes NestedControl's values on in the environment. Through them the child sends
 * input to the outer X server and questions KWin over the bus, with the answers read from the
 * compositor's log.
 */
#include "NestedCompositor.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using TestSupport::WaitFor;

namespace
{
// A compositor that has not come up in this time is broken.
constexpr int kStartTimeoutMs = 60000;

// Connecting proves that the compositor is listening, which the mere presence of the socket file
// would not. The path must leave room for the closing null: where sun_path holds 108 bytes, 107
// characters fit and 108 are refused.
bool CanConnect(const std::string& path)
{
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// Starts from this process's own variables, drops those named in env or unset, then appends env,
// so a name in both ends up set. With A=1 and B=2 inherited, env {A: 3} and unset {B}, these two
// come down to A=3.
std::vector<std::string> Environment(const std::map<std::string, std::string>& env,
                                     const std::vector<std::string>& unset)
{
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e)
    {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (env.find(name) == env.end() && std::find(unset.begin(), unset.end(), name) == unset.end())
            entries.push_back(entry);
    }
    for (const auto& [k, v] : env)
        entries.push_back(k + "=" + v);
    return entries;
}

// Runs argv with the given environment; the child gets its own process
// group, so that what it starts ends with it. stdout and stderr go to log
// (or nowhere); outFd, when set, stays open in the child.
pid_t SpawnChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 const std::string& log, int keepFd, bool ownGroup)
{
    std::vector<std::string> entries = environment;
    std::vector<char*> envp, args;
    // envp and args point into these copies, so the strings must not move or be freed before the
    // exec. Both arrays are complete before the fork, which leaves the child little to do.
    for (std::string& e : entries)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (std::string& a : argCopy)
        args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        // The destructor signals the group by the negated pid, which works only if the child leads
        // a group of its own.
        if (ownGroup)
            setpgid(0, 0);
        // Should the parent die without running destructors, the kernel sends the child SIGTERM.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int out = open(log.empty() ? "/dev/null" : log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (out >= 0)
        {
            dup2(out, 1);
            dup2(out, 2);
        }
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0)
            dup2(null, 0);
        // Has to follow the dup2 calls, since it closes out and null as well. Their copies at 0, 1
        // and 2 remain, and so does keepFd, unless it is -1.
        for (int fd = 3; fd < 1024; ++fd)
        {
            if (fd != keepFd)
                close(fd);
        }
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// waitpid returns 0 while the child runs. Once it has ended, the same call reaps it, so after a
// false result the pid must not be signalled or waited for again. Pids of 0 and -1 are excluded
// because waitpid would take them to mean other children.
bool Alive(pid_t pid)
{
    return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0;
}

// Tabs are kept: KWinActiveWindow needs both separators even when the caption after the second is
// empty.
std::string Trim(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}
} // namespace

NestedCompositor::NestedCompositor(Kind kind, const Options& options) : m_kind(kind)
{
    const std::string root = m_folder.Path().utf8_string();
    m_runtime = root + "/runtime";
    for (const char* sub : {"/runtime", "/home", "/config", "/data", "/cache", "/bin"})
        mkdir((root + sub).c_str(), 0700);
    m_logPath = root + "/compositor.log";
    if (kind != Kind::WestonHeadless)
    {
        m_outer = std::make_unique<PrivateXServer>("1280x1024x24");
        if (!m_outer->IsOk())
        {
            m_failure = "no private X server for the compositor";
            return;
        }
    }
    if (options.sessionBus)
    {
        int fds[2];
        if (pipe(fds) != 0)
        {
            m_failure = "no pipe";
            return;
        }
        const std::vector<std::string> argv = {"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                               "--print-address=" + std::to_string(fds[1])};
        m_busPid = SpawnChild(argv, Environment({}, {}), "", fds[1], true);
        // With this copy left open, the read below would not see end of file when the daemon exits
        // early.
        close(fds[1]);
        std::string address;
        pollfd p{fds[0], POLLIN, 0};
        // Reads byte by byte up to the newline, because a running daemon keeps its end open and no
        // end of file follows the address. The time limit applies to each byte.
        while (poll(&p, 1, kStartTimeoutMs) > 0)
        {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            address += c;
        }
        close(fds[0]);
        if (address.empty())
        {
            m_failure = "the private session bus did not start (dbus-daemon)";
            return;
        }
        m_bus = address;
    }
    if (kind == Kind::KWin)
        StartKWin(options);
    else
        StartWeston(options);
    m_control = NestedControl(OuterDisplay(), m_bus, m_logPath, kind == Kind::KWin);
}

// Stops the compositor before the bus it uses. The outer X server outlives both, being a member
// destroyed after this body.
NestedCompositor::~NestedCompositor()
{
    for (pid_t* pid : {&m_pid, &m_busPid})
    {
        if (*pid > 0)
        {
            kill(-*pid, SIGTERM);
            // Reaches the process itself in case it has not yet called setpgid and the group does
            // not exist.
            kill(*pid, SIGTERM);
            waitpid(*pid, nullptr, 0);
            // What the group started (XWayland, helpers) goes too.
            kill(-*pid, SIGKILL);
        }
    }
}

// Private folders replace the inherited ones, DISPLAY names the outer server if there is one, and
// extra overrides both. WAYLAND_DISPLAY and WAYLAND_SOCKET are removed so that the compositor does
// not attach to a surrounding Wayland session.
pid_t NestedCompositor::Spawn(const std::vector<std::string>& argv,
                              const std::map<std::string, std::string>& extra)
{
    const std::string root = m_folder.Path().utf8_string();
    std::map<std::string, std::string> env = {
        {"XDG_RUNTIME_DIR", m_runtime},
        {"HOME", root + "/home"},
        {"XDG_CONFIG_HOME", root + "/config"},
        {"XDG_DATA_HOME", root + "/data"},
        {"XDG_CACHE_HOME", root + "/cache"},
        // Never the user's bus: the private one or none.
        {"DBUS_SESSION_BUS_ADDRESS", m_bus.empty() ? "unix:path=" + root + "/no-bus" : m_bus},
    };
    if (m_outer)
        env["DISPLAY"] = m_outer->Name();
    for (const auto& [k, v] : extra)
        env[k] = v;
    return SpawnChild(argv, Environment(env, {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XAUTHORITY"}), m_logPath,
                      -1, true);
}

// The binary's copy, the probe script and kdeglobals must be in place before Spawn, as KWin uses
// them from its start. Afterwards this waits for the socket and, with XWayland, for the file the
// probe writes.
void NestedCompositor::StartKWin(const Options& options)
{
    const std::string root = m_folder.Path().utf8_string();
    // The installed binary carries a file capability that keeps it from
    // starting in a container; a plain copy runs.
    const std::string binary = root + "/bin/kwin_wayland";
    const std::string bytes = TestSupport::ReadBinary("/usr/bin/kwin_wayland");
    if (bytes.empty() || !TestSupport::WriteBinary(wxString::FromUTF8(binary), bytes) ||
        chmod(binary.c_str(), 0755) != 0)
    {
        m_failure = "kwin_wayland is not installed";
        return;
    }
    // Name() + 1 skips the colon of the display name, so :7 gives wayland-qm-7.
    const std::string name = std::string("wayland-qm-") + (m_outer->Name() + 1);
    m_socket = m_runtime + "/" + name;
    std::vector<std::string> argv = {binary,
                                     "--x11-display",
                                     m_outer->Name(),
                                     "--socket",
                                     name,
                                     "--no-lockscreen",
                                     "--width",
                                     std::to_string(options.width),
                                     "--height",
                                     std::to_string(options.height)};
    const std::string displayFile = root + "/xwayland-display";
    if (options.xwayland)
    {
        // KWin starts this once XWayland is up, with DISPLAY naming it.
        const std::string probe = root + "/bin/report-display";
        // The script writes a .new file and renames it, so the wait below finds either no file or
        // the full display name, never half of it.
        TestSupport::WriteBinary(wxString::FromUTF8(probe),
                                 "#!/bin/sh\nprintf %s \"$DISPLAY\" > \"" + displayFile + ".new\" && mv \"" +
                                     displayFile + ".new\" \"" + displayFile + "\"\n");
        chmod(probe.c_str(), 0755);
        argv.insert(argv.end(), {"--xwayland", probe});
    }
    // No animations: windows map and raise at once.
    TestSupport::WriteBinary(wxString::FromUTF8(root + "/config/kdeglobals"),
                             "[KDE]\nAnimationDurationFactor=0\n");
    m_pid = Spawn(argv, {});
    if (!WaitForSocket(kStartTimeoutMs))
        return;
    if (options.xwayland)
    {
        if (!WaitFor([&] { return !TestSupport::ReadBinary(wxString::FromUTF8(displayFile)).empty(); },
                     kStartTimeoutMs))
        {
            m_failure = "KWin's XWayland did not start:\n" + Log();
            return;
        }
        m_xwayland = TestSupport::ReadBinary(wxString::FromUTF8(displayFile));
    }
}

void NestedCompositor::StartWeston(const Options& options)
{
    const bool headless = m_kind == Kind::WestonHeadless;
    const std::string name = headless ? "wayland-qm-h" + std::to_string(getpid())
                                      : std::string("wayland-qm-") + (m_outer->Name() + 1);
    m_socket = m_runtime + "/" + name;
    std::vector<std::string> argv = {"weston",
                                     headless ? "--backend=headless-backend.so" : "--backend=x11-backend.so",
                                     "--socket=" + name,
                                     "--width=" + std::to_string(options.width),
                                     "--height=" + std::to_string(options.height),
                                     "--idle-time=0"};
    if (options.xwayland)
        argv.push_back("--xwayland");
    m_pid = Spawn(argv, {});
    if (!WaitForSocket(kStartTimeoutMs))
        return;
    if (options.xwayland)
    {
        // The display is taken from the log: if the marker is followed by :1 and a line end,
        // m_xwayland becomes ":1".
        const std::string marker = "xserver listening on display ";
        if (!WaitFor([&] { return Log().find(marker) != std::string::npos; }, kStartTimeoutMs))
        {
            m_failure = "weston's XWayland did not start:\n" + Log();
            return;
        }
        const std::string log = Log();
        const size_t at = log.find(marker) + marker.size();
        m_xwayland = log.substr(at, log.find_first_of("\r\n", at) - at);
    }
}

bool NestedCompositor::WaitForSocket(int timeoutMs)
{
    if (m_pid <= 0)
    {
        m_failure = "the compositor could not be started";
        return false;
    }
    bool ended = false;
    const bool up = WaitFor(
        [&]
        {
            // An early exit also stops the wait, so a compositor that fails at once is reported
            // without using up the timeout. The flag then tells this case from a socket that
            // answered.
            if (!Alive(m_pid))
            {
                ended = true;
                return true;
            }
            return CanConnect(m_socket);
        },
        timeoutMs);
    if (!up || ended)
    {
        // Alive has already reaped the process; -1 keeps the destructor from signalling a pid that
        // may have been reused.
        if (ended)
            m_pid = -1;
        m_failure =
            std::string(ended ? "the compositor ended" : "the compositor serves no socket") + ":\n" + Log();
        return false;
    }
    return true;
}

std::string NestedCompositor::OuterDisplay() const
{
    return m_outer ? m_outer->Name() : "";
}

std::string NestedCompositor::Log() const
{
    return TestSupport::ReadBinary(wxString::FromUTF8(m_logPath));
}

std::map<std::string, std::string> NestedCompositor::ClientEnvironment(bool native) const
{
    std::map<std::string, std::string> env = {{"WAYLAND_DISPLAY", m_socket}};
    if (native)
        env["GDK_BACKEND"] = "wayland";
    else
        env["DISPLAY"] = m_xwayland;
    if (!m_bus.empty())
        env["DBUS_SESSION_BUS_ADDRESS"] = m_bus;
    env["XDG_SESSION_TYPE"] = "wayland";
    env["XDG_CURRENT_DESKTOP"] = m_kind == Kind::KWin ? "KDE" : "weston";
    return env;
}

// Unlike SpawnChild, this leaves the client in the caller's process group with its inherited
// descriptors. There is no PATH search, so argv[0] must be a path. An empty outputPath leaves
// stdout and stderr alone. A failed exec shows as exit code 127, and the caller has to wait for
// the pid.
pid_t NestedCompositor::StartClient(const std::vector<std::string>& argv,
                                    const std::map<std::string, std::string>& env,
                                    const std::vector<std::string>& unset, const std::string& outputPath)
{
    std::vector<std::string> entries = Environment(env, unset);
    std::vector<char*> envp, args;
    for (std::string& e : entries)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (std::string& a : argCopy)
        args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        if (!outputPath.empty())
        {
            const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0)
            {
                dup2(out, 1);
                dup2(out, 2);
            }
        }
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// Counterpart of Exported, used in the child. Unset variables become empty strings, with which
// Xdotool and RunKWinScript give up at once.
NestedControl NestedControl::FromEnvironment()
{
    auto Get = [](const char* name)
    {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    return NestedControl(Get("QM_NESTED_OUTER_DISPLAY"), Get("QM_NESTED_BUS"), Get("QM_NESTED_LOG"),
                         Get("QM_NESTED_KIND") == "kwin");
}

std::map<std::string, std::string> NestedControl::Exported() const
{
    return {{"QM_NESTED_OUTER_DISPLAY", m_outer},
            {"QM_NESTED_BUS", m_bus},
            {"QM_NESTED_LOG", m_log},
            {"QM_NESTED_KIND", m_kwin ? "kwin" : "weston"}};
}

std::string NestedControl::Log() const
{
    return TestSupport::ReadBinary(wxString::FromUTF8(m_log));
}

// Input goes to the outer X server, where the compositor's window receives it much as from a real
// mouse or keyboard. Headless Weston has no outer display, so the result is false.
bool NestedControl::Xdotool(const std::vector<std::string>& args) const
{
    if (m_outer.empty())
        return false;
    std::vector<std::string> argv = {"env", "DISPLAY=" + m_outer, "xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return TestSupport::RunCommand(argv) == 0;
}

bool NestedControl::PointAt(int x, int y) const
{
    // The output window sits at the outer screen's origin.
    return Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
}

bool NestedControl::Click(int x, int y) const
{
    return PointAt(x, y) && Xdotool({"click", "1"});
}

bool NestedControl::Type(const std::string& text) const
{
    return Xdotool({"type", "--delay", "40", text});
}

bool NestedControl::Key(const std::string& keys) const
{
    return Xdotool({"key", "--delay", "40", keys});
}

// Loads source into the running KWin, waits for the first log line with the marker and returns the
// matching lines found by then. The result is empty for another compositor, without a bus, or when
// nothing was printed in time.
std::vector<std::string> NestedControl::RunKWinScript(const std::string& source, const std::string& marker,
                                                      int timeoutMs) const
{
    std::vector<std::string> lines;
    if (!m_kwin || m_bus.empty())
        return lines;
    const std::string name = "qmscript" + std::to_string(getpid()) + "_" + std::to_string(++m_scripts);
    const std::string path = m_log + "." + name + ".js";
    if (!TestSupport::WriteBinary(wxString::FromUTF8(path), source))
        return lines;
    // Taken before the script runs: the search starts at this offset, so answers to earlier
    // scripts with the same marker are not mistaken for this one's.
    const size_t before = Log().size();
    auto Call = [&](std::vector<std::string> rest)
    {
        std::vector<std::string> argv = {"env",          "DBUS_SESSION_BUS_ADDRESS=" + m_bus,
                                         "gdbus",        "call",
                                         "--session",    "--dest",
                                         "org.kde.KWin", "--object-path",
                                         "/Scripting",   "--method"};
        argv.insert(argv.end(), rest.begin(), rest.end());
        return TestSupport::RunCommand(argv) == 0;
    };
    if (Call({"org.kde.kwin.Scripting.loadScript", path, name}) && Call({"org.kde.kwin.Scripting.start"}))
    {
        const std::string prefix = "js: " + marker;
        WaitFor([&] { return Log().find(prefix, before) != std::string::npos; }, timeoutMs);
        const std::string log = Log();
        size_t at = before;
        while ((at = log.find(prefix, at)) != std::string::npos)
        {
            const size_t end = log.find('\n', at);
            // Skips the four characters "js: " but keeps the marker, so "js: QMACTIVE:12" becomes
            // "QMACTIVE:12".
            lines.push_back(
                Trim(log.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4)));
            at = end == std::string::npos ? log.size() : end;
        }
    }
    Call({"org.kde.kwin.Scripting.unloadScript", name});
    unlink(path.c_str());
    return lines;
}

std::optional<NestedControl::KWinWindow> NestedControl::KWinActiveWindow() const
{
    const std::vector<std::string> lines = RunKWinScript(
        "var c = workspace.activeClient;\n"
        "print('QMACTIVE:' + (c ? c.pid + '\\t' + c.resourceClass + '\\t' + c.caption : ''));\n",
        "QMACTIVE:");
    if (lines.empty())
        return std::nullopt;
    const std::string line = lines.back().substr(std::strlen("QMACTIVE:"));
    // For 12, kate and Notes parted by tabs, first is 2 and second is 7: the class is the 4
    // characters from 3, and the caption starts at 8 and may hold further tabs. Without an active
    // window the line is empty, both are npos and the result is nullopt.
    const size_t first = line.find('\t');
    const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    if (second == std::string::npos)
        return std::nullopt;
    KWinWindow window;
    window.pid = std::atol(line.substr(0, first).c_str());
    window.resourceClass = line.substr(first + 1, second - first - 1);
    window.caption = line.substr(second + 1);
    return window;
}

bool NestedControl::WaitForKWinActive(long pid, int timeoutMs) const
{
    return WaitFor(
        [&]
        {
            const std::optional<KWinWindow> active = KWinActiveWindow();
            return active && active->pid == pid;
        },
        timeoutMs);
}

// Returns true in the parent, where rc and output hold the child's result, and false in the child,
// where the caller goes on with the test itself. QM_NESTED_KIND, set through Exported, tells them
// apart and stops endless nesting.
bool RunInNestedCompositor(const char* testName, NestedCompositor::Kind kind, bool native, int& rc,
                           std::string& output, const NestedCompositor::Options& options)
{
    if (std::getenv("QM_NESTED_KIND"))
        return false;
    NestedCompositor::Options wanted = options;
    // A client that is not native connects over X11, so it needs XWayland whatever the options
    // say.
    wanted.xwayland = wanted.xwayland || !native;
    NestedCompositor compositor(kind, wanted);
    if (!compositor.IsOk())
    {
        rc = -1;
        output = compositor.Failure();
        return true;
    }
    std::map<std::string, std::string> env = compositor.ClientEnvironment(native);
    env["XDG_RUNTIME_DIR"] = compositor.RuntimeDir();
    for (const auto& [k, v] : compositor.Control().Exported())
        env[k] = v;
    std::vector<std::string> unset;
    if (native)
        unset = NestedCompositor::NativeUnset();
    TestSupport::TempDir folder;
    const std::string outputPath = folder.File("output").utf8_string();
    const pid_t pid = NestedCompositor::StartClient(
        {"/proc/self/exe", std::string("--gtest_filter=") + testName}, env, unset, outputPath);
    int status = 0;
    waitpid(pid, &status, 0);
    // Exit code 1 stays 1, and death by signal 11 gives 128 + 11 = 139, as shells report it. -1
    // stands for a failed fork here and a failed compositor above.
    rc = pid < 0 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    output = TestSupport::ReadBinary(wxString::FromUTF8(outputPath));
    if (rc != 0)
        output += "\n--- compositor ---\n" + compositor.Log();
    return true;
}
