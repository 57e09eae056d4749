/*
 * Turns a target into an xdg-open command and starts it as a child process, or hands the command
 * to a test runner when one is set.
 */
#include "platform/DesktopLauncher.h"

#include "platform/PosixProcess.h"

#include <sys/wait.h>
#include <thread>
#include <wx/filefn.h>
#include <wx/utils.h>

namespace DesktopLauncher
{
namespace
{
Runner& TestRunner()
{
    static Runner runner;
    return runner;
}

// True means only that the process started, not that the target was opened. The detached thread
// waits for the child, so the caller does not block and no zombie stays behind.
bool Spawn(const std::vector<std::string>& argv)
{
    const pid_t pid = PosixProcess::Spawn(argv, std::string());
    if (pid <= 0)
        return false;
    // xdg-open ends as soon as it handed the target over; reap it then.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}
} // namespace

std::vector<std::string> BuildCommand(const wxString& target)
{
    // A target such as "--help" would be taken for an option.
    if (target.empty() || target.StartsWith("-"))
        return {};
    wxString path;
    wxString launcher;
    // The fixed path is used without checking that it exists.
    if (!wxGetEnv("PATH", &path) || !wxFindFileInPath(&launcher, path, "xdg-open"))
        launcher = "/usr/bin/xdg-open";
    return {std::string(launcher.fn_str()), std::string(target.utf8_str())};
}

bool Open(const wxString& target)
{
    const std::vector<std::string> argv = BuildCommand(target);
    if (argv.empty())
        return false;
    if (TestRunner())
        return TestRunner()(argv);
    return Spawn(argv);
}

void SetRunnerForTesting(Runner runner)
{
    TestRunner() = std::move(runner);
}
} // namespace DesktopLauncher
