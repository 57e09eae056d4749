// The program behind the desktop's active window (_NET_ACTIVE_WINDOW, its
// _NET_WM_PID and /proc/PID/exe).
#pragma once

#include <optional>
#include <wx/string.h>

class wxWindow;

namespace X11ActiveWindow
{
// The full path of the active window's program; empty when there is no
// active window, it names no process, or the process cannot be read.
wxString GetActiveWindowProgram();
// Whether the desktop's active window is this top-level window; nothing when
// no window manager tells (no _NET_ACTIVE_WINDOW on the root).
std::optional<bool> IsActiveWindow(const wxWindow* topLevel);
} // namespace X11ActiveWindow
