/*
 * Owns an Xlib connection, feeds its events from the GLib main loop to registered handlers, and
 * records its X errors instead of letting them end the program. Events enter through the file
 * descriptor watch, or through an idle callback when a sync has already read them from the socket.
 * Errors pass through one process-wide handler that sorts them by display. The modifier masks are
 * read at the start and again whenever the keyboard map changes.
 */
#include "ui/platform/X11Connection.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <glib-unix.h>
#include <glib.h>
#include <set>
#include <vector>

namespace
{
// Errors on our own connections are recorded here; all others go on to the
// handler that was installed before ours (GDK's).
std::set<Display*> g_ownDisplays;
// The first error code of each connection since it was last taken; later ones do not replace it.
std::map<Display*, int> g_pendingErrors;
XErrorHandler g_previousHandler = nullptr;
bool g_handlerInstalled = false;

// Xlib has a single error handler for the whole process, so this one must pass on errors of
// displays that are not ours.
int OnXError(Display* display, XErrorEvent* error)
{
    if (g_ownDisplays.count(display))
    {
        int& slot = g_pendingErrors[display];
        if (slot == 0)
            slot = error->error_code;
        return 0;
    }
    return g_previousHandler ? g_previousHandler(display, error) : 0;
}

gboolean OnReadable(gint, GIOCondition condition, gpointer data)
{
    auto* self = static_cast<X11Connection*>(data);
    self->Dispatch();
    return (condition & (G_IO_HUP | G_IO_ERR)) ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}
} // namespace

std::unique_ptr<X11Connection> X11Connection::Open(const char* displayName)
{
    Display* display = XOpenDisplay(displayName);
    if (!display)
        return nullptr;
    return std::unique_ptr<X11Connection>(new X11Connection(display));
}

X11Connection::X11Connection(Display* display) : m_display(display), m_root(DefaultRootWindow(display))
{
    // Installed once only: a second time the previous handler would be OnXError itself, and
    // passing an error on would never end.
    if (!g_handlerInstalled)
    {
        g_previousHandler = XSetErrorHandler(OnXError);
        g_handlerInstalled = true;
    }
    g_ownDisplays.insert(m_display);
    Bool supported = False;
    // A held key then repeats as presses alone, without a release before each.
    XkbSetDetectableAutoRepeat(m_display, True, &supported);
    RefreshModifierMasks();
    int event = 0, error = 0;
    if (XQueryExtension(m_display, "XInputExtension", &m_xiOpcode, &event, &error))
    {
        int major = 2, minor = 2;
        // Servers offering 2.0 or 2.1 are turned down; 2.2 and later keep the opcode.
        if (XIQueryVersion(m_display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 2))
            m_xiOpcode = -1;
    }
    else
        m_xiOpcode = -1;
    m_watch = g_unix_fd_add(ConnectionNumber(m_display),
                            static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnReadable, this);
}

X11Connection::~X11Connection()
{
    // Both sources hold a raw pointer to this object, so they go first.
    if (m_watch)
        g_source_remove(m_watch);
    if (m_idle)
        g_source_remove(m_idle);
    XCloseDisplay(m_display);
    // Erased after closing, because XCloseDisplay syncs and may still report errors for this
    // display.
    g_ownDisplays.erase(m_display);
    g_pendingErrors.erase(m_display);
}

int X11Connection::AddHandler(Handler handler)
{
    const int id = m_nextHandler++;
    m_handlers[id] = std::move(handler);
    return id;
}

void X11Connection::RemoveHandler(int id)
{
    m_handlers.erase(id);
}

void X11Connection::Dispatch()
{
    while (XPending(m_display) > 0)
    {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == MappingNotify)
        {
            // Brings Xlib's cached keyboard map and the masks up to date before handlers see this
            // or later events.
            XRefreshKeyboardMapping(&event.xmapping);
            RefreshModifierMasks();
        }
        // The data of an extension event exists only until it is freed below, so handlers must not
        // keep a pointer to it.
        const bool cookie = event.type == GenericEvent && XGetEventData(m_display, &event.xcookie);
        // A copy lets handlers add or remove handlers while it is walked; one removed meanwhile
        // still gets this event.
        std::vector<Handler> handlers;
        for (auto& [id, h] : m_handlers)
            handlers.push_back(h);
        for (Handler& h : handlers)
            h(event);
        if (cookie)
            XFreeEventData(m_display, &event.xcookie);
    }
}

int X11Connection::SyncAndTakeError()
{
    XSync(m_display, False);
    const int error = g_pendingErrors[m_display];
    g_pendingErrors[m_display] = 0;
    // XSync may have queued events that the fd watch will not see.
    if (XQLength(m_display) > 0)
        ScheduleDispatch();
    return error;
}

void X11Connection::ScheduleDispatch()
{
    if (m_idle)
        return;
    m_idle = g_idle_add(
        [](gpointer data) -> gboolean
        {
            auto* self = static_cast<X11Connection*>(data);
            // Cleared before dispatching, so that a handler that syncs can schedule another round.
            self->m_idle = 0;
            self->Dispatch();
            return G_SOURCE_REMOVE;
        },
        this);
}

void X11Connection::RefreshModifierMasks()
{
    m_numLockMask = m_scrollLockMask = m_altMask = m_superMask = 0;
    XModifierKeymap* map = XGetModifierMapping(m_display);
    if (!map)
        return;
    for (int mod = Mod1MapIndex; mod <= Mod5MapIndex; ++mod)
    {
        for (int i = 0; i < map->max_keypermod; ++i)
        {
            // The map has one row of max_keypermod key codes per modifier. With 4 codes a row,
            // Mod2 (row 4) starts at 16, and a Num Lock found there gives 1 << 4, which is
            // Mod2Mask.
            const KeyCode code = map->modifiermap[mod * map->max_keypermod + i];
            if (code == 0)
                continue;
            const KeySym sym = XkbKeycodeToKeysym(m_display, code, 0, 0);
            const unsigned int mask = 1u << mod;
            if (sym == XK_Num_Lock)
                m_numLockMask |= mask;
            else if (sym == XK_Scroll_Lock)
                m_scrollLockMask |= mask;
            else if ((sym == XK_Alt_L || sym == XK_Meta_L) && !m_altMask)
                m_altMask = mask;
            else if ((sym == XK_Super_L || sym == XK_Super_R) && !m_superMask)
                m_superMask = mask;
        }
    }
    XFreeModifiermap(map);
    // Alt and Super fall back to their customary modifiers, while the lock masks stay 0 when no
    // key carries them.
    if (!m_altMask)
        m_altMask = Mod1Mask;
    if (!m_superMask)
        m_superMask = Mod4Mask;
}
