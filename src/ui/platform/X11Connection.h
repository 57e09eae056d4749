// A private Xlib connection of our own (never GDK's), watched on the GUI
// thread's GLib main loop, with the modifier masks of its keyboard map and a
// way to catch the errors of single requests.
#pragma once

#include <X11/Xlib.h>
#include <functional>
#include <map>
#include <memory>

class X11Connection
{
public:
    // displayName nullptr means $DISPLAY; nullptr result when no X server answers.
    static std::unique_ptr<X11Connection> Open(const char* displayName = nullptr);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    Display* GetDisplay() const { return m_display; }
    Window Root() const { return m_root; }

    using Handler = std::function<void(XEvent&)>;
    int AddHandler(Handler handler);
    void RemoveHandler(int id);
    // Hands every queued event to the handlers; the fd watch calls it.
    void Dispatch();

    // Sends the requests made so far and returns the X error code the first of
    // them caused since the last call (0 for none).
    int SyncAndTakeError();

    // Modifier masks of the current keyboard map (0 when a key is unmapped).
    unsigned int NumLockMask() const { return m_numLockMask; }
    unsigned int ScrollLockMask() const { return m_scrollLockMask; }
    unsigned int AltMask() const { return m_altMask; }
    unsigned int SuperMask() const { return m_superMask; }
    void RefreshModifierMasks();

    // XInput 2.2 opcode, or -1 when the server has no such version.
    int XInputOpcode() const { return m_xiOpcode; }

private:
    explicit X11Connection(Display* display);
    void ScheduleDispatch();

    Display* m_display = nullptr;
    Window m_root = 0;
    unsigned int m_watch = 0;
    unsigned int m_idle = 0;
    int m_nextHandler = 1;
    std::map<int, Handler> m_handlers;
    unsigned int m_numLockMask = 0;
    unsigned int m_scrollLockMask = 0;
    unsigned int m_altMask = 0;
    unsigned int m_superMask = 0;
    int m_xiOpcode = -1;
};
