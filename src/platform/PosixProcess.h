// Starting programs with an argument array (no shell) and watching one exact
// process until it ends.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace PosixProcess
{
// Starts argv[0] (a path) with argv in its own session, working folder
// workFolder; returns the process id or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& workFolder);

// True when the started child has ended (it is reaped) or is unknown.
bool ChildHasEnded(pid_t pid);

// A handle on exactly one running process (a pidfd), so that a recycled
// process id is never mistaken for it.
class ProcessHandle
{
public:
    ProcessHandle() = default;
    ~ProcessHandle();
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    bool Open(pid_t pid);
    bool IsOpen() const { return m_fd >= 0; }
    // True once the process has ended, waiting at most timeoutMs.
    bool WaitForExit(int timeoutMs) const;

private:
    int m_fd = -1;
};
} // namespace PosixProcess
