// The real XDG desktop portal frontend on a private session bus of its own,
// with the tests' GlobalShortcuts backend (quillmark_portal_backend) found
// through a ".portal" file in XDG_DESKTOP_PORTAL_DIR. This process uses the
// bus ($DBUS_SESSION_BUS_ADDRESS) while the object lives.
#pragma once

#include "support/TestSupport.h"
#include "ui/platform/SessionBus.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Start brings things up in the order they depend on each other: bus, own connection, backend,
// frontend. It stops at the first step that fails and keeps the reason, so a test asks IsOk before
// it uses the object. The bus address is a variable of the whole process; objects that overlap
// must end in reverse order, as each puts back the address it found.
class PrivatePortal
{
public:
    static constexpr const char* kBackendName = "org.freedesktop.impl.portal.desktop.quillmarktest";

    // Without withPortal: the private bus alone, as on a desktop whose
    // portal offers no global shortcuts.
    explicit PrivatePortal(bool withPortal = true) { Start(withPortal); }

    ~PrivatePortal()
    {
        // The connection goes before the daemon it talks to, and the bus is the last process to
        // end, after the two that use it.
        m_connection.reset();
        for (pid_t pid : {m_frontend, m_backend, m_bus})
        {
            // A process that was not started has the pid -1, and kill(-1) would signal every
            // process this user may signal.
            if (pid > 0)
            {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
        if (m_hadAddress)
            setenv("DBUS_SESSION_BUS_ADDRESS", m_previousAddress.c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    bool IsOk() const { return m_failure.empty(); }
    const std::string& Failure() const { return m_failure; }

    // Calls a method of the backend's test interface through gdbus; its
    // printed reply, or "(failed)".
    std::string Backend(const std::string& method, const std::vector<std::string>& args = {}) const
    {
        // gdbus reads each argument as GVariant text and finds the bus through the address Start
        // has set.
        std::vector<std::string> argv = {"gdbus",
                                         "call",
                                         "--session",
                                         "--dest",
                                         kBackendName,
                                         "--object-path",
                                         "/org/freedesktop/portal/desktop",
                                         "--method",
                                         "org.quillmark.test.ShortcutsBackend." + method};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        if (TestSupport::RunCommand(argv, &out) != 0)
            return "(failed)";
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }

private:
    void Start(bool withPortal)
    {
        // Saved before any step can fail, because the destructor restores the address after a
        // failed start too. The flag tells an unset variable from an empty one.
        const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        m_hadAddress = previous != nullptr;
        m_previousAddress = previous ? previous : "";
        int fds[2];
        if (pipe(fds) != 0)
            return Fail("no pipe");
        // The daemon writes its address to the pipe's write end, which stays open across exec.
        m_bus = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                       "--print-address=" + std::to_string(fds[1])},
                      fds[1]);
        // With our copy of the write end closed, a daemon that dies early gives end of file at
        // once instead of a wait until the timeout.
        close(fds[1]);
        std::string address;
        pollfd p{fds[0], POLLIN, 0};
        // Reads byte by byte up to the newline; the minute applies to each byte, not to the whole
        // address.
        while (poll(&p, 1, 60000) > 0)
        {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            address += c;
        }
        close(fds[0]);
        if (address.empty())
            return Fail("the private session bus did not start (dbus-daemon)");
        // Must come before the connection opens and before the other programs are spawned, as they
        // inherit the address.
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        m_connection = SessionBus::Open();
        if (!m_connection)
            return Fail("no connection to the private bus");
        if (!withPortal)
            return;

        const std::string folder = m_dir.Path().utf8_string();
        if (!TestSupport::WriteBinary(m_dir.File("quillmarktest.portal"),
                                      std::string("[portal]\nDBusName=") + kBackendName +
                                          "\nInterfaces=org.freedesktop.impl.portal.GlobalShortcuts;\n"
                                          "UseIn=quillmarktest\n"))
            return Fail("no .portal file");
        // The frontend starts only once the backend owns the name that the .portal file gives.
        m_backend = Spawn({QM_PORTAL_BACKEND});
        if (!WaitForName(kBackendName))
            return Fail("the test backend did not take its name");
        // The desktop name here matches UseIn in the .portal file, which makes the frontend choose
        // the test backend.
        m_frontend = Spawn({"/usr/libexec/xdg-desktop-portal", "--replace"}, -1,
                           {"XDG_DESKTOP_PORTAL_DIR=" + folder, "XDG_CURRENT_DESKTOP=quillmarktest"});
        if (!WaitForName("org.freedesktop.portal.Desktop"))
            return Fail("the portal frontend (/usr/libexec/xdg-desktop-portal) did not start");
    }

    void Fail(const std::string& why) { m_failure = why; }

    // Asks every 50 ms for up to a minute; needs the open connection.
    bool WaitForName(const char* name) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end)
        {
            if (m_connection->NameHasOwner(name))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    static pid_t Spawn(const std::vector<std::string>& args, int keepFd = -1,
                       const std::vector<std::string>& env = {})
    {
        const pid_t pid = fork();
        // This is the parent, or a failed fork, whose -1 the caller stores like a pid.
        if (pid != 0)
            return pid;
        // The setting survives exec, so the program ends even when the test crashes and no
        // destructor runs.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // putenv keeps the pointer itself; the strings live until exec replaces the process.
        for (const std::string& entry : env)
            putenv(const_cast<char*>(entry.c_str()));
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0 && null != keepFd)
        {
            dup2(null, 1);
            if (!std::getenv("QM_PORTAL_LOG"))
                dup2(null, 2);
        }
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when exec fails. _exit skips the exit handlers and buffered output copied
        // from the test process.
        _exit(127);
    }

    // Removed after the destructor's body, so the folder exists as long as the frontend runs.
    TestSupport::TempDir m_dir;
    bool m_hadAddress = false;
    std::string m_previousAddress;
    pid_t m_bus = -1, m_backend = -1, m_frontend = -1;
    std::unique_ptr<SessionBus> m_connection;
    std::string m_failure;
};
