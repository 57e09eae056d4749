/*
 * Checks the conversion of hot keys to portal trigger strings and Qt key codes, in both
 * directions. One table drives all four conversions, so each row must survive the round trip. The
 * other tests cover input that has no counterpart and the looser spelling accepted when triggers
 * are read.
 */
#include "hotkey/DesktopShortcutKeys.h"

#include <gtest/gtest.h>

namespace
{
constexpr uint16_t Shift = HotKey::ModShift, Ctrl = HotKey::ModControl, Alt = HotKey::ModAlt,
                   Ext = HotKey::ModExtended, Win = HotKey::ModWin;

// Joins the four fields into one string, so a mismatch prints as readable text: Alt+S without taps
// starts with "83/", the code of 'S'.
std::string Show(const HotKey& k)
{
    return std::to_string(k.key) + "/" + std::to_string(k.modifiers) + "/" + std::to_string(k.taps) + "/" +
           std::to_string(k.held);
}
} // namespace

TEST(DesktopShortcutKeys, CombinationsConvertToTriggersAndQtCodesAndBack)
{
    struct Case
    {
        HotKey hotKey;
        const char* trigger;
        int qt;
    };
    // Qt codes are a key value with modifier bits on top: Ctrl 0x04000000 and Alt 0x08000000 give
    // 0x0C000000 for CTRL+ALT. Keypad keys add 0x20000000, so LOGO (0x10000000) with KP_5 is
    // 0x30000000 | '5'. The Ext modifier is what separates Delete from KP_Delete, which share key
    // 0x2E; for Enter it marks the keypad key instead.
    const Case cases[] = {
        {{'S', Alt, 0, 0}, "ALT+s", 0x08000000 | 'S'},
        {{'J', Ctrl | Alt, 0, 0}, "CTRL+ALT+j", 0x0C000000 | 'J'},
        {{'7', Shift | Win, 0, 0}, "SHIFT+LOGO+7", 0x12000000 | '7'},
        {{0x7B, Ctrl | Shift, 0, 0}, "CTRL+SHIFT+F12", 0x06000000 | 0x0100003B},
        {{0x87, 0, 0, 0}, "F24", 0x01000047},
        {{0x2E, Ctrl | Alt | Ext, 0, 0}, "CTRL+ALT+Delete", 0x0C000000 | 0x01000007},
        // The keypad twins of the grey keys and the keypad digits.
        {{0x2E, Ctrl | Alt, 0, 0}, "CTRL+ALT+KP_Delete", 0x2C000000 | 0x01000007},
        {{0x65, Win, 0, 0}, "LOGO+KP_5", 0x30000000 | '5'},
        {{0x0D, Ctrl | Ext, 0, 0}, "CTRL+KP_Enter", 0x24000000 | 0x01000005},
        {{0x20, Ctrl, 0, 0}, "CTRL+space", 0x04000000 | ' '},
        {{0xBC, Alt, 0, 0}, "ALT+comma", 0x08000000 | ','},
        {{0xB3, Ext, 0, 0}, "XF86AudioPlay", 0x01000080},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.trigger);
        EXPECT_EQ(DesktopShortcutKeys::ToPortalTrigger(c.hotKey), c.trigger);
        EXPECT_EQ(DesktopShortcutKeys::ToQtKeyCode(c.hotKey), c.qt);
        EXPECT_EQ(Show(DesktopShortcutKeys::FromPortalTrigger(c.trigger)), Show(c.hotKey));
        EXPECT_EQ(Show(DesktopShortcutKeys::FromQtKeyCode(c.qt)), Show(c.hotKey));
    }
}

TEST(DesktopShortcutKeys, NothingToBindGivesNothing)
{
    const HotKey none[] = {
        HotKey(),           {0xA2, 0, 2, 0}, // double tap of left Ctrl
        {0xA4, 0, 3, 0xA0},                  // triple tap of left Alt holding left Shift
        {0x5B, Alt, 0, 0},                   // the Windows key itself
        {0xFF, Ctrl, 0, 0},                  // no such key
    };
    for (const HotKey& k : none)
    {
        SCOPED_TRACE(Show(k));
        EXPECT_EQ(DesktopShortcutKeys::ToPortalTrigger(k), "");
        EXPECT_EQ(DesktopShortcutKeys::ToQtKeyCode(k), 0);
    }
    // Refused are missing keys, unknown modifiers or key names, a modifier after the key, and
    // function keys outside F1 to F24.
    for (const char* trigger :
         {"", "ALT+", "+s", "CAPS+s", "NUM+KP_1", "ALT+nosuchkey", "ALT+s+CTRL", "F0", "F25", "ALT++s"})
    {
        SCOPED_TRACE(trigger);
        EXPECT_TRUE(DesktopShortcutKeys::FromPortalTrigger(trigger).IsEmpty());
    }
    // Modifier bits without a key, a modifier as the key and an unknown key value all read as an
    // empty hot key.
    for (int code : {0, 0x08000000, 0x0C000000 | 0x01000021 /* Ctrl alone */, 0x01FFFFFF})
        EXPECT_TRUE(DesktopShortcutKeys::FromQtKeyCode(code).IsEmpty()) << code;
}

TEST(DesktopShortcutKeys, TriggersReadModifiersInAnyCaseAndOrderAndLettersInEitherCase)
{
    const HotKey ctrlAltS{'S', Ctrl | Alt, 0, 0};
    for (const char* trigger : {"ctrl+alt+s", "ALT+CTRL+S", "Alt+Ctrl+s"})
        EXPECT_EQ(Show(DesktopShortcutKeys::FromPortalTrigger(trigger)), Show(ctrlAltS)) << trigger;
}
