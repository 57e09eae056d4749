// Bringing a top-level window to the front with the activation token the
// desktop gave a start of the program ($XDG_ACTIVATION_TOKEN on Wayland,
// $DESKTOP_STARTUP_ID on X11), and what a Wayland window needs to be found
// again.
#pragma once

#include <string>

class wxTopLevelWindow;

namespace WindowActivation
{
// The next presentation of window uses token (nothing for an empty one).
void UseActivationToken(wxTopLevelWindow* window, const std::string& token);
// Shows window in front with token: raises it, and on native Wayland without
// a token, where a minimised window is known only to the compositor and a
// raise is refused, maps it again when it is not the active one (a new
// window is activated).
void Present(wxTopLevelWindow* window, const std::string& token = {});
} // namespace WindowActivation
