// The global hot key as stored in the configuration: a key combination (a
// Windows virtual-key code with modifier bits) or a modifier-tap gesture.
#pragma once

#include <cstdint>
#include <functional>
#include <wx/string.h>

// Virtual-key codes the hot-key code names.
namespace VirtualKey
{
constexpr uint16_t Back = 0x08;
constexpr uint16_t Tab = 0x09;
constexpr uint16_t Shift = 0x10;
constexpr uint16_t Control = 0x11;
constexpr uint16_t Menu = 0x12;
constexpr uint16_t Delete = 0x2E;
constexpr uint16_t LWin = 0x5B;
constexpr uint16_t RWin = 0x5C;
constexpr uint16_t Apps = 0x5D;
constexpr uint16_t LShift = 0xA0;
constexpr uint16_t RShift = 0xA1;
constexpr uint16_t LControl = 0xA2;
constexpr uint16_t RControl = 0xA3;
constexpr uint16_t LMenu = 0xA4;
constexpr uint16_t RMenu = 0xA5;
} // namespace VirtualKey

struct HotKey
{
    static constexpr uint16_t ModShift = 0x01;
    static constexpr uint16_t ModControl = 0x02;
    static constexpr uint16_t ModAlt = 0x04;
    static constexpr uint16_t ModExtended = 0x08; // changes only the displayed key name
    static constexpr uint16_t ModWin = 0x40;

    uint16_t key = 0;       // key of a combination, or the tapped side-specific modifier
    uint16_t modifiers = 0; // 0 for a tap gesture
    int32_t taps = 0;       // 0 for a combination, 2 or 3 for a tap gesture
    uint16_t held = 0;      // side-specific modifier held while tapping, or 0

    bool operator==(const HotKey&) const = default;
    bool IsEmpty() const { return *this == HotKey(); }
    bool IsTapGesture() const { return taps != 0; }

    // Reads and writes the /Options/HotKey* keys of the global configuration.
    static HotKey Load();
    void Save() const;
};

// 160..165: left/right Shift, Ctrl, Alt.
bool IsSideModifier(uint16_t vk);
// 16, 17 or 18 for the side-specific Shift, Ctrl and Alt keys, else 0.
uint16_t GetModifierGroupKey(uint16_t vk);
// wxMOD_* flags of the modifier bits (the extended bit is dropped).
int ToFrameworkModifiers(uint16_t modifiers);

// Display texts, with the names of single keys taken from namer.
using KeyNameFunc = std::function<wxString(uint16_t vk, bool extended)>;
wxString FormatKeyCombinationWith(const KeyNameFunc& namer, uint16_t key, uint16_t modifiers);
wxString GetSideModifierNameWith(const KeyNameFunc& namer, uint16_t vk);
wxString FormatHotKeyWith(const KeyNameFunc& namer, const HotKey& hotKey);
