/*
 * Follows the clipboard's owner through XFixes events and fetches its text by selection
 * conversion, both through one small unmapped window on a private connection. Ownership events
 * arrive through the connection's dispatch and raise a counter, while a read waits for its own
 * replies directly and leaves other events in the queue. Each conversion has the owner write into
 * one property of that window, so conversions run one after another. A read first asks which
 * formats are offered, then checks the password manager's mark, and only then fetches text.
 */
#include "ui/platform/X11ClipboardWatch.h"

#include "ui/platform/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <chrono>
#include <poll.h>
#include <vector>

namespace
{
// 64 MiB, or 67,108,864 bytes; content beyond it is refused, not cut.
constexpr size_t kMaxClipboardBytes = 64u << 20;

Atom Intern(Display* display, const char* name)
{
    return XInternAtom(display, name, False);
}

// Waits for an event matching predicate on this connection, up to the deadline.
template <typename Predicate>
bool WaitForEvent(Display* display, XEvent& event, std::chrono::steady_clock::time_point deadline,
                  Predicate predicate)
{
    // Takes only the matching event out of the queue; the others stay there in order for a later
    // Dispatch.
    for (;;)
    {
        XFlush(display);
        struct Context
        {
            Predicate* predicate;
        } context{&predicate};
        // Xlib wants a plain function pointer, so the lambda captures nothing and the predicate
        // travels through the argument.
        if (XCheckIfEvent(
                display, &event,
                [](Display*, XEvent* e, XPointer arg) -> Bool
                { return (*reinterpret_cast<Context*>(arg)->predicate)(*e) ? True : False; },
                reinterpret_cast<XPointer>(&context)))
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Less than a millisecond left counts as 0 and ends the wait. A negative value must not
        // reach poll, where it means waiting without limit.
        if (left.count() <= 0)
            return false;
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left.count()));
        // Moves what poll announced from the socket into Xlib's queue, where the next check looks.
        XEventsQueued(display, QueuedAfterReading);
    }
}

// Appends to data without clearing it, in pieces of up to 65536 four-byte units (256 KiB). False
// means that the request failed or the size limit was passed.
bool ReadProperty(Display* display, Window window, Atom property, std::string& data, Atom& type)
{
    long offset = 0;
    for (;;)
    {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* bytes = nullptr;
        if (XGetWindowProperty(display, window, property, offset, 65536, False, AnyPropertyType, &actualType,
                               &format, &count, &after, &bytes) != Success)
            return false;
        type = actualType;
        // Format 32 items take a whole long in memory, though only 4 bytes each on the server.
        const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
        if (bytes)
        {
            data.append(reinterpret_cast<const char*>(bytes), count * unit);
            XFree(bytes);
        }
        if (after == 0 || data.size() > kMaxClipboardBytes)
            return data.size() <= kMaxClipboardBytes;
        // The offset counts 32-bit units: 262144 items of format 8 advance it by 262144 * 8 / 32 =
        // 65536.
        offset += static_cast<long>(count * static_cast<unsigned long>(format) / 32);
    }
}
} // namespace

std::unique_ptr<X11ClipboardWatch> X11ClipboardWatch::Start(std::function<void()> changed,
                                                            const char* displayName)
{
    std::unique_ptr<X11Connection> connection = X11Connection::Open(displayName);
    if (!connection)
        return nullptr;
    Display* display = connection->GetDisplay();
    int fixesEvent = 0, fixesError = 0;
    if (!XFixesQueryExtension(display, &fixesEvent, &fixesError))
        return nullptr;
    int major = 0, minor = 0;
    // XFixes requires the client to negotiate a version before its other requests.
    XFixesQueryVersion(display, &major, &minor);
    std::unique_ptr<X11ClipboardWatch> watch(new X11ClipboardWatch);
    watch->m_changed = std::move(changed);
    watch->m_fixesEvent = fixesEvent;
    watch->m_window = XCreateSimpleWindow(display, connection->Root(), -10, -10, 1, 1, 0, 0, 0);
    // Content sent in chunks is announced by property changes on this window, so they must be
    // selected before a conversion.
    XSelectInput(display, watch->m_window, PropertyChangeMask);
    XFixesSelectSelectionInput(display, watch->m_window, Intern(display, "CLIPBOARD"),
                               XFixesSetSelectionOwnerNotifyMask);
    // On this return the watch has no connection yet, so its destructor does nothing; closing the
    // connection removes the window.
    if (connection->SyncAndTakeError() != 0)
        return nullptr;
    // The handler holds a raw pointer, which stays valid when the unique_ptr moves; the destructor
    // removes the handler before the object goes.
    X11ClipboardWatch* self = watch.get();
    watch->m_handler = connection->AddHandler([self](XEvent& event) { self->OnEvent(&event); });
    watch->m_connection = std::move(connection);
    return watch;
}

X11ClipboardWatch::~X11ClipboardWatch()
{
    if (!m_connection)
        return;
    m_connection->RemoveHandler(m_handler);
    XDestroyWindow(m_connection->GetDisplay(), m_window);
    XFlush(m_connection->GetDisplay());
}

void X11ClipboardWatch::OnEvent(void* raw)
{
    const XEvent& event = *static_cast<XEvent*>(raw);
    if (event.type != m_fixesEvent + XFixesSelectionNotify)
        return;
    // Counted even when the callback is held back, so the number still shows the change.
    ++m_sequence;
    if (m_changed && !m_counting)
        m_changed();
}

uint32_t X11ClipboardWatch::GetSequenceNumber()
{
    XEventsQueued(m_connection->GetDisplay(), QueuedAfterFlush);
    m_counting = true;
    // Runs the queued events through OnEvent now, so the number returned already includes them;
    // m_counting silences the callback meanwhile.
    m_connection->Dispatch();
    m_counting = false;
    return m_sequence;
}

// The owner writes its answer into the property on our window and then sends SelectionNotify. busy
// is only ever set to true here, so the caller clears it beforehand.
bool X11ClipboardWatch::Convert(unsigned long target, std::string& data, unsigned long& type, bool& busy)
{
    Display* display = m_connection->GetDisplay();
    const Atom clipboard = Intern(display, "CLIPBOARD");
    const Atom property = Intern(display, "QUILLMARK_CAPTURE");
    const Window window = m_window;
    data.clear();
    type = None;
    // Removes what an earlier conversion may have left, so that it is not taken for the new
    // answer.
    XDeleteProperty(display, window, property);
    XConvertSelection(display, clipboard, target, property, window, CurrentTime);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeoutMs);
    XEvent event;
    if (!WaitForEvent(display, event, deadline,
                      [&](const XEvent& e)
                      {
                          return e.type == SelectionNotify && e.xselection.requestor == window &&
                                 e.xselection.selection == clipboard;
                      }))
    {
        busy = true;
        return false;
    }
    // None as the property is the owner's refusal, so busy stays as it was.
    if (event.xselection.property == None)
        return false;
    Atom actualType = None;
    if (!ReadProperty(display, window, property, data, actualType))
    {
        // Content over the size limit also ends here as busy.
        busy = true;
        return false;
    }
    if (actualType == Intern(display, "INCR"))
    {
        // Large content arrives in chunks, each announced by a new value once
        // the property is deleted; older notifications do not count.
        data.clear();
        XEvent old;
        while (XCheckTypedWindowEvent(display, window, PropertyNotify, &old))
        {
        }
        // Deleting the property tells the owner to send the first chunk. The old notifications are
        // drained before this, as one of them would otherwise pass for that chunk.
        XDeleteProperty(display, window, property);
        for (;;)
        {
            // One deadline covers all chunks together: with the default 300 ms, the transfer must
            // end within 2300 ms of the request.
            if (!WaitForEvent(display, event, deadline + std::chrono::seconds(2),
                              [&](const XEvent& e)
                              {
                                  return e.type == PropertyNotify && e.xproperty.window == window &&
                                         e.xproperty.atom == property &&
                                         e.xproperty.state == PropertyNewValue;
                              }))
            {
                busy = true;
                return false;
            }
            std::string chunk;
            if (!ReadProperty(display, window, property, chunk, actualType) ||
                data.size() + chunk.size() > kMaxClipboardBytes)
            {
                busy = true;
                return false;
            }
            XDeleteProperty(display, window, property);
            // An empty chunk marks the end of the transfer; it too has been acknowledged by the
            // deletion above.
            if (chunk.empty())
                break;
            data += chunk;
        }
    }
    else
        XDeleteProperty(display, window, property);
    type = actualType;
    return true;
}

X11ClipboardWatch::ReadResult X11ClipboardWatch::ReadText(std::string& text)
{
    text.clear();
    Display* display = m_connection->GetDisplay();
    // A destructor does this so that it happens on every return path below.
    struct Dispatcher
    {
        X11Connection* connection;
        // Events queued during the read reach the handlers later.
        ~Dispatcher() { connection->SyncAndTakeError(); }
    } later{m_connection.get()};
    if (XGetSelectionOwner(display, Intern(display, "CLIPBOARD")) == None)
        return ReadResult::Nothing;
    const Atom utf8 = Intern(display, "UTF8_STRING");
    const Atom mimeUtf8 = Intern(display, "text/plain;charset=utf-8");
    const Atom hint = Intern(display, "x-kde-passwordManagerHint");
    bool busy = false;
    std::string data;
    Atom type = None;
    std::vector<Atom> targets;
    // The answer is a list of atoms stored as longs. An owner that refuses TARGETS leaves the list
    // empty, and the text is then asked for as UTF8_STRING without knowing whether it is offered.
    if (Convert(Intern(display, "TARGETS"), data, type, busy) && type == XA_ATOM)
        for (size_t at = 0; at + sizeof(long) <= data.size(); at += sizeof(long))
            targets.push_back(static_cast<Atom>(*reinterpret_cast<const long*>(data.data() + at)));
    else if (busy)
        return ReadResult::Busy;
    auto offers = [&](Atom atom)
    {
        for (Atom a : targets)
            if (a == atom)
                return true;
        return false;
    };
    if (offers(hint))
    {
        // When the mark is offered but cannot be read, the text is not fetched, since it may be
        // marked content.
        if (!Convert(hint, data, type, busy))
            return ReadResult::Busy;
        // Some owners end the value with a null or newline; "secret\n" must still compare equal.
        while (!data.empty() && (data.back() == '\0' || data.back() == '\n'))
            data.pop_back();
        if (data == "secret")
            return ReadResult::Nothing;
    }
    Atom textTarget = utf8;
    if (!targets.empty())
    {
        if (offers(utf8))
            textTarget = utf8;
        else if (offers(mimeUtf8))
            textTarget = mimeUtf8;
        else
            return ReadResult::Nothing;
    }
    busy = false;
    if (!Convert(textTarget, data, type, busy))
        return busy ? ReadResult::Busy : ReadResult::Nothing;
    text = std::move(data);
    return text.empty() ? ReadResult::Nothing : ReadResult::Text;
}
