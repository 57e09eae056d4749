/*
 * Serves one-line requests over a Unix socket from GLib sources on the main loop. Listen makes the
 * socket and a watch that leads to OnAccept, which gives each admitted peer a Connection with its
 * own watch and timeout, held in m_connections under its descriptor. OnReadable gathers bytes
 * until a line break, then drops the connection and passes the line to the handler. An admitted
 * Connection ends in Drop, whether by answer, error, timeout or Close.
 */
#include "ui/platform/UnixSocketServer.h"

#include "platform/PeerCredentials.h"
#include "platform/UnixSocketClient.h"

#include <cerrno>
#include <cstring>
#include <glib-unix.h>
#include <glib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// The GLib callbacks hold a plain pointer to this, so it lives on the heap and both sources must
// be gone before it is freed; a watch or timeout of 0 means there is none.
struct UnixSocketServer::Connection
{
    UnixSocketServer* server = nullptr;
    int fd = -1;
    unsigned int watch = 0;
    unsigned int timeout = 0;
    std::string buffer;
};

UnixSocketServer::UnixSocketServer(Handler handler, size_t maxLine, unsigned int timeoutMs)
    : m_handler(std::move(handler)), m_peerUid(PeerCredentials::GetPeerUid), m_maxLine(maxLine),
      m_timeoutMs(timeoutMs)
{
}

UnixSocketServer::~UnixSocketServer()
{
    Close();
}

bool UnixSocketServer::Listen(const std::string& path)
{
    Close();
    if (!UnixSocketClient::FitsSocketPath(path))
        return false;
    struct stat st;
    // lstat looks at the name itself, so a symbolic link fails the socket test and is left alone,
    // as is a file of any other kind.
    if (lstat(path.c_str(), &st) == 0)
    {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid() || unlink(path.c_str()) != 0)
            return false;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        close(fd);
        return false;
    }
    // Peers are checked one by one as well, so the moment before chmod is harmless.
    if (chmod(path.c_str(), 0600) != 0 || listen(fd, 8) != 0)
    {
        close(fd);
        unlink(path.c_str());
        return false;
    }
    m_inode = lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    m_fd = fd;
    m_path = path;
    m_watch = g_unix_fd_add(
        m_fd, G_IO_IN,
        [](gint, GIOCondition, gpointer data) -> gboolean
        {
            static_cast<UnixSocketServer*>(data)->OnAccept();
            return G_SOURCE_CONTINUE;
        },
        this);
    return true;
}

void UnixSocketServer::Close()
{
    while (!m_connections.empty())
        Drop(m_connections.begin()->first);
    if (m_watch)
        g_source_remove(m_watch);
    m_watch = 0;
    if (m_fd >= 0)
    {
        close(m_fd);
        // Only our own socket goes: another server may have taken the name since.
        struct stat st;
        if (!m_path.empty() && lstat(m_path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
            st.st_ino == m_inode)
            unlink(m_path.c_str());
    }
    m_fd = -1;
    m_path.clear();
}

void UnixSocketServer::OnAccept()
{
    for (;;)
    {
        const int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        uid_t uid = 0;
        // With kMaxConnections at 8, a ninth peer is closed at once rather than left waiting.
        if (!m_peerUid(fd, uid) || !PeerCredentials::IsSameUser(uid) ||
            m_connections.size() >= kMaxConnections)
        {
            close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->server = this;
        connection->fd = fd;
        Connection* c = connection.get();
        c->watch = g_unix_fd_add(
            fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
            [](gint, GIOCondition, gpointer data) -> gboolean
            {
                auto* c = static_cast<Connection*>(data);
                c->server->OnReadable(c->fd);
                return G_SOURCE_CONTINUE; // Drop removes it
            },
            c);
        // Set once and not renewed by incoming bytes: the whole line must arrive within
        // m_timeoutMs of the accept.
        c->timeout = g_timeout_add(
            m_timeoutMs,
            [](gpointer data) -> gboolean
            {
                auto* c = static_cast<Connection*>(data);
                // GLib removes this source through the return value, so Drop must not remove it
                // too; c is freed once Drop returns.
                c->timeout = 0;
                c->server->Drop(c->fd);
                return G_SOURCE_REMOVE;
            },
            c);
        m_connections[fd] = std::move(connection);
    }
}

void UnixSocketServer::OnReadable(int fd)
{
    auto it = m_connections.find(fd);
    if (it == m_connections.end())
        return;
    Connection& c = *it->second;
    char buffer[256];
    const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n <= 0)
    {
        Drop(fd);
        return;
    }
    c.buffer.append(buffer, static_cast<size_t>(n));
    const size_t newline = c.buffer.find('\n');
    if (newline == std::string::npos)
    {
        if (c.buffer.size() >= m_maxLine)
            Drop(fd);
        return;
    }
    // The limit counts the line break: with m_maxLine 10, nine characters and the break pass (9 +
    // 1 > 10 is false), while ten bytes without a break are already dropped above.
    if (newline + 1 > m_maxLine)
    {
        Drop(fd);
        return;
    }
    const std::string line = c.buffer.substr(0, newline);
    // The handler may run the main loop; the connection is dropped before that.
    const int replyFd = dup(fd);
    // line and replyFd are copies because this frees c and closes fd; the duplicate keeps the
    // peer's connection open for the reply.
    Drop(fd);
    if (replyFd < 0)
        return;
    const std::string reply = m_handler(line) + "\n";
    send(replyFd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    close(replyFd);
}

void UnixSocketServer::Drop(int fd)
{
    auto it = m_connections.find(fd);
    if (it == m_connections.end())
        return;
    Connection& c = *it->second;
    // Sources go before the descriptor, whose number the system may hand out again as soon as it
    // is closed.
    if (c.watch)
        g_source_remove(c.watch);
    if (c.timeout)
        g_source_remove(c.timeout);
    close(c.fd);
    m_connections.erase(it);
}
