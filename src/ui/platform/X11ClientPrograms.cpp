/*
 * Turns X window properties into program paths: the window list on the root gives windows, each
 * window's property gives a process id, and the link under /proc gives the file. The listing
 * collects raw paths, repeats and empty ones included, and leaves the cleaning to the sorting step
 * at the end. The overload without arguments adds GDK's display, this process's id and an error
 * trap.
 */
#include "ui/platform/X11ClientPrograms.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <limits.h>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <wx/filename.h>

namespace X11ClientPrograms
{
std::vector<unsigned long> ReadWindowItems(Display* display, unsigned long window, const char* name,
                                           unsigned long type, long max)
{
    std::vector<unsigned long> items;
    // True asks only for an existing atom; a name the server does not know cannot be on a window.
    const Atom property = XInternAtom(display, name, True);
    if (property == None)
        return items;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, max, False, type, &actualType, &format, &count,
                           &remaining, &data) == Success &&
        data && actualType == type && format == 32)
    {
        // Xlib hands out format 32 items as C longs, 8 bytes each on 64-bit Linux, so they cannot
        // be read as uint32_t.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data)
        XFree(data);
    return items;
}

wxString GetProcessProgram(unsigned long pid)
{
    if (pid == 0)
        return wxString();
    char target[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    // readlink writes no terminating null, so the length goes along with the buffer.
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return wxString();
    return wxString(target, *wxConvFileName, static_cast<size_t>(n));
}

std::vector<wxString> SortAndMergePrograms(const std::vector<wxString>& paths)
{
    std::map<std::pair<wxString, wxString>, wxString> programs;
    for (const wxString& path : paths)
        if (!path.empty())
            programs.emplace(std::make_pair(wxFileName(path).GetFullName().Lower(), path.Lower()), path);
    std::vector<wxString> out;
    for (const auto& entry : programs)
        out.push_back(entry.second);
    return out;
}

std::vector<wxString> ListWindowPrograms(Display* display, unsigned long self)
{
    std::vector<wxString> paths;
    for (unsigned long window :
         ReadWindowItems(display, DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW, 65536))
    {
        const auto pid = ReadWindowItems(display, static_cast<Window>(window), "_NET_WM_PID", XA_CARDINAL, 1);
        if (pid.size() == 1 && pid[0] != 0 && pid[0] != self)
            paths.push_back(GetProcessProgram(pid[0]));
    }
    return SortAndMergePrograms(paths);
}

std::vector<wxString> ListWindowPrograms()
{
    GdkDisplay* gdk = gdk_display_get_default();
    if (!gdk || !GDK_IS_X11_DISPLAY(gdk))
        return {};
    gdk_x11_display_error_trap_push(gdk); // windows may go away meanwhile
    std::vector<wxString> programs =
        ListWindowPrograms(GDK_DISPLAY_XDISPLAY(gdk), static_cast<unsigned long>(getpid()));
    gdk_x11_display_error_trap_pop_ignored(gdk);
    return programs;
}
} // namespace X11ClientPrograms
