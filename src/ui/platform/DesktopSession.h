// Which desktop session the program runs in and which GDK backend it uses:
// native Wayland, X11 served by XWayland, or a plain X server.
#pragma once

#include <string>

class wxTopLevelWindow;

namespace DesktopSession
{
// The desktop entry's name without ".desktop": the Wayland app id and the
// X11 WM_CLASS of every window.
constexpr char kApplicationId[] = "org.quillmark.Quillmark";

// Before the toolkit starts: with $DISPLAY set, GDK's X11 backend is
// preferred to native Wayland (an explicit $GDK_BACKEND still wins); the
// windows carry kApplicationId.
void PrepareToolkit();
// The X11 class of a top-level window made but not yet shown, which the
// toolkit names after the application's name.
void ApplyApplicationId(wxTopLevelWindow* window);

// GDK's display is a native Wayland connection.
bool IsWaylandDisplay();
// GDK's display is an X11 one served by XWayland inside a Wayland compositor.
bool IsXWayland();
// Either of the two: the session's compositor is a Wayland one.
bool IsUnderWaylandCompositor();

// $XDG_CURRENT_DESKTOP as given ("KDE", "GNOME", "ubuntu:GNOME"; empty when unset).
std::string CurrentDesktop();
// One of the entries of $XDG_CURRENT_DESKTOP is name (ASCII case ignored).
bool IsDesktop(const char* name);

// The activation token this start was given ($XDG_ACTIVATION_TOKEN, else
// $DESKTOP_STARTUP_ID), as read by PrepareToolkit before GDK takes it.
const std::string& StartupActivationToken();
} // namespace DesktopSession
