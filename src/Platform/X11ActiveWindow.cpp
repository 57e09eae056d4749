/*
 * Finds the program that owns the active X11 window. GetActiveWindowProgram asks the root window
 * for the active window, asks that window for its process id and hands the id to
 * X11ClientPrograms. Both lookups go through ReadCardinal, which turns every failure into 0.
 */
#include "Platform/X11ActiveWindow.h"

#include "Platform/X11ClientPrograms.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace
{
// One 32-bit item of a window property, or 0.
unsigned long ReadCardinal(Display* display, Window window, const char* name, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // True looks the atom up without creating it; None then means that nothing on this display has
    // used the name yet, so no window can carry the property.
    const Atom property = XInternAtom(display, name, True);
    if (property == None || XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType,
                                               &format, &count, &remaining, &data) != Success)
        return 0;
    unsigned long value = 0;
    // Xlib delivers format 32 items as unsigned long, even where that is 64 bits wide, hence the
    // cast.
    if (data && actualType == type && format == 32 && count == 1)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return value;
}
} // namespace

namespace X11ActiveWindow
{
wxString GetActiveWindowProgram()
{
    GdkDisplay* gdk = gdk_display_get_default();
    // Under another GDK backend, such as Wayland, there is no X display to ask.
    if (!gdk || !GDK_IS_X11_DISPLAY(gdk))
        return wxString();
    Display* display = GDK_DISPLAY_XDISPLAY(gdk);
    const Window active = static_cast<Window>(
        ReadCardinal(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW));
    if (active == None)
        return wxString();
    gdk_x11_display_error_trap_push(gdk); // the window may be gone already
    // Without the trap, a BadWindow error for a window closed since the first read would end the
    // program.
    const unsigned long pid = ReadCardinal(display, active, "_NET_WM_PID", XA_CARDINAL);
    gdk_x11_display_error_trap_pop_ignored(gdk);
    return X11ClientPrograms::GetProcessProgram(pid);
}
} // namespace X11ActiveWindow
