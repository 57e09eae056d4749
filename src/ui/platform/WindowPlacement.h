// Asking the window manager for a window's rectangle. A window manager may
// map a new window elsewhere than where it asked to be (openbox puts it at
// the top left when the place reaches it after the mapping), and wx skips a
// request whose place its own record already holds; these go to GTK
// directly.
#pragma once

#include <functional>
#include <wx/gdicmn.h>

class wxTopLevelWindow;

namespace WindowPlacement
{
// Asks for the outer rectangle (frame included) of a mapped window; one that
// reaches past a display's edge one step a time: the size when it differs,
// else the place. The caller asks again once the server's rectangle changed.
void RequestRect(wxTopLevelWindow* window, const wxRect& rect);
// Whether a window manager runs (without one the server gives every window
// what it asks for).
bool HasWindowManager();
// The outer rectangle the window has on the screen while mapped, read from
// the server (wx's record lags behind the window manager).
bool GetFrameRect(const wxTopLevelWindow* window, wxRect& rect);
// Calls placed once, the first time the window is mapped.
void WhenFirstMapped(wxTopLevelWindow* window, std::function<void()> placed);
// Once mapped, the dialog sits on its parent's centre (or where it is when
// the parent is not on the screen), inside the area (when empty, the work
// area of the display it is on).
void CentreOnParentWhenMapped(wxTopLevelWindow* dialog, const wxRect& area = wxRect());
// While a window is still being brought to the rectangle it asked for, its
// dialogs centre on that rectangle; once it is done, those mapped meanwhile
// centre again on where it ended up.
void BeginPlacing(const wxTopLevelWindow* window, const wxRect& target);
void EndPlacing(const wxTopLevelWindow* window);
// Forgets the placing without moving its dialogs (the window goes).
void ForgetPlacing(const wxTopLevelWindow* window);
// Whether the window is still being brought to the rectangle it asked for.
bool IsPlacing(const wxTopLevelWindow* window);
} // namespace WindowPlacement
