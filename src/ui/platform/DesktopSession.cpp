/*
 * Finds out from environment variables and GDK's default display which session the program is in,
 * and gives the process and its windows the identity the desktop knows them by. PrepareToolkit has
 * to run before GTK opens a display: it stores the token that StartupActivationToken returns later
 * and sets the backend order. The display checks ask GDK at the time of the call, so they answer
 * false while no display is open.
 */
#include "ui/platform/DesktopSession.h"

#include <cstdlib>
#include <gtk/gtk.h>
#include <wx/toplevel.h>
#include <strings.h>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

namespace
{
bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

std::string& StartupToken()
{
    static std::string token;
    return token;
}
} // namespace

namespace DesktopSession
{
void PrepareToolkit()
{
    // The first variable with a non-empty value wins, so an empty XDG_ACTIVATION_TOKEN still lets
    // DESKTOP_STARTUP_ID be used.
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
    {
        if (IsSet(name))
        {
            StartupToken() = std::getenv(name);
            break;
        }
    }
    if (IsSet("DISPLAY"))
        gdk_set_allowed_backends("x11,wayland");
    g_set_prgname(kApplicationId);
}

void ApplyApplicationId(wxTopLevelWindow* window)
{
    gdk_set_program_class(kApplicationId);
#ifdef GDK_WINDOWING_X11
    // The GdkWindow exists only once the widget is realized; before that, or on Wayland, there is
    // no X window to carry the hint.
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!gdk || !GDK_IS_X11_WINDOW(gdk))
        return;
    XClassHint hint;
    std::string name = kApplicationId;
    hint.res_name = name.data();
    hint.res_class = name.data();
    XSetClassHint(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), &hint);
#endif
}

bool IsWaylandDisplay()
{
#ifdef GDK_WINDOWING_WAYLAND
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_WAYLAND_DISPLAY(display);
#else
    return false;
#endif
}

bool IsXWayland()
{
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return false;
    // The extension query is a round trip to the X server, so its answer is kept until the default
    // display is another one.
    static GdkDisplay* checked = nullptr;
    static bool xwayland = false;
    if (checked != display)
    {
        checked = display;
        int opcode = 0, event = 0, error = 0;
        xwayland = XQueryExtension(GDK_DISPLAY_XDISPLAY(display), "XWAYLAND", &opcode, &event, &error) ||
                   IsSet("WAYLAND_DISPLAY");
    }
    return xwayland;
#else
    return false;
#endif
}

const std::string& StartupActivationToken()
{
    return StartupToken();
}

bool IsUnderWaylandCompositor()
{
    return IsWaylandDisplay() || IsXWayland();
}

std::string CurrentDesktop()
{
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    return value ? value : "";
}

bool IsDesktop(const char* name)
{
    const std::string desktops = CurrentDesktop();
    size_t start = 0;
    // For "ubuntu:GNOME" (size 12) the entries start at 0 and 7; start then becomes 13 and the
    // loop ends. Empty entries are skipped, so an unset variable matches nothing.
    while (start <= desktops.size())
    {
        size_t end = desktops.find(':', start);
        if (end == std::string::npos)
            end = desktops.size();
        const std::string entry = desktops.substr(start, end - start);
        if (!entry.empty() && strcasecmp(entry.c_str(), name) == 0)
            return true;
        start = end + 1;
    }
    return false;
}
} // namespace DesktopSession
