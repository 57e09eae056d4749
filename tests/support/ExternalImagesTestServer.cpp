/*
 * Answers HTTP requests on the loopback interface from a table of canned replies, so that a client
 * can be tested against slow, broken-off or odd responses. The constructor binds a port and starts
 * the thread in Run, which accepts a connection, lets Answer read the request and send the reply,
 * then closes it. The test's thread fills the table and reads the request log while that thread
 * runs, so both are guarded by m_mutex, and the stop flag and hang-up count are atomic. Every wait
 * is cut into short steps that check the stop flag, which keeps the destructor's join brief.
 */
#include "ExternalImagesTestServer.h"

#include "markdown/MarkdownImages.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/image.h>

namespace ImageTest
{
namespace
{
// Checked in Run between connections only, so a reply already under way may outlast it.
constexpr auto kLifetime = std::chrono::seconds(60);

// A closed connection polls as readable and then yields 0 bytes, or an error after a reset. No
// event within the zero timeout means the client is still there. A byte that does arrive is
// consumed, so call this only once the request has been read.
bool ClientGone(int fd)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    char c;
    return ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}
} // namespace

HttpServer::HttpServer()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname reads back below; test runs in
    // parallel therefore don't collide.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 16) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    // Set only after all three calls succeeded, so IsRunning stays false on failure, and before
    // the thread starts, so it never changes while Run is active.
    m_port = ntohs(address.sin_port);
    m_thread = std::thread(&HttpServer::Run, this);
}

HttpServer::~HttpServer()
{
    // The order matters: the thread must have ended before the socket is closed, or it could poll
    // a descriptor number that has been reused.
    m_stop.store(true);
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
}

std::string HttpServer::Url(const std::string& target) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + target;
}

void HttpServer::Set(const std::string& target, const Reply& reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies[target] = reply;
}

void HttpServer::Serve(const std::string& target, const std::string& body, const std::string& type,
                       bool withLength)
{
    Reply r;
    r.head = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\n";
    // Without a length the client learns the end of the body only from the close of the
    // connection.
    if (withLength)
        r.head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    r.body = body;
    Set(target, r);
}

void HttpServer::Redirect(const std::string& target, int status, const std::string& location)
{
    Reply r;
    r.head = "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + location +
             "\r\nContent-Length: 0\r\n";
    Set(target, r);
}

void HttpServer::Status(const std::string& target, int status)
{
    Reply r;
    r.head = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
    // A 304 response carries no body by the HTTP standard. Any other status gets the 19-byte page
    // and "Content-Length: 19".
    if (status != 304)
    {
        r.body = "<html>status</html>";
        r.head += "Content-Type: text/html\r\nContent-Length: " + std::to_string(r.body.size()) + "\r\n";
    }
    Set(target, r);
}

std::vector<std::string> HttpServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void HttpServer::ClearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

bool HttpServer::WaitForHangUps(int count) const
{
    // 1000 steps of 10 ms make about ten seconds. The count is read again after the loop, so a
    // hang-up during the last sleep still counts.
    for (int waited = 0; waited < 10000 && m_hangUps.load() < count; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return m_hangUps.load() >= count;
}

void HttpServer::Run()
{
    const auto end = std::chrono::steady_clock::now() + kLifetime;
    while (!m_stop.load() && std::chrono::steady_clock::now() < end)
    {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Runs on this same thread, so a stalled reply keeps later clients waiting in the listen
        // queue.
        Answer(fd);
        ::close(fd);
    }
}

// Loops because send may take only part of the data. A full socket buffer is retried every 50 ms
// with no deadline but the stop flag; MSG_NOSIGNAL turns a vanished client into an error instead
// of a SIGPIPE that would end the process.
bool HttpServer::SendAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        if (m_stop.load())
            return false;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void HttpServer::Answer(int fd)
{
    std::string request;
    // A client that sends no complete header within two seconds is dropped without a reply, so it
    // can't block the others.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536)
    {
        if (m_stop.load() || std::chrono::steady_clock::now() >= until)
            return;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        request.append(buffer, static_cast<size_t>(n));
    }
    const size_t space = request.find(' ');
    const size_t space2 = request.find(' ', space + 1);
    if (space == std::string::npos || space2 == std::string::npos)
        return;
    // For "GET /a.png?x=1 HTTP/1.1" the spaces are at 3 and 14, which gives the 10 characters
    // "/a.png?x=1".
    const std::string target = request.substr(space + 1, space2 - space - 1);
    Reply reply;
    {
        // The reply is copied under the lock and sent after it is released, so tests can call Set
        // or Requests during a long stall.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(target);
        auto it = m_replies.find(target);
        // Without a "?" find gives npos, substr the whole target, and the second lookup misses
        // too.
        if (it == m_replies.end())
            it = m_replies.find(target.substr(0, target.find('?')));
        if (it != m_replies.end())
            reply = it->second;
        else
            reply.head = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n";
    }
    const std::string head = reply.head + "Connection: close\r\n\r\n";
    if (!SendAll(fd, head.data(), head.size()))
        return;
    // The default npos selects the whole body. With a body of 100, stallAfter 30 and trickleBytes
    // 8, the pieces are 8, 8, 8 and 6 bytes, and then the stall begins.
    const size_t first = std::min(reply.stallAfter, reply.body.size());
    size_t sent = 0;
    while (sent < first)
    {
        const size_t piece = reply.trickleBytes ? std::min(reply.trickleBytes, first - sent) : first - sent;
        if (!SendAll(fd, reply.body.data() + sent, piece))
        {
            // A failed send counts as a hang-up only while trickling, and not when the server
            // itself is stopping.
            if (reply.trickleBytes && !m_stop.load())
                ++m_hangUps;
            return;
        }
        sent += piece;
        for (int waited = 0; reply.trickleBytes && waited < reply.trickleMs; waited += 10)
        {
            if (m_stop.load())
                return;
            if (ClientGone(fd))
            {
                ++m_hangUps;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // A stallAfter beyond the end of the body still stalls, after all of it has been sent.
    if (reply.stallAfter == std::string::npos)
        return;
    for (int waited = 0; waited < reply.stallMs; waited += 10)
    {
        if (m_stop.load())
            return;
        if (ClientGone(fd))
        {
            ++m_hangUps;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string PngBytes(int width, int height)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), 40, 120, 200);
    // The buffer is copied into the string with its length, since PNG data contains zero bytes.
    const wxMemoryBuffer png = MarkdownImages::EncodePng(image);
    return std::string(static_cast<const char*>(png.GetData()), png.GetDataLen());
}
} // namespace ImageTest
