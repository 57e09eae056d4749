/*
 * Looks for a pointer device through GDK first and asks wx for the position or state only when
 * there is one; otherwise the result is empty.
 */
#include "ui/platform/PointerPosition.h"

#include <gdk/gdk.h>
#include <wx/utils.h>

namespace PointerPosition
{
bool HasPointer()
{
    GdkDisplay* display = gdk_display_get_default();
    // Without a display there is no seat to ask.
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    return seat && gdk_seat_get_pointer(seat);
}

std::optional<wxPoint> Get()
{
    if (!HasPointer())
        return std::nullopt;
    wxPoint position;
    wxGetMousePosition(&position.x, &position.y);
    return position;
}

std::optional<wxMouseState> GetState()
{
    if (!HasPointer())
        return std::nullopt;
    return wxGetMouseState();
}
} // namespace PointerPosition
