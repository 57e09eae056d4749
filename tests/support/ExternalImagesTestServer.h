// A small HTTP/1.1 server for the external-image tests: plain sockets on
// 127.0.0.1, one connection at a time on its own thread, canned replies by
// request target, optional stalls and trickled bodies. It records the request
// targets it received, and stops with the object or by itself after a minute.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ImageTest
{
struct Reply
{
    std::string head; // status line and header lines, each ending with "\r\n"
    std::string body;
    size_t stallAfter = std::string::npos; // body bytes sent before the server goes quiet
    int stallMs = 0;                       // how long it stays quiet before closing
    size_t trickleBytes = 0;               // when set: the body goes out in pieces this large
    int trickleMs = 0;                     // with this pause between pieces
};

class HttpServer
{
public:
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    bool IsRunning() const { return m_port != 0; }
    int Port() const { return m_port; }
    std::string Url(const std::string& target) const; // http://127.0.0.1:<port><target>

    // Replies by request target (path and query); a target without its own
    // reply falls back to the reply of its path, else 404.
    void Set(const std::string& target, const Reply& reply);
    void Serve(const std::string& target, const std::string& body, const std::string& type = "image/png",
               bool withLength = true);
    void Redirect(const std::string& target, int status, const std::string& location);
    void Status(const std::string& target, int status);

    std::vector<std::string> Requests() const; // request targets in arrival order
    void ClearRequests();
    // Replies that the client left before the server had finished them, while
    // it trickled the body or stayed quiet.
    int HangUps() const { return m_hangUps.load(); }
    // Waits (a few seconds at most) until HangUps() reaches count.
    bool WaitForHangUps(int count) const;

private:
    void Run();
    void Answer(int fd);
    bool SendAll(int fd, const char* data, size_t size);

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_hangUps{0};
    mutable std::mutex m_mutex;
    std::map<std::string, Reply> m_replies;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

// PNG bytes of a width by height picture.
std::string PngBytes(int width, int height);
} // namespace ImageTest
