/*
 * Formats hot keys for display by handing shared formatting routines a key-name lookup backed by
 * X11KeyNames, so combinations and side modifiers are named alike.
 */
#include "ui/hotkey/HotKeyText.h"

#include "ui/platform/X11KeyNames.h"

wxString GetKeyDisplayName(uint16_t vk, bool extended)
{
    return X11KeyNames::KeyDisplayName(vk, extended);
}

wxString FormatKeyCombination(uint16_t key, uint16_t modifiers)
{
    return FormatKeyCombinationWith(GetKeyDisplayName, key, modifiers);
}

wxString GetSideModifierName(uint16_t vk)
{
    return GetSideModifierNameWith(GetKeyDisplayName, vk);
}

wxString FormatHotKey(const HotKey& hotKey)
{
    return FormatHotKeyWith(GetKeyDisplayName, hotKey);
}
