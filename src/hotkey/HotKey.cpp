/*
 * Stores the hot key in the configuration and builds its display text. A HotKey holds either a
 * combination or a tap gesture, told apart by taps. In the configuration the two have separate
 * entries, and Load looks for a valid gesture first, so Save has to delete the gesture entries
 * when it stores a combination. The text functions build on each other, from
 * FormatKeyCombinationWith up to FormatHotKeyWith, and take key names other than "Win" from the
 * namer.
 */
#include "hotkey/HotKey.h"

#include <wx/config.h>
#include <wx/defs.h>
#include <wx/intl.h>

namespace
{
const char* const kKey = "/Options/HotKey";
// Holds the modifier bits; the virtual key itself is under kKey.
const char* const kModifiers = "/Options/HotKeyVK";
const char* const kRepeatModifier = "/Options/HotKeyRepeatModifier";
const char* const kRepeatCount = "/Options/HotKeyRepeatCount";
const char* const kRepeatHeld = "/Options/HotKeyRepeatHeldModifier";
// Read as "no hot key". Save writes 0 for an empty hot key, which Load also turns into an empty
// one.
constexpr long kNoHotKey = 93;

long ReadLong(wxConfigBase* config, const char* key, long fallback)
{
    long value = fallback;
    if (config)
        config->Read(key, &value, fallback);
    return value;
}
} // namespace

HotKey HotKey::Load()
{
    wxConfigBase* config = wxConfigBase::Get();
    const long m = ReadLong(config, kRepeatModifier, 0);
    const long c = ReadLong(config, kRepeatCount, 0);
    const long h = ReadLong(config, kRepeatHeld, 0);
    // The range is tested on the long, since the cast drops the high bits: 65696 would turn into
    // 160 and pass for the left Shift. A held key equal to the tapped one is refused.
    const bool heldOk =
        h == 0 || (IsSideModifier(static_cast<uint16_t>(h)) && h != m && h >= 0 && h <= 0xFFFF);
    if (m >= 0 && m <= 0xFFFF && IsSideModifier(static_cast<uint16_t>(m)) && heldOk && (c == 2 || c == 3))
        return HotKey{static_cast<uint16_t>(m), 0, static_cast<int32_t>(c), static_cast<uint16_t>(h)};
    // Without entries the defaults give Alt+S: 83 is the code of 'S' and 4 is ModAlt.
    const long k = ReadLong(config, kKey, 83);
    if (k == kNoHotKey)
        return HotKey();
    const long mods = ReadLong(config, kModifiers, 4);
    return HotKey{static_cast<uint16_t>(k), static_cast<uint16_t>(mods), 0, 0};
}

void HotKey::Save() const
{
    wxConfigBase* config = wxConfigBase::Get();
    if (!config)
        return;
    if (IsTapGesture())
    {
        // The combination entries stay as they are; Load does not reach them while the gesture is
        // valid.
        config->Write(kRepeatModifier, static_cast<long>(key));
        config->Write(kRepeatCount, static_cast<long>(taps));
        config->Write(kRepeatHeld, static_cast<long>(held));
        return;
    }
    config->Write(kKey, static_cast<long>(key));
    config->Write(kModifiers, static_cast<long>(modifiers));
    config->DeleteEntry(kRepeatModifier, false);
    config->DeleteEntry(kRepeatCount, false);
    config->DeleteEntry(kRepeatHeld, false);
}

bool IsSideModifier(uint16_t vk)
{
    return vk >= VirtualKey::LShift && vk <= VirtualKey::RMenu;
}

uint16_t GetModifierGroupKey(uint16_t vk)
{
    switch (vk)
    {
    case VirtualKey::LShift:
    case VirtualKey::RShift:
        return VirtualKey::Shift;
    case VirtualKey::LControl:
    case VirtualKey::RControl:
        return VirtualKey::Control;
    case VirtualKey::LMenu:
    case VirtualKey::RMenu:
        return VirtualKey::Menu;
    default:
        return 0;
    }
}

int ToFrameworkModifiers(uint16_t modifiers)
{
    int flags = wxMOD_NONE;
    if (modifiers & HotKey::ModShift)
        flags |= wxMOD_SHIFT;
    if (modifiers & HotKey::ModControl)
        flags |= wxMOD_CONTROL;
    if (modifiers & HotKey::ModAlt)
        flags |= wxMOD_ALT;
    if (modifiers & HotKey::ModWin)
        flags |= wxMOD_WIN;
    return flags;
}

wxString FormatKeyCombinationWith(const KeyNameFunc& namer, uint16_t key, uint16_t modifiers)
{
    wxString text;
    if (modifiers & HotKey::ModWin)
        text += "Win + ";
    if (modifiers & HotKey::ModControl)
        text += namer(VirtualKey::Control, false) + " + ";
    if (modifiers & HotKey::ModShift)
        text += namer(VirtualKey::Shift, false) + " + ";
    if (modifiers & HotKey::ModAlt)
        text += namer(VirtualKey::Menu, false) + " + ";
    // With key 0 the text ends in " + " if there are modifiers and is empty if there are none.
    if (key != 0)
        text += namer(key, (modifiers & HotKey::ModExtended) != 0);
    return text;
}

wxString GetSideModifierNameWith(const KeyNameFunc& namer, uint16_t vk)
{
    // Meant for side modifiers: for another key the group key is 0 and the name part comes out
    // empty.
    const wxString generic = FormatKeyCombinationWith(namer, GetModifierGroupKey(vk), 0);
    if (vk == VirtualKey::RShift || vk == VirtualKey::RControl || vk == VirtualKey::RMenu)
        return wxString::Format(_("Right %s"), generic);
    return wxString::Format(_("Left %s"), generic);
}

wxString FormatHotKeyWith(const KeyNameFunc& namer, const HotKey& hotKey)
{
    if (!hotKey.IsTapGesture())
        return FormatKeyCombinationWith(namer, hotKey.key, hotKey.modifiers);
    wxString text =
        wxString::Format(_("%s \u00D7 %d"), GetSideModifierNameWith(namer, hotKey.key), hotKey.taps);
    // The held key goes in front: with the names Shift and Ctrl, left Ctrl tapped twice under left
    // Shift reads "Left Shift + Left Ctrl × 2" when untranslated.
    if (hotKey.held != 0)
        text = wxString::Format(_("%s + %s"), GetSideModifierNameWith(namer, hotKey.held), text);
    return text;
}
