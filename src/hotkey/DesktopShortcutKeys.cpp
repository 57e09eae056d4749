/*
 * Translates the stored hot key to and from trigger texts and Qt key codes. Both outgoing
 * functions turn away tap gestures and empty hot keys, then let FindByVirtualKey supply the keysym
 * and the Qt code together; the incoming ones take off the modifiers and compute or look up the
 * virtual key. Letters, digits and F1 to F24 bypass the kKeys table in both directions. The
 * extended bit has no text or code of its own: it picks the table row on the way out and is set
 * again from the row on the way back.
 */
#include "hotkey/DesktopShortcutKeys.h"

#include <cstdlib>
#include <strings.h>
#include <vector>

namespace
{
constexpr int kQtShift = 0x02000000;
constexpr int kQtControl = 0x04000000;
constexpr int kQtAlt = 0x08000000;
constexpr int kQtMeta = 0x10000000;
// Treated as part of the key and not as a modifier: it tells keypad 7 (0x20000037) from the digit
// 7 (0x37).
constexpr int kQtKeypad = 0x20000000;
constexpr int kQtModifierMask = kQtShift | kQtControl | kQtAlt | kQtMeta | kQtKeypad;

// One key in its three notations. Searches run from the top, so the order of rows counts: the
// first row with a virtual key also serves when no row has the wanted extended flag.
struct Key
{
    uint16_t vk;
    bool extended;
    const char* keysym; // XKB keysym name
    int qt;             // Qt key, with the keypad bit for keypad keys
};

// Letters, digits and F1..F24 are computed; entries with the same virtual
// key list the grey key (extended) and its keypad twin.
const Key kKeys[] = {
    {0x08, false, "BackSpace", 0x01000003},
    {0x09, false, "Tab", 0x01000001},
    {0x0C, false, "KP_Begin", 0x0100000b | kQtKeypad},
    {0x0D, false, "Return", 0x01000004},
    {0x0D, true, "KP_Enter", 0x01000005 | kQtKeypad},
    {0x13, false, "Pause", 0x01000008},
    {0x14, false, "Caps_Lock", 0x01000024},
    {0x1B, false, "Escape", 0x01000000},
    {0x20, false, "space", 0x20},
    {0x21, true, "Prior", 0x01000016},
    {0x21, false, "KP_Prior", 0x01000016 | kQtKeypad},
    {0x22, true, "Next", 0x01000017},
    {0x22, false, "KP_Next", 0x01000017 | kQtKeypad},
    {0x23, true, "End", 0x01000011},
    {0x23, false, "KP_End", 0x01000011 | kQtKeypad},
    {0x24, true, "Home", 0x01000010},
    {0x24, false, "KP_Home", 0x01000010 | kQtKeypad},
    {0x25, true, "Left", 0x01000012},
    {0x25, false, "KP_Left", 0x01000012 | kQtKeypad},
    {0x26, true, "Up", 0x01000013},
    {0x26, false, "KP_Up", 0x01000013 | kQtKeypad},
    {0x27, true, "Right", 0x01000014},
    {0x27, false, "KP_Right", 0x01000014 | kQtKeypad},
    {0x28, true, "Down", 0x01000015},
    {0x28, false, "KP_Down", 0x01000015 | kQtKeypad},
    {0x29, false, "Select", 0x01010000},
    {0x2B, false, "Execute", 0x01020003},
    {0x2C, true, "Print", 0x01000009},
    {0x2D, true, "Insert", 0x01000006},
    {0x2D, false, "KP_Insert", 0x01000006 | kQtKeypad},
    {0x2E, true, "Delete", 0x01000007},
    {0x2E, false, "KP_Delete", 0x01000007 | kQtKeypad},
    {0x2F, false, "Help", 0x01000058},
    {0x5D, true, "Menu", 0x01000055},
    {0x5F, false, "XF86Sleep", 0x01020004},
    {0x60, false, "KP_0", 0x30 | kQtKeypad},
    {0x61, false, "KP_1", 0x31 | kQtKeypad},
    {0x62, false, "KP_2", 0x32 | kQtKeypad},
    {0x63, false, "KP_3", 0x33 | kQtKeypad},
    {0x64, false, "KP_4", 0x34 | kQtKeypad},
    {0x65, false, "KP_5", 0x35 | kQtKeypad},
    {0x66, false, "KP_6", 0x36 | kQtKeypad},
    {0x67, false, "KP_7", 0x37 | kQtKeypad},
    {0x68, false, "KP_8", 0x38 | kQtKeypad},
    {0x69, false, "KP_9", 0x39 | kQtKeypad},
    {0x6A, false, "KP_Multiply", 0x2a | kQtKeypad},
    {0x6B, false, "KP_Add", 0x2b | kQtKeypad},
    {0x6C, false, "KP_Separator", 0x2c | kQtKeypad},
    {0x6D, false, "KP_Subtract", 0x2d | kQtKeypad},
    {0x6E, false, "KP_Decimal", 0x2e | kQtKeypad},
    {0x6F, true, "KP_Divide", 0x2f | kQtKeypad},
    {0x90, true, "Num_Lock", 0x01000025},
    {0x91, false, "Scroll_Lock", 0x01000026},
    {0xA6, true, "XF86Back", 0x01000061},
    {0xA7, true, "XF86Forward", 0x01000062},
    {0xA8, true, "XF86Refresh", 0x01000064},
    {0xA9, true, "XF86Stop", 0x01000063},
    {0xAA, true, "XF86Search", 0x01000092},
    {0xAB, true, "XF86Favorites", 0x01000091},
    {0xAC, true, "XF86HomePage", 0x01000090},
    {0xAD, true, "XF86AudioMute", 0x01000071},
    {0xAE, true, "XF86AudioLowerVolume", 0x01000070},
    {0xAF, true, "XF86AudioRaiseVolume", 0x01000072},
    {0xB0, true, "XF86AudioNext", 0x01000083},
    {0xB1, true, "XF86AudioPrev", 0x01000082},
    {0xB2, true, "XF86AudioStop", 0x01000081},
    {0xB3, true, "XF86AudioPlay", 0x01000080},
    {0xB4, true, "XF86Mail", 0x010000a0},
    {0xB5, true, "XF86AudioMedia", 0x010000a1},
    {0xB6, true, "XF86Launch0", 0x010000a2},
    {0xB7, true, "XF86Launch1", 0x010000a3},
    {0xBA, false, "semicolon", 0x3b},
    {0xBB, false, "equal", 0x3d},
    {0xBC, false, "comma", 0x2c},
    {0xBD, false, "minus", 0x2d},
    {0xBE, false, "period", 0x2e},
    {0xBF, false, "slash", 0x2f},
    {0xC0, false, "grave", 0x60},
    {0xDB, false, "bracketleft", 0x5b},
    {0xDC, false, "backslash", 0x5c},
    {0xDD, false, "bracketright", 0x5d},
    {0xDE, false, "apostrophe", 0x27},
    {0xE2, false, "less", 0x3c},
};

struct Found
{
    // A copy and not a pointer into the table, since names such as "F5" are built on the spot.
    std::string keysym;
    int qt = 0;
};

// A table entry, or one made for a letter, digit or function key.
bool FindByVirtualKey(uint16_t vk, bool extended, Found& out)
{
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
    {
        // The virtual key is the ASCII code of the digit or capital. The keysym takes the small
        // letter while the Qt code stays the capital: 0x53 gives "s" and 0x53.
        out = {std::string(1, static_cast<char>(vk >= 'A' ? vk - 'A' + 'a' : vk)), vk};
        return true;
    }
    if (vk >= 0x70 && vk <= 0x87)
    {
        // 0x74 is the fifth code of the range and gives "F5" and 0x01000034.
        out = {"F" + std::to_string(vk - 0x70 + 1), 0x01000030 + (vk - 0x70)};
        return true;
    }
    const Key* any = nullptr;
    for (const Key& k : kKeys)
    {
        if (k.vk != vk)
            continue;
        // 0x0D with the extended flag goes past Return to KP_Enter. 0x2C without it has no exact
        // row and falls back to Print.
        if (k.extended == extended)
        {
            any = &k;
            break;
        }
        if (!any)
            any = &k;
    }
    if (!any)
        return false;
    out = {any->keysym, any->qt};
    return true;
}

bool IsCombination(const HotKey& hotKey)
{
    return !hotKey.IsTapGesture() && hotKey.key != 0;
}

uint16_t WithExtended(uint16_t modifiers, bool extended)
{
    return extended ? static_cast<uint16_t>(modifiers | HotKey::ModExtended) : modifiers;
}
} // namespace

namespace DesktopShortcutKeys
{
std::string ToPortalTrigger(const HotKey& hotKey)
{
    Found key;
    if (!IsCombination(hotKey) ||
        !FindByVirtualKey(hotKey.key, (hotKey.modifiers & HotKey::ModExtended) != 0, key))
        return std::string();
    std::string trigger;
    // The modifiers come in this fixed order, so the same combination gives the same text: key
    // 0x53 with Ctrl and Alt is "CTRL+ALT+s".
    if (hotKey.modifiers & HotKey::ModControl)
        trigger += "CTRL+";
    if (hotKey.modifiers & HotKey::ModAlt)
        trigger += "ALT+";
    if (hotKey.modifiers & HotKey::ModShift)
        trigger += "SHIFT+";
    if (hotKey.modifiers & HotKey::ModWin)
        trigger += "LOGO+";
    return trigger + key.keysym;
}

HotKey FromPortalTrigger(const std::string& trigger)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;)
    {
        const size_t plus = trigger.find('+', start);
        parts.push_back(trigger.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
        if (plus == std::string::npos)
            break;
        start = plus + 1;
    }
    // The split yields at least one part, so back() is valid even for an empty trigger. "CTRL+"
    // leaves an empty name, which matches nothing below and gives the empty hot key.
    const std::string name = parts.back();
    parts.pop_back();
    uint16_t modifiers = 0;
    // An unknown modifier rejects the whole trigger; leaving it out would yield a different
    // combination. Letter case, order and repeats make no difference.
    for (const std::string& part : parts)
    {
        if (strcasecmp(part.c_str(), "CTRL") == 0)
            modifiers |= HotKey::ModControl;
        else if (strcasecmp(part.c_str(), "ALT") == 0)
            modifiers |= HotKey::ModAlt;
        else if (strcasecmp(part.c_str(), "SHIFT") == 0)
            modifiers |= HotKey::ModShift;
        else if (strcasecmp(part.c_str(), "LOGO") == 0)
            modifiers |= HotKey::ModWin;
        else
            return HotKey();
    }
    // "s" and "S" both give 0x53, and a capital adds no Shift.
    if (name.size() == 1 && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z') ||
                             (name[0] >= '0' && name[0] <= '9')))
    {
        const char c = name[0];
        return HotKey{static_cast<uint16_t>(c >= 'a' ? c - 'a' + 'A' : c), modifiers, 0, 0};
    }
    // The first digit must be 1 to 9, which keeps out "F0" and "F05".
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F' && name[1] >= '1' && name[1] <= '9')
    {
        const int n = std::atoi(name.c_str() + 1);
        // atoi stops at the first non-digit, so "F1x" would pass as 1 without the check of the
        // third character. "F12" gives 0x70 + 11 = 0x7B.
        if (n >= 1 && n <= 24 && (name.size() == 2 || (name[2] >= '0' && name[2] <= '9')))
            return HotKey{static_cast<uint16_t>(0x70 + n - 1), modifiers, 0, 0};
    }
    for (const Key& k : kKeys)
    {
        // Letter case counts here, unlike for the modifiers. "Prior" returns 0x21 with the
        // extended bit, "KP_Prior" the same key without it.
        if (name == k.keysym)
            return HotKey{k.vk, WithExtended(modifiers, k.extended), 0, 0};
    }
    return HotKey();
}

int ToQtKeyCode(const HotKey& hotKey)
{
    Found key;
    if (!IsCombination(hotKey) ||
        !FindByVirtualKey(hotKey.key, (hotKey.modifiers & HotKey::ModExtended) != 0, key))
        return 0;
    // The modifier bits do not overlap those of the key, so they can be joined by OR: Ctrl+Alt+S
    // is 0x53 | 0x04000000 | 0x08000000 = 0x0C000053.
    int code = key.qt;
    if (hotKey.modifiers & HotKey::ModShift)
        code |= kQtShift;
    if (hotKey.modifiers & HotKey::ModControl)
        code |= kQtControl;
    if (hotKey.modifiers & HotKey::ModAlt)
        code |= kQtAlt;
    if (hotKey.modifiers & HotKey::ModWin)
        code |= kQtMeta;
    return code;
}

HotKey FromQtKeyCode(int code)
{
    uint16_t modifiers = 0;
    if (code & kQtShift)
        modifiers |= HotKey::ModShift;
    if (code & kQtControl)
        modifiers |= HotKey::ModControl;
    if (code & kQtAlt)
        modifiers |= HotKey::ModAlt;
    if (code & kQtMeta)
        modifiers |= HotKey::ModWin;
    // Clears the other four modifiers and leaves the keypad bit, which the keypad rows contain:
    // 0x0C000053 becomes 0x53, while keypad 7 keeps 0x20000037 and so is not taken for a digit
    // below.
    const int key = code & ~(kQtModifierMask & ~kQtKeypad);
    // Zero means modifiers without a key; a negative value has the top bit set, which no key here
    // uses.
    if (key <= 0)
        return HotKey();
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return HotKey{static_cast<uint16_t>(key), modifiers, 0, 0};
    // Offsets 0 to 0x17 are the 24 function keys, so 0x01000034 gives 0x74.
    if (key >= 0x01000030 && key <= 0x01000047)
        return HotKey{static_cast<uint16_t>(0x70 + (key - 0x01000030)), modifiers, 0, 0};
    for (const Key& k : kKeys)
    {
        if (k.qt == key)
            return HotKey{k.vk, WithExtended(modifiers, k.extended), 0, 0};
    }
    return HotKey();
}
} // namespace DesktopShortcutKeys
