// Recognises taps of one side-specific Ctrl, Shift or Alt key (two or three
// taps within 500 ms each, optionally while another of these modifiers is
// held). Times are millisecond counters that may wrap.
#pragma once

#include "hotkey/HotKey.h"

#include <bitset>
#include <cstdint>

class ModifierTapDetector
{
public:
    static constexpr uint32_t kTapMilliseconds = 500;

    void Reset() { *this = ModifierTapDetector(); }

    // A key named by its virtual-key code; returns the recognised gesture or
    // the empty hot key.
    HotKey OnKey(uint16_t vk, bool down, uint32_t time);
    // A key known only by its hardware code: sideModifier is the key's
    // side-specific modifier (160..165), or 0 for any other key, which then
    // only breaks a gesture.
    HotKey OnKeyCode(uint8_t code, uint16_t sideModifier, bool down, uint32_t time);

    uint16_t TapKey() const { return m_tapKey; }

private:
    size_t KeysDown() const { return m_keysDown.count() + m_otherCodesDown.count(); }

    std::bitset<256> m_keysDown;       // by virtual-key code
    std::bitset<256> m_otherCodesDown; // keys seen only by hardware code
    uint16_t m_tapKey = 0;
    uint16_t m_held = 0;
    int32_t m_count = 0;
    uint32_t m_pressTime = 0;
    uint32_t m_releaseTime = 0;
};
