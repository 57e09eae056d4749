// Key names and key identities from the current keyboard layout (read through
// GDK's keymap; nothing is grabbed or listened to here).
#pragma once

#include <cstdint>
#include <wx/string.h>

namespace X11KeyNames
{
// The name the layout gives the key of a virtual-key code; the decimal code
// when the key has none.
wxString KeyDisplayName(uint16_t vk, bool extended);

struct KeyIdentity
{
    uint16_t vk = 0;           // 0 when the table has no virtual key for it
    bool extended = false;     // a grey key with a keypad twin, or a right-hand key
    uint16_t sideModifier = 0; // 160..165 for the six modifier keys
};
// The key at a hardware key code, read at the layout's base level, so that
// Shift or Alt held with it do not change it.
KeyIdentity IdentifyHardwareKey(unsigned int hardwareCode, unsigned long keysymFallback);
} // namespace X11KeyNames
