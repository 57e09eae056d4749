/*
 * Translates between virtual-key codes and X keysyms in both directions and gives keysyms a
 * display name. Digits, letters and function keys form unbroken runs in both numberings and are
 * converted by arithmetic; the other keys come from one table that is searched from the top.
 * Because the first match wins, the order of the table's rows decides the result wherever a code
 * or a keysym occurs twice. The functions keep no state, and names are translated at the time of
 * the call.
 */
#include "ui/platform/KeyCodeMap.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <wx/intl.h>

namespace
{
// One pairing of a virtual key with a keysym. The same virtual key may have several rows, either
// for its extended and plain forms or for alternative keysyms.
struct Entry
{
    uint16_t vk;
    // Tells apart keys that share a virtual key: 0x0D is Return when false and the keypad's Enter
    // when true.
    bool extended;
    unsigned long keysym;
    // wxTRANSLATE only marks the text for the catalogue, so the table holds the English string and
    // KeySymDisplayName looks up the translation.
    const char* name; // nullptr: the key prints its character
};

// Entries with the same virtual key list the preferred keysym first.
const Entry kTable[] = {
    {0x08, false, XK_BackSpace, wxTRANSLATE("Backspace")},
    {0x09, false, XK_Tab, wxTRANSLATE("Tab")},
    {0x0C, false, XK_KP_Begin, wxTRANSLATE("Num 5")},
    {0x0C, false, XK_Clear, wxTRANSLATE("Clear")},
    {0x0D, false, XK_Return, wxTRANSLATE("Enter")},
    {0x0D, true, XK_KP_Enter, wxTRANSLATE("Num Enter")},
    {0x10, false, XK_Shift_L, wxTRANSLATE("Shift")},
    {0x11, false, XK_Control_L, wxTRANSLATE("Ctrl")},
    {0x12, false, XK_Alt_L, wxTRANSLATE("Alt")},
    {0x13, false, XK_Pause, wxTRANSLATE("Pause")},
    {0x14, false, XK_Caps_Lock, wxTRANSLATE("Caps Lock")},
    {0x1B, false, XK_Escape, wxTRANSLATE("Esc")},
    {0x20, false, XK_space, wxTRANSLATE("Space")},
    {0x21, true, XK_Prior, wxTRANSLATE("Page Up")},
    {0x21, false, XK_KP_Prior, wxTRANSLATE("Num 9")},
    {0x22, true, XK_Next, wxTRANSLATE("Page Down")},
    {0x22, false, XK_KP_Next, wxTRANSLATE("Num 3")},
    {0x23, true, XK_End, wxTRANSLATE("End")},
    {0x23, false, XK_KP_End, wxTRANSLATE("Num 1")},
    {0x24, true, XK_Home, wxTRANSLATE("Home")},
    {0x24, false, XK_KP_Home, wxTRANSLATE("Num 7")},
    {0x25, true, XK_Left, wxTRANSLATE("Left")},
    {0x25, false, XK_KP_Left, wxTRANSLATE("Num 4")},
    {0x26, true, XK_Up, wxTRANSLATE("Up")},
    {0x26, false, XK_KP_Up, wxTRANSLATE("Num 8")},
    {0x27, true, XK_Right, wxTRANSLATE("Right")},
    {0x27, false, XK_KP_Right, wxTRANSLATE("Num 6")},
    {0x28, true, XK_Down, wxTRANSLATE("Down")},
    {0x28, false, XK_KP_Down, wxTRANSLATE("Num 2")},
    {0x29, false, XK_Select, wxTRANSLATE("Select")},
    {0x2B, false, XK_Execute, wxTRANSLATE("Execute")},
    {0x2C, true, XK_Print, wxTRANSLATE("Print Screen")},
    {0x2D, true, XK_Insert, wxTRANSLATE("Insert")},
    {0x2D, false, XK_KP_Insert, wxTRANSLATE("Num 0")},
    {0x2E, true, XK_Delete, wxTRANSLATE("Delete")},
    {0x2E, false, XK_KP_Delete, wxTRANSLATE("Num Del")},
    {0x2F, false, XK_Help, wxTRANSLATE("Help")},
    {0x5B, true, XK_Super_L, wxTRANSLATE("Left Windows")},
    {0x5C, true, XK_Super_R, wxTRANSLATE("Right Windows")},
    {0x5D, true, XK_Menu, wxTRANSLATE("Application")},
    {0x5F, false, XF86XK_Sleep, wxTRANSLATE("Sleep")},
    {0x60, false, XK_KP_0, wxTRANSLATE("Num 0")},
    {0x61, false, XK_KP_1, wxTRANSLATE("Num 1")},
    {0x62, false, XK_KP_2, wxTRANSLATE("Num 2")},
    {0x63, false, XK_KP_3, wxTRANSLATE("Num 3")},
    {0x64, false, XK_KP_4, wxTRANSLATE("Num 4")},
    {0x65, false, XK_KP_5, wxTRANSLATE("Num 5")},
    {0x66, false, XK_KP_6, wxTRANSLATE("Num 6")},
    {0x67, false, XK_KP_7, wxTRANSLATE("Num 7")},
    {0x68, false, XK_KP_8, wxTRANSLATE("Num 8")},
    {0x69, false, XK_KP_9, wxTRANSLATE("Num 9")},
    {0x6A, false, XK_KP_Multiply, wxTRANSLATE("Num *")},
    {0x6B, false, XK_KP_Add, wxTRANSLATE("Num +")},
    {0x6C, false, XK_KP_Separator, wxTRANSLATE("Num ,")},
    {0x6D, false, XK_KP_Subtract, wxTRANSLATE("Num -")},
    {0x6E, false, XK_KP_Decimal, wxTRANSLATE("Num Del")},
    {0x6F, true, XK_KP_Divide, wxTRANSLATE("Num /")},
    {0x90, true, XK_Num_Lock, wxTRANSLATE("Num Lock")},
    {0x91, false, XK_Scroll_Lock, wxTRANSLATE("Scroll Lock")},
    {0xA0, false, XK_Shift_L, wxTRANSLATE("Shift")},
    {0xA1, false, XK_Shift_R, wxTRANSLATE("Right Shift")},
    {0xA2, false, XK_Control_L, wxTRANSLATE("Ctrl")},
    {0xA3, true, XK_Control_R, wxTRANSLATE("Right Ctrl")},
    {0xA4, false, XK_Alt_L, wxTRANSLATE("Alt")},
    {0xA4, false, XK_Meta_L, wxTRANSLATE("Alt")},
    {0xA5, true, XK_Alt_R, wxTRANSLATE("Right Alt")},
    {0xA5, true, XK_ISO_Level3_Shift, wxTRANSLATE("Right Alt")},
    {0xA5, true, XK_Meta_R, wxTRANSLATE("Right Alt")},
    {0xA6, true, XF86XK_Back, wxTRANSLATE("Browser Back")},
    {0xA7, true, XF86XK_Forward, wxTRANSLATE("Browser Forward")},
    {0xA8, true, XF86XK_Refresh, wxTRANSLATE("Browser Refresh")},
    {0xA9, true, XF86XK_Stop, wxTRANSLATE("Browser Stop")},
    {0xAA, true, XF86XK_Search, wxTRANSLATE("Browser Search")},
    {0xAB, true, XF86XK_Favorites, wxTRANSLATE("Browser Favorites")},
    {0xAC, true, XF86XK_HomePage, wxTRANSLATE("Browser Home")},
    {0xAD, true, XF86XK_AudioMute, wxTRANSLATE("Mute")},
    {0xAE, true, XF86XK_AudioLowerVolume, wxTRANSLATE("Volume Down")},
    {0xAF, true, XF86XK_AudioRaiseVolume, wxTRANSLATE("Volume Up")},
    {0xB0, true, XF86XK_AudioNext, wxTRANSLATE("Next Track")},
    {0xB1, true, XF86XK_AudioPrev, wxTRANSLATE("Previous Track")},
    {0xB2, true, XF86XK_AudioStop, wxTRANSLATE("Stop Media")},
    {0xB3, true, XF86XK_AudioPlay, wxTRANSLATE("Play/Pause")},
    {0xB4, true, XF86XK_Mail, wxTRANSLATE("Mail")},
    {0xB5, true, XF86XK_AudioMedia, wxTRANSLATE("Select Media")},
    {0xB6, true, XF86XK_Launch0, wxTRANSLATE("Launch App 1")},
    {0xB7, true, XF86XK_Launch1, wxTRANSLATE("Launch App 2")},
    {0xBA, false, XK_semicolon, nullptr},
    {0xBB, false, XK_equal, nullptr},
    {0xBC, false, XK_comma, nullptr},
    {0xBD, false, XK_minus, nullptr},
    {0xBE, false, XK_period, nullptr},
    {0xBF, false, XK_slash, nullptr},
    {0xC0, false, XK_grave, nullptr},
    {0xDB, false, XK_bracketleft, nullptr},
    {0xDC, false, XK_backslash, nullptr},
    {0xDD, false, XK_bracketright, nullptr},
    {0xDE, false, XK_apostrophe, nullptr},
    {0xE2, false, XK_less, nullptr},
};

// Returns the first row with the keysym. XK_Shift_L stands under both 0x10 and 0xA0, and the
// earlier 0x10 is found, so moving the generic modifier rows below the side-specific ones would
// change what VirtualKeyFromKeySym returns.
const Entry* FindByKeySym(unsigned long keysym)
{
    for (const Entry& e : kTable)
    {
        if (e.keysym == keysym)
            return &e;
    }
    return nullptr;
}
} // namespace

namespace KeyCodeMap
{
// The three runs below ignore extended; it matters only for the table.
unsigned long KeySymFromVirtualKey(uint16_t vk, bool extended)
{
    if (vk >= '0' && vk <= '9')
        return XK_0 + (vk - '0');
    // Virtual keys of letters equal the upper-case characters, but the result is the lower-case
    // keysym, the one a key gives without Shift: 'C' becomes XK_a + 2, which is XK_c.
    if (vk >= 'A' && vk <= 'Z')
        return XK_a + (vk - 'A');
    // 24 function keys: 0x74 gives XK_F1 + 4, which is XK_F5. They have no rows in the table.
    if (vk >= 0x70 && vk <= 0x87)
        return XK_F1 + (vk - 0x70);
    // Remembers the first row of the virtual key in case none has the wanted extended flag. For
    // 0x2C with extended false the only row is an extended one, and XK_Print is still returned. An
    // exact match further down takes precedence over it.
    const Entry* any = nullptr;
    for (const Entry& e : kTable)
    {
        if (e.vk != vk)
            continue;
        if (e.extended == extended)
            return e.keysym;
        if (!any)
            any = &e;
    }
    return any ? any->keysym : 0;
}

// The reverse of KeySymFromVirtualKey, though not for every row: XK_Meta_L gives 0xA4, which maps
// back to XK_Alt_L, the first row of that code. When no key is found vk is left untouched, while
// extended has already been set to false.
bool VirtualKeyFromKeySym(unsigned long keysym, uint16_t& vk, bool& extended)
{
    extended = false;
    if (keysym >= XK_0 && keysym <= XK_9)
    {
        vk = static_cast<uint16_t>('0' + (keysym - XK_0));
        return true;
    }
    if (keysym >= XK_a && keysym <= XK_z)
    {
        vk = static_cast<uint16_t>('A' + (keysym - XK_a));
        return true;
    }
    // With Shift or Caps Lock the keysym is the upper-case one. Both cases give the same virtual
    // key: XK_c and XK_C both become 'C'.
    if (keysym >= XK_A && keysym <= XK_Z)
    {
        vk = static_cast<uint16_t>('A' + (keysym - XK_A));
        return true;
    }
    if (keysym >= XK_F1 && keysym <= XK_F24)
    {
        vk = static_cast<uint16_t>(0x70 + (keysym - XK_F1));
        return true;
    }
    const Entry* e = FindByKeySym(keysym);
    if (!e)
        return false;
    vk = e->vk;
    extended = e->extended;
    return true;
}

// Needed beside VirtualKeyFromKeySym because that function gives the generic codes 0x10 to 0x12
// for the left-hand Shift, Ctrl and Alt. Here XK_Shift_L gives 0xA0 (160), so left and right stay
// distinct.
uint16_t SideModifierFromKeySym(unsigned long keysym)
{
    switch (keysym)
    {
    case XK_Shift_L:
        return 0xA0;
    case XK_Shift_R:
        return 0xA1;
    case XK_Control_L:
        return 0xA2;
    case XK_Control_R:
        return 0xA3;
    // Alt and Meta keysyms of one side count as the same key, as in the table.
    case XK_Alt_L:
    case XK_Meta_L:
        return 0xA4;
    case XK_Alt_R:
    case XK_Meta_R:
    // The level 3 shift keysym, which layouts with AltGr put on the right Alt key, counts as right
    // Alt.
    case XK_ISO_Level3_Shift:
        return 0xA5;
    default:
        return 0;
    }
}

wxString KeySymDisplayName(unsigned long keysym)
{
    // XK_F5 - XK_F1 + 1 is 5, giving "F5". These names are not translated.
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return wxString::Format("F%lu", keysym - XK_F1 + 1);
    // Asked before the character test, so that XK_KP_1 is shown as "Num 1". Rows with a null name,
    // such as XK_semicolon, go on to the test below and show the character of the key.
    if (const Entry* e = FindByKeySym(keysym); e && e->name)
        return wxGetTranslation(e->name);
    // Latin-1 keysyms are their code points; others carry one in the low bits.
    unsigned long codePoint = 0;
    // The gap from 0x7f to 0xa0 holds control codes and the no-break space, which have nothing to
    // show. In the second form 0x01000431 gives code point 0x431. Any other keysym leaves
    // codePoint at 0 and gets an empty name.
    if ((keysym >= 0x21 && keysym <= 0x7e) || (keysym >= 0xa1 && keysym <= 0xff))
        codePoint = keysym;
    else if ((keysym & 0xff000000UL) == 0x01000000UL)
        codePoint = keysym & 0x00ffffffUL;
    // The low 24 bits can hold values that are no character: those above 0x10FFFF and the
    // surrogates must not reach wxUniChar.
    if (codePoint == 0 || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return wxString();
    // Letters are shown in upper case whichever case the keysym has: XK_a gives "A".
    wxString text(wxUniChar(static_cast<wxUint32>(codePoint)));
    return text.Upper();
}
} // namespace KeyCodeMap
