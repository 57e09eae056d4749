// The stored hot key in the forms desktop shortcut services take: the
// trigger text of the XDG shortcuts format ("CTRL+ALT+s": modifiers, then an
// XKB keysym name) and a Qt key code (modifier bits plus the key), which
// KDE's kglobalaccel speaks.
#pragma once

#include "hotkey/HotKey.h"

#include <string>

namespace DesktopShortcutKeys
{
// Empty for the empty hot key, a tap gesture or a key without a name.
std::string ToPortalTrigger(const HotKey& hotKey);
// The key combination of a trigger; empty when a part is unknown, a modifier
// is one the hot key cannot hold (CAPS, NUM) or the key is missing.
HotKey FromPortalTrigger(const std::string& trigger);

// 0 for the empty hot key, a tap gesture or a key Qt has no code for.
int ToQtKeyCode(const HotKey& hotKey);
// The key combination of a Qt key code; empty when the key is unknown.
HotKey FromQtKeyCode(int code);
} // namespace DesktopShortcutKeys
