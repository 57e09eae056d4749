// The one way to ask where the pointer is: a seat without a pointer device
// (a headless Wayland compositor) has no position, and GDK must not be asked.
#pragma once

#include <optional>
#include <wx/gdicmn.h>
#include <wx/mousestate.h>

namespace PointerPosition
{
// The display's seat has a pointer.
bool HasPointer();
// The pointer on the screen, or nothing without a pointer.
std::optional<wxPoint> Get();
// The pointer with its buttons and the keyboard's modifiers, or nothing
// without a pointer.
std::optional<wxMouseState> GetState();
} // namespace PointerPosition
