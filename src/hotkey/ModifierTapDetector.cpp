/*
 * Finds quick double and triple taps of one side-specific modifier in a stream of presses and
 * releases. m_tapKey is the current candidate, and setting it to 0 breaks the sequence; the taps
 * themselves are counted on release. A triple tap passes through a double one, so the caller gets
 * a result for both.
 */
#include "hotkey/ModifierTapDetector.h"

HotKey ModifierTapDetector::OnKeyCode(uint8_t code, uint16_t sideModifier, bool down, uint32_t time)
{
    if (IsSideModifier(sideModifier))
        return OnKey(sideModifier, down, time);
    if (code == 0 || m_otherCodesDown[code] == down)
        return HotKey();
    m_otherCodesDown[code] = down;
    m_tapKey = 0;
    return HotKey();
}

HotKey ModifierTapDetector::OnKey(uint16_t vk, bool down, uint32_t time)
{
    if (vk < 1 || vk > 254)
        return HotKey();
    if (m_keysDown[vk] == down)
        return HotKey(); // auto-repeat, or a release never seen pressed
    m_keysDown[vk] = down;

    if (!IsSideModifier(vk))
    {
        m_tapKey = 0;
        return HotKey();
    }

    if (down)
    {
        const size_t n = KeysDown();
        uint16_t held = 0;
        if (n == 2)
        {
            static const uint16_t order[] = {VirtualKey::LControl, VirtualKey::RControl, VirtualKey::LShift,
                                             VirtualKey::RShift,   VirtualKey::LMenu,    VirtualKey::RMenu};
            for (uint16_t candidate : order)
            {
                if (candidate != vk && m_keysDown[candidate])
                {
                    held = candidate;
                    break;
                }
            }
            // The other key down is no side modifier, so this press cannot belong to a gesture.
            if (held == 0)
            {
                m_tapKey = 0;
                return HotKey();
            }
        }
        else if (n >= 3)
        {
            m_tapKey = 0;
            return HotKey();
        }
        // The count goes on only for the same key, the same held key and a short pause since the
        // last release. After a break m_tapKey is 0, so the test fails and counting restarts.
        if (!(vk == m_tapKey && held == m_held && time - m_releaseTime <= kTapMilliseconds))
            m_count = 0;
        m_tapKey = vk;
        m_held = held;
        m_pressTime = time;
        return HotKey();
    }

    if (vk == m_held)
    {
        m_tapKey = 0;
        return HotKey();
    }
    if (vk != m_tapKey)
        return HotKey();
    if (time - m_pressTime > kTapMilliseconds)
    {
        m_tapKey = 0;
        return HotKey();
    }
    m_releaseTime = time;
    // The count stops at 4, so further taps in the same run report nothing.
    if (m_count > 3)
        return HotKey();
    ++m_count;
    if (m_count == 2 || m_count == 3)
        return HotKey{vk, 0, m_count, m_held};
    return HotKey();
}
