// Another program on an X server that owns the clipboard and serves its
// content, optionally marked as a password manager's secret.
#pragma once

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
// Xlib's macros (None, Bool) clash with gtest: include this after it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

// Holds the clipboard on a connection and thread of its own, so it can answer requests while the
// test's thread is busy or blocked. Once the thread runs, it alone uses the X connection; other
// threads only queue content under the mutex and wake it through a pipe. The destructor touches
// the connection again after the thread has been joined.
class ClipboardOwner
{
public:
    // With a title, its window is mapped, as a program the user copies in.
    explicit ClipboardOwner(const char* display, const char* title = nullptr)
    {
        // On failure the constructor just returns; without a running thread IsOk stays false.
        m_display = XOpenDisplay(display);
        if (!m_display)
            return;
        const unsigned size = title ? 200 : 1;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, size, size, 0, 0, 0);
        if (title)
        {
            XStoreName(m_display, m_window, title);
            XMapWindow(m_display, m_window);
            XFlush(m_display);
        }
        // The thread starts last, after the window and the pipe exist, because it uses both
        // without checking them.
        if (pipe(m_wake) != 0)
            return;
        m_thread = std::thread([this] { Serve(); });
    }
    ~ClipboardOwner()
    {
        // The order matters: set the flag, wake the thread out of poll, join it, and only then
        // close the pipe and the connection it was using.
        if (m_thread.joinable())
        {
            m_stop = true;
            Wake();
            m_thread.join();
        }
        if (m_wake[0] >= 0)
        {
            close(m_wake[0]);
            close(m_wake[1]);
        }
        if (m_display)
            XCloseDisplay(m_display);
    }

    bool IsOk() const { return m_thread.joinable(); }

    // Returns at once; the thread takes ownership of the clipboard a little later, so a caller has
    // to wait before relying on the new content.
    void Copy(const std::string& text, bool secret)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pending.push_back({text, secret});
        }
        Wake();
    }

private:
    struct Content
    {
        std::string text;
        bool secret = false;
    };

    // One byte makes poll return early. The result can be ignored, as poll also times out after
    // 100 ms and the loop then looks at the queue and the stop flag anyway.
    void Wake()
    {
        const char c = 1;
        [[maybe_unused]] const ssize_t n = write(m_wake[1], &c, 1);
    }

    // Each round takes over at most one queued content, answers the X events that have arrived,
    // then sleeps until there is more to do.
    void Serve()
    {
        Display* d = m_display;
        const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
        const Atom targets = XInternAtom(d, "TARGETS", False);
        const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
        const Atom hint = XInternAtom(d, "x-kde-passwordManagerHint", False);
        Content current;
        while (!m_stop)
        {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Contents are served in the order they were copied. One that is still queued
                // after this round waits for the next wake-up or for the timeout.
                if (!m_pending.empty())
                {
                    current = m_pending.front();
                    m_pending.pop_front();
                    XSetSelectionOwner(d, clipboard, m_window, CurrentTime);
                    XFlush(d);
                }
            }
            // Xlib may already have read events into its own queue, where poll on the socket would
            // not see them, so the queue is emptied before sleeping.
            while (XPending(d) > 0)
            {
                XEvent event;
                XNextEvent(d, &event);
                if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete &&
                    event.xproperty.window == m_incrWindow && event.xproperty.atom == m_incrProperty)
                {
                    // The requestor took the last chunk: the next one, empty at the end.
                    const size_t size = std::min(kChunk, current.text.size() - m_incrSent);
                    // With 150000 bytes the chunks are 65536, 65536 and 18928, followed by one of
                    // 0 bytes that tells the requestor the transfer is complete.
                    XChangeProperty(d, m_incrWindow, m_incrProperty, utf8, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(current.text.data() + m_incrSent),
                                    static_cast<int>(size));
                    m_incrSent += size;
                    // After the empty chunk, no further property deletion may be taken as a
                    // request for data.
                    if (size == 0)
                        m_incrWindow = 0;
                    XFlush(d);
                    continue;
                }
                if (event.type != SelectionRequest)
                    continue;
                const XSelectionRequestEvent& request = event.xselectionrequest;
                // Starts zeroed and repeats the request's fields, by which the requestor matches
                // the answer to its question.
                XSelectionEvent reply{};
                reply.type = SelectionNotify;
                reply.requestor = request.requestor;
                reply.selection = request.selection;
                reply.target = request.target;
                reply.time = request.time;
                reply.property = request.property;
                if (request.target == targets)
                {
                    // The hint is listed only for secret content, so its mere presence in this
                    // list already tells a clipboard reader something.
                    std::vector<Atom> offered = {targets, utf8};
                    if (current.secret)
                        offered.push_back(hint);
                    XChangeProperty(d, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<unsigned char*>(offered.data()),
                                    static_cast<int>(offered.size()));
                }
                else if (request.target == utf8 && current.text.size() > kChunk)
                {
                    // Large content goes in chunks (the INCR protocol).
                    XSelectInput(d, request.requestor, PropertyChangeMask);
                    // The INCR property holds the total size, not data. Property events were
                    // selected on the requestor's window first, so its deletion of this property,
                    // which asks for the first chunk, is not missed.
                    const long size = static_cast<long>(current.text.size());
                    XChangeProperty(d, request.requestor, request.property, XInternAtom(d, "INCR", False), 32,
                                    PropModeReplace, reinterpret_cast<const unsigned char*>(&size), 1);
                    m_incrWindow = request.requestor;
                    m_incrProperty = request.property;
                    m_incrSent = 0;
                }
                else if (request.target == utf8)
                    XChangeProperty(d, request.requestor, request.property, utf8, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(current.text.data()),
                                    static_cast<int>(current.text.size()));
                else if (request.target == hint && current.secret)
                    XChangeProperty(d, request.requestor, request.property, XA_STRING, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>("secret"), 6);
                else
                    reply.property = None;
                // Sent only after the property has been written, since the requestor reads it on
                // receiving this event. A property of None tells it that the request was refused.
                XSendEvent(d, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
                XFlush(d);
            }
            // Sleeps on both the X socket and the wake pipe; the timeout limits how long a queued
            // content or the stop flag can go unnoticed.
            pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            poll(fds, 2, 100);
            if (fds[1].revents & POLLIN)
            {
                // One read takes up to 16 wake bytes, so several calls in a row cause one wake-up
                // rather than one each.
                char buffer[16];
                [[maybe_unused]] const ssize_t n = read(m_wake[0], buffer, sizeof buffer);
            }
        }
    }

    // Both the limit and the chunk size: a text of 65536 bytes is sent whole, one of 65537 goes in
    // chunks.
    static constexpr size_t kChunk = 65536;
    Display* m_display = nullptr;
    Window m_window = 0;
    // Window, property and bytes sent so far of the chunked transfer in progress; a window of 0
    // means there is none. Only the serving thread uses them, so they need no lock.
    Window m_incrWindow = 0;
    Atom m_incrProperty = 0;
    size_t m_incrSent = 0;
    // The read end comes first, then the write end; -1 means that no pipe was opened and none has
    // to be closed.
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::deque<Content> m_pending;
    std::thread m_thread;
};
