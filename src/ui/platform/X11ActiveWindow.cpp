/*
 * Reads _NET_ACTIVE_WINDOW from the root window over GDK's own display connection, then either
 * follows that window's process id to a program path or compares the window with a wx window's X
 * id. Both public functions first check that GDK runs on X11 and give an empty result when it does
 * not, as under Wayland.
 */
#include "ui/platform/X11ActiveWindow.h"

#include "ui/platform/X11ClientPrograms.h"

#include <gtk/gtk.h>
#include <wx/window.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace
{
// One 32-bit item of a window property, or 0.
unsigned long ReadCardinal(Display* display, Window window, const char* name, Atom type)
{
    const std::vector<unsigned long> items =
        X11ClientPrograms::ReadWindowItems(display, window, name, type, 1);
    return items.size() == 1 ? items[0] : 0;
}
} // namespace

namespace X11ActiveWindow
{
wxString GetActiveWindowProgram()
{
    GdkDisplay* gdk = gdk_display_get_default();
    if (!gdk || !GDK_IS_X11_DISPLAY(gdk))
        return wxString();
    Display* display = GDK_DISPLAY_XDISPLAY(gdk);
    const Window active = static_cast<Window>(
        ReadCardinal(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW));
    if (active == None)
        return wxString();
    // The trap keeps a BadWindow error from GDK's handler, which would end the program.
    gdk_x11_display_error_trap_push(gdk); // the window may be gone already
    const unsigned long pid = ReadCardinal(display, active, "_NET_WM_PID", XA_CARDINAL);
    gdk_x11_display_error_trap_pop_ignored(gdk);
    return X11ClientPrograms::GetProcessProgram(pid);
}

std::optional<bool> IsActiveWindow(const wxWindow* topLevel)
{
    GdkDisplay* gdk = gdk_display_get_default();
    if (!gdk || !GDK_IS_X11_DISPLAY(gdk))
        return std::nullopt;
    Display* display = GDK_DISPLAY_XDISPLAY(gdk);
    const std::vector<unsigned long> items = X11ClientPrograms::ReadWindowItems(
        display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW, 1);
    // No item means unknown; a property holding None is one item, 0, and compares as false.
    if (items.size() != 1)
        return std::nullopt;
    GtkWidget* widget = topLevel ? topLevel->GetHandle() : nullptr;
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    return window && GDK_IS_X11_WINDOW(window) && items[0] == gdk_x11_window_get_xid(window);
}
} // namespace X11ActiveWindow
