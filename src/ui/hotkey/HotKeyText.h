// Display texts of hot keys, with key names from the keyboard layout.
#pragma once

#include "hotkey/HotKey.h"

wxString GetKeyDisplayName(uint16_t vk, bool extended);
wxString FormatKeyCombination(uint16_t key, uint16_t modifiers);
wxString GetSideModifierName(uint16_t vk);
wxString FormatHotKey(const HotKey& hotKey);
