/*
 * Sends one line to a local socket server and reads one line back, all on a non-blocking socket
 * under a single deadline. Request connects, checks that the server runs as the same user, sends,
 * then collects bytes up to the first newline. Whenever the socket is not ready, WaitFor sleeps in
 * poll for what RemainingMs says is left, so the phases share timeoutMs instead of each getting it
 * anew.
 */
#include "platform/UnixSocketClient.h"

#include "platform/PeerCredentials.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// Owns the descriptor, so that each early return in Request closes it.
class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Never negative, because poll takes a negative timeout as no limit; once the deadline has passed,
// 0 makes it a mere check.
int RemainingMs(std::chrono::steady_clock::time_point end)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point end)
{
    for (;;)
    {
        pollfd p{fd, events, 0};
        const int rc = poll(&p, 1, RemainingMs(end));
        if (rc > 0)
            return true;
        // A signal only restarts the wait, with the time recomputed from the same deadline.
        if (rc == 0 || errno != EINTR)
            return false;
    }
}
} // namespace

namespace UnixSocketClient
{
bool FitsSocketPath(const std::string& socketPath)
{
    // Strictly smaller, to leave room for the terminating null: with Linux's 108-byte sun_path,
    // 107 bytes fit and 108 do not.
    return !socketPath.empty() && socketPath.size() < sizeof(sockaddr_un::sun_path);
}

bool Request(const std::string& socketPath, const std::string& line, std::string& reply, int timeoutMs,
             size_t maxLine)
{
    // Cleared first, so a failed request leaves no earlier reply behind.
    reply.clear();
    if (!FitsSocketPath(socketPath))
        return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.Get() < 0)
        return false;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        if (errno != EINPROGRESS && errno != EAGAIN)
            return false;
        if (!WaitFor(fd.Get(), POLLOUT, end))
            return false;
        int error = 0;
        socklen_t length = sizeof(error);
        if (getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return false;
    }
    // Must come before the send, so that the line never reaches a server of another user.
    uid_t peer = 0;
    if (!PeerCredentials::GetPeerUid(fd.Get(), peer) || !PeerCredentials::IsSameUser(peer))
        return false;

    const std::string message = line + "\n";
    size_t sent = 0;
    // A stream socket may take only part of the message; sent marks where the next send resumes.
    while (sent < message.size())
    {
        const ssize_t n = send(fd.Get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n > 0)
            sent += static_cast<size_t>(n);
        else if (n < 0 && (errno == EAGAIN || errno == EINTR))
        {
            if (!WaitFor(fd.Get(), POLLOUT, end))
                return false;
        }
        else
            return false;
    }
    std::string received;
    for (;;)
    {
        if (!WaitFor(fd.Get(), POLLIN, end))
            return false;
        char buffer[128];
        const ssize_t n = recv(fd.Get(), buffer, sizeof(buffer), 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // Zero means that the server closed the connection before a newline came, so the partial
        // line is dropped.
        if (n <= 0)
            return false;
        received.append(buffer, static_cast<size_t>(n));
        // The reply may arrive in several pieces, so the search covers all bytes so far; anything
        // after the newline is discarded.
        const size_t newline = received.find('\n');
        if (newline != std::string::npos)
        {
            reply = received.substr(0, newline);
            return true;
        }
        if (received.size() >= maxLine)
            return false;
    }
}
} // namespace UnixSocketClient
