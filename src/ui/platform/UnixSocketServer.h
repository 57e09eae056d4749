// A listening Unix stream socket on the GUI thread's GLib main loop. Each
// connection from our own user sends one line and gets one line back; peers of
// other users, overlong or late lines and idle connections are dropped without
// reaching the handler. Nothing blocks.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>

class UnixSocketServer
{
public:
    // Gets one request line (without its line break) and returns the reply line.
    using Handler = std::function<std::string(const std::string& line)>;
    // How the peer's user id is found (replaceable in tests).
    using PeerUidSource = std::function<bool(int fd, uid_t& uid)>;

    UnixSocketServer(Handler handler, size_t maxLine, unsigned int timeoutMs = 2000);
    ~UnixSocketServer();
    UnixSocketServer(const UnixSocketServer&) = delete;
    UnixSocketServer& operator=(const UnixSocketServer&) = delete;

    // Replaces a socket left at path by a process that ended without removing
    // it (only a socket of our own user); the new one has mode 0600.
    bool Listen(const std::string& path);
    void Close();
    bool IsListening() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }

    void SetPeerUidSource(PeerUidSource source) { m_peerUid = std::move(source); }
    size_t OpenConnections() const { return m_connections.size(); }

    static constexpr size_t kMaxConnections = 8;

private:
    struct Connection;
    void OnAccept();
    void OnReadable(int fd);
    void Drop(int fd);

    Handler m_handler;
    PeerUidSource m_peerUid;
    size_t m_maxLine;
    unsigned int m_timeoutMs;
    int m_fd = -1;
    unsigned int m_watch = 0;
    std::string m_path;
    ino_t m_inode = 0;
    std::map<int, std::unique_ptr<Connection>> m_connections;
};
