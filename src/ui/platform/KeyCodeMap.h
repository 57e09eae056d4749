// The one table between Windows virtual-key codes (the stored form of the hot
// key) and X keysyms, and English names for keys that print no character.
#pragma once

#include <cstdint>
#include <wx/string.h>

namespace KeyCodeMap
{
// The keysym of a virtual key; extended picks the grey key where the numeric
// keypad has a twin (Home, arrows, Enter, ...). 0 when the key has none.
unsigned long KeySymFromVirtualKey(uint16_t vk, bool extended);
// The virtual key of a keysym (letters in either case); false when the table
// has none.
bool VirtualKeyFromKeySym(unsigned long keysym, uint16_t& vk, bool& extended);
// 160..165 for the keysyms of the six side-specific modifier keys, else 0.
uint16_t SideModifierFromKeySym(unsigned long keysym);
// The display name of a keysym: the upper-case character it prints, or a
// (translated) name; empty when it has neither.
wxString KeySymDisplayName(unsigned long keysym);
} // namespace KeyCodeMap
