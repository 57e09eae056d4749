/*
 * Checks the translation between Windows-style virtual key codes and X11 keysyms. A table is run
 * in both directions, then single calls cover what does not round-trip: capital letters, keys
 * without a counterpart, side modifiers and display names.
 */
#include "ui/platform/KeyCodeMap.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace
{
constexpr uint16_t RCtrl = 0xA3, RAlt = 0xA5;
} // namespace

TEST(KeyCodeMap, MapsVirtualKeysToKeySymsAndBack)
{
    struct Case
    {
        uint16_t vk;
        bool extended;
        unsigned long keysym;
    };
    // The code alone does not name the key: 0x24 is Home with the extended flag and keypad Home
    // without it.
    const Case cases[] = {
        {'S', false, XK_s},       {'7', false, XK_7},        {0x74, false, XK_F5},
        {0x24, true, XK_Home},    {0x24, false, XK_KP_Home}, {0x0D, true, XK_KP_Enter},
        {0x0D, false, XK_Return}, {0xA5, true, XK_Alt_R},    {0xBA, false, XK_semicolon},
        {0x2E, true, XK_Delete},  {0x67, false, XK_KP_7},    {0x20, false, XK_space},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(KeyCodeMap::KeySymFromVirtualKey(c.vk, c.extended), c.keysym) << c.vk;
        uint16_t vk = 0;
        // Starts as the opposite of the expected flag, so a call that leaves it unwritten fails
        // the comparison.
        bool extended = !c.extended;
        ASSERT_TRUE(KeyCodeMap::VirtualKeyFromKeySym(c.keysym, vk, extended)) << c.vk;
        EXPECT_EQ(vk, c.vk);
        EXPECT_EQ(extended, c.extended) << c.vk;
    }
    uint16_t vk = 0;
    bool extended = false;
    // Both letter cases lead to the one code 'S', while the table's way back gives the lowercase
    // keysym.
    EXPECT_TRUE(KeyCodeMap::VirtualKeyFromKeySym(XK_S, vk, extended));
    EXPECT_EQ(vk, 'S');
    EXPECT_FALSE(KeyCodeMap::VirtualKeyFromKeySym(XK_dead_acute, vk, extended));
    // The stored form has no extended bit for Home alone: the grey key is grabbed.
    EXPECT_EQ(KeyCodeMap::KeySymFromVirtualKey(0x2D, false), XK_KP_Insert);
    EXPECT_EQ(KeyCodeMap::KeySymFromVirtualKey(0x07, false), 0u);

    EXPECT_EQ(KeyCodeMap::SideModifierFromKeySym(XK_ISO_Level3_Shift), RAlt);
    EXPECT_EQ(KeyCodeMap::SideModifierFromKeySym(XK_Control_R), RCtrl);
    EXPECT_EQ(KeyCodeMap::SideModifierFromKeySym(XK_a), 0);

    EXPECT_EQ(KeyCodeMap::KeySymDisplayName(XK_s), "S");
    EXPECT_EQ(KeyCodeMap::KeySymDisplayName(XK_F12), "F12");
    EXPECT_EQ(KeyCodeMap::KeySymDisplayName(XK_Prior), "Page Up");
    // Such keysyms are 0x1000000 plus the Unicode code point, here U+0436; the name shows its
    // capital.
    EXPECT_EQ(KeyCodeMap::KeySymDisplayName(0x1000436), wxString::FromUTF8("Ж")); // Cyrillic zhe
    EXPECT_EQ(KeyCodeMap::KeySymDisplayName(XK_adiaeresis), wxString::FromUTF8("Ä"));
    EXPECT_EQ(KeyCodeMap::KeySymDisplayName(XK_dead_acute), "");
}
