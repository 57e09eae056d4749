// The programs that have a window on the desktop: the window manager's
// _NET_CLIENT_LIST, each window's _NET_WM_PID and /proc/PID/exe.
#pragma once

#include <vector>
#include <wx/string.h>

struct _XDisplay;

namespace X11ClientPrograms
{
// Full program paths as the system gives them, once each, ordered by
// lower-cased file name and then lower-cased path. This process is left out.
std::vector<wxString> ListWindowPrograms();
// The same on a given connection, leaving out the process id self.
std::vector<wxString> ListWindowPrograms(_XDisplay* display, unsigned long self);

// The ordering and merging of ListWindowPrograms over given paths.
std::vector<wxString> SortAndMergePrograms(const std::vector<wxString>& paths);

// The program file of a process id; empty when it cannot be read.
wxString GetProcessProgram(unsigned long pid);

// The 32-bit items (at most max) of a window property of the given type;
// empty when the property is missing or of another type or format.
std::vector<unsigned long> ReadWindowItems(_XDisplay* display, unsigned long window, const char* name,
                                           unsigned long type, long max);
} // namespace X11ClientPrograms
