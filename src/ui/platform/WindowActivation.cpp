#include "ui/platform/WindowActivation.h"

#include "app/HandOverProtocol.h"
#include "ui/platform/DesktopSession.h"

#include <gtk/gtk.h>
#include <wx/toplevel.h>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace WindowActivation
{
void UseActivationToken(wxTopLevelWindow* window, const std::string& token)
{
    if (!window || !window->GetHandle() || !HandOverProtocol::IsCarriableToken(token))
        return;
#ifdef GDK_WINDOWING_WAYLAND
    GdkDisplay* display = gtk_widget_get_display(window->GetHandle());
    if (GDK_IS_WAYLAND_DISPLAY(display))
    {
        // Taken by the next focus request of any of the display's windows.
        gdk_wayland_display_set_startup_notification_id(display, token.c_str());
        return;
    }
#endif
    gtk_window_set_startup_id(GTK_WINDOW(window->GetHandle()), token.c_str());
}

void Present(wxTopLevelWindow* window, const std::string& token)
{
    if (!window)
        return;
    UseActivationToken(window, token);
    // Without a token, a Wayland compositor refuses to raise a window (or to
    // bring back a minimised one, of which GTK knows nothing); a new mapping
    // is activated.
    if (DesktopSession::IsWaylandDisplay() && !HandOverProtocol::IsCarriableToken(token) &&
        window->IsShown() && !window->IsActive())
        window->Hide();
    window->Show();
    if (window->IsIconized())
        window->Iconize(false);
    window->Raise();
}
} // namespace WindowActivation
