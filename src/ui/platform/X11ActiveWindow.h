// The program behind the desktop's active window (_NET_ACTIVE_WINDOW, its
// _NET_WM_PID and /proc/PID/exe).
#pragma once

#include <wx/string.h>

namespace X11ActiveWindow
{
// The full path of the active window's program; empty when there is no
// active window, it names no process, or the process cannot be read.
wxString GetActiveWindowProgram();
} // namespace X11ActiveWindow
