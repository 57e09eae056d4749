// Window tests as on a desktop: a private X server managed by openbox, with
// real key and pointer input through XTest. Each test starts its own server
// and window manager, so these tests run side by side with any other.
#pragma once

#include "PrivateXServer.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <wx/toplevel.h>

// Xlib's macros last, after gtest and wx.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

class WindowManagerDisplay
{
public:
    explicit WindowManagerDisplay(const char* screen = "1280x1024x24") : m_server(screen)
    {
        if (!m_server.IsOk())
            return;
        m_wm = fork();
        if (m_wm == 0)
        {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0)
            {
                dup2(null, 1);
                dup2(null, 2);
            }
            setenv("DISPLAY", m_server.Name(), 1);
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        Display* display = XOpenDisplay(m_server.Name());
        if (!display)
            return;
        // Managed once openbox names its check window on the root.
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        for (int attempt = 0; attempt < 3000 && !m_managed; ++attempt)
        {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                   &format, &count, &after, &data) == Success &&
                count == 1)
                m_managed = true;
            if (data)
                XFree(data);
            if (!m_managed)
                usleep(20000);
        }
        XCloseDisplay(display);
    }
    ~WindowManagerDisplay()
    {
        if (m_wm > 0)
        {
            kill(m_wm, SIGTERM);
            waitpid(m_wm, nullptr, 0);
        }
    }
    WindowManagerDisplay(const WindowManagerDisplay&) = delete;
    WindowManagerDisplay& operator=(const WindowManagerDisplay&) = delete;

    bool IsOk() const { return m_managed; }
    const char* Name() const { return m_server.Name(); }

private:
    PrivateXServer m_server;
    pid_t m_wm = -1;
    bool m_managed = false;
};

// In the test process: runs the test again in a child on a display of its own
// (a screen of the given size) managed by openbox, and returns true with the
// child's exit code and output. In that child: returns false, and the test
// goes on with its body.
inline bool RunUnderWindowManager(const char* testName, int& rc, std::string& output,
                                  const char* screen = "1280x1024x24")
{
    if (std::getenv("QM_WINDOW_MANAGER"))
        return false;
    WindowManagerDisplay display(screen);
    if (!display.IsOk())
    {
        rc = -1;
        output = "no private X server managed by openbox";
        return true;
    }
    const char* previous = std::getenv("DISPLAY");
    const std::string saved = previous ? previous : "";
    setenv("DISPLAY", display.Name(), 1);
    setenv("QM_WINDOW_MANAGER", "1", 1);
    rc = TestSupport::RunCommand({"/proc/self/exe", std::string("--gtest_filter=") + testName}, &output);
    unsetenv("QM_WINDOW_MANAGER");
    setenv("DISPLAY", saved.c_str(), 1);
    return true;
}

// The body of a test that runs under the window manager (on a 1280x1024
// screen, or one of the size given); the outer run reports the child's result.
#define QM_RUN_UNDER_WINDOW_MANAGER() QM_RUN_UNDER_WINDOW_MANAGER_ON("1280x1024x24")
#define QM_RUN_UNDER_WINDOW_MANAGER_ON(screen)                                                               \
    do                                                                                                       \
    {                                                                                                        \
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();           \
        const std::string name = std::string(info->test_suite_name()) + "." + info->name();                  \
        int childRc = 0;                                                                                     \
        std::string childOutput;                                                                             \
        if (RunUnderWindowManager(name.c_str(), childRc, childOutput, screen))                               \
        {                                                                                                    \
            EXPECT_EQ(childRc, 0) << childOutput;                                                            \
            return;                                                                                          \
        }                                                                                                    \
    } while (false)

// Real input through the X server, as from the keyboard and the mouse.
namespace XTestInput
{
inline Display* XDisplay()
{
    return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

inline void Key(KeySym sym, bool down)
{
    Display* display = XDisplay();
    const KeyCode code = XKeysymToKeycode(display, sym);
    if (code == 0)
        return;
    XTestFakeKeyEvent(display, code, down, CurrentTime);
    XSync(display, False);
}

// Presses the key with the modifiers held (XK_Control_L, XK_Shift_L, XK_Alt_L).
inline void Chord(std::initializer_list<KeySym> modifiers, KeySym key)
{
    for (KeySym m : modifiers)
        Key(m, true);
    Key(key, true);
    Key(key, false);
    for (KeySym m : modifiers)
        Key(m, false);
}

inline void MovePointer(int x, int y)
{
    Display* display = XDisplay();
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XSync(display, False);
}

inline void Button(unsigned int button, bool down)
{
    Display* display = XDisplay();
    XTestFakeButtonEvent(display, button, down, CurrentTime);
    XSync(display, False);
}

// A gesture sent from a thread of its own on its own connection, for input
// that the GUI thread must keep pumping through (a drag runs a loop of its
// own). Done() tells when the last step was sent.
class Gesture
{
public:
    using Step = std::function<void(Display*)>;
    explicit Gesture(std::vector<Step> steps)
        : m_thread(
              [this, steps = std::move(steps)]
              {
                  if (Display* display = XOpenDisplay(nullptr))
                  {
                      for (const Step& step : steps)
                      {
                          step(display);
                          XSync(display, False);
                          std::this_thread::sleep_for(std::chrono::milliseconds(40));
                      }
                      XCloseDisplay(display);
                  }
                  m_done = true;
              })
    {
    }
    ~Gesture() { m_thread.join(); }
    bool Done() const { return m_done; }

    static Step Move(int x, int y)
    {
        return [x, y](Display* d) { XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime); };
    }
    static Step Button(unsigned int button, bool down)
    {
        return [button, down](Display* d) { XTestFakeButtonEvent(d, button, down, CurrentTime); };
    }
    static Step Key(KeySym sym, bool down)
    {
        return [sym, down](Display* d) { XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), down, CurrentTime); };
    }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// Types plain text (letters, digits) key by key.
inline void Type(const std::string& text)
{
    for (const char c : text)
        Chord({}, static_cast<KeySym>(c));
}

// Mapped by the window manager and neither minimised nor withdrawn.
inline bool IsOnScreen(const wxTopLevelWindow* window)
{
    GdkWindow* gdk = window && window->GetHandle() ? gtk_widget_get_window(window->GetHandle()) : nullptr;
    return gdk && window->IsShown() && gdk_window_is_viewable(gdk) &&
           (gdk_window_get_state(gdk) & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) == 0;
}

// The desktop's active window (_NET_ACTIVE_WINDOW) is this window.
inline bool IsDesktopActive(const wxTopLevelWindow* window)
{
    GdkWindow* gdk = window && window->GetHandle() ? gtk_widget_get_window(window->GetHandle()) : nullptr;
    if (!gdk)
        return false;
    Display* display = XDisplay();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool active = false;
    if (XGetWindowProperty(display, DefaultRootWindow(display),
                           XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        count == 1)
        active = *reinterpret_cast<unsigned long*>(data) == gdk_x11_window_get_xid(gdk);
    if (data)
        XFree(data);
    return active;
}
} // namespace XTestInput
