/*
 * Starts programs in sessions of their own and reports when they end, by two separate routes.
 * ChildHasEnded polls by process id and reaps, so it suits only children of this process.
 * ProcessHandle waits on a descriptor, which Open must obtain first, and leaves the reaping
 * undone.
 */
#include "platform/PosixProcess.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace PosixProcess
{
pid_t Spawn(const std::vector<std::string>& argv, const std::string& workFolder)
{
    if (argv.empty() || argv[0].empty())
        return -1;
    std::vector<char*> args;
    // The pointers borrow argv's strings, which outlive the spawn call.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    if (!workFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workFolder.c_str());
    // The new program gets standard input, output and error only.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

bool ChildHasEnded(pid_t pid)
{
    if (pid <= 0)
        return true;
    int status = 0;
    // Nonzero covers a child reaped just now and also -1, as when an earlier call has already
    // reaped it; 0 means it still runs.
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    return r != 0;
}

ProcessHandle::~ProcessHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ProcessHandle::Open(pid_t pid)
{
    // A second Open is refused, since it would overwrite and leak the descriptor already held.
    if (m_fd >= 0 || pid <= 0)
        return false;
    m_fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    return m_fd >= 0;
}

bool ProcessHandle::WaitForExit(int timeoutMs) const
{
    if (m_fd < 0)
        return false;
    // One deadline for the whole loop, so a poll restarted after a signal waits only for the time
    // left.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                .count();
        pollfd p{m_fd, POLLIN, 0};
        // A negative timeout would make poll wait without end, hence the 0.
        const int r = ::poll(&p, 1, left < 0 ? 0 : static_cast<int>(left));
        if (r > 0)
            return true;
        if (r == 0 || errno != EINTR)
            return false;
    }
}
} // namespace PosixProcess
