// A private Xvfb for tests that grab keys on the root window or inject keys,
// so they neither disturb nor are disturbed by window tests running at the
// same time on the shared display.
#pragma once

#include "support/TestSupport.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <glib.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <wx/app.h>

class PrivateXServer
{
public:
    explicit PrivateXServer(const char* screen = "640x480x24")
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string fd = std::to_string(fds[1]);
        m_pid = fork();
        if (m_pid == 0)
        {
            close(fds[0]);
            prctl(PR_SET_PDEATHSIG, SIGTERM); // never outlives a crashed test
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0)
            {
                dup2(null, 1);
                dup2(null, 2);
            }
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", screen,
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (m_pid > 0 && poll(&p, 1, 10000) > 0)
        {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty())
            m_name = ":" + number;
    }
    ~PrivateXServer()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool IsOk() const { return !m_name.empty(); }
    const char* Name() const { return m_name.c_str(); }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

// Runs the GUI thread's main loop and wx's queued events until done() holds
// or the time is up; returns done(). Like TestSupport::WaitFor, the bound by
// default is a minute, what only a broken program reaches; a shorter one is
// for a wait on something that must not happen.
inline bool PumpUntil(const std::function<bool()>& done, int milliseconds = 60000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        while (g_main_context_iteration(nullptr, FALSE))
        {
        }
        if (wxTheApp)
            wxTheApp->ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline void PumpFor(int milliseconds)
{
    PumpUntil([] { return false; }, milliseconds);
}

// For a test that needs the display (its clipboard) to itself. In the test
// process: runs the test again in a child on a private display and returns
// true with the child's exit code and output. In that child: returns false,
// and the test goes on with its body.
inline bool RunOnPrivateDisplay(const char* testName, int& rc, std::string& output)
{
    if (std::getenv("QM_PRIVATE_CLIPBOARD"))
        return false;
    PrivateXServer server;
    if (!server.IsOk())
    {
        rc = -1;
        output = "no private X server";
        return true;
    }
    const char* display = std::getenv("DISPLAY");
    const std::string previous = display ? display : "";
    setenv("DISPLAY", server.Name(), 1);
    setenv("QM_PRIVATE_CLIPBOARD", "1", 1);
    rc = TestSupport::RunCommand({"/proc/self/exe", std::string("--gtest_filter=") + testName}, &output);
    unsetenv("QM_PRIVATE_CLIPBOARD");
    setenv("DISPLAY", previous.c_str(), 1);
    return true;
}
