#include "ui/platform/DesktopSession.h"

#include <cstdlib>
#include <gdk/gdk.h>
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
} // namespace

namespace DesktopSession
{
void PrepareToolkit()
{
    if (IsSet("DISPLAY"))
        gdk_set_allowed_backends("x11,wayland");
    g_set_prgname(kApplicationId);
    gdk_set_program_class(kApplicationId);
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
