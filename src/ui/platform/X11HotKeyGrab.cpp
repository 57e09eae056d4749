/*
 * Grabs a key combination on the root window so that it works whatever the state of the lock keys.
 * X matches modifiers exactly, so the combination is grabbed once for each mix of locks, and
 * matching an event ignores the same lock bits. A grab holds for all mixes or for none.
 */
#include "ui/platform/X11HotKeyGrab.h"

#include <vector>

namespace
{
std::vector<unsigned int> LockVariants(unsigned int numLock, unsigned int scrollLock)
{
    std::vector<unsigned int> variants;
    const unsigned int masks[] = {LockMask, numLock, scrollLock};
    // Each value of bits is one mix of the three locks; mixes with an unmapped lock are skipped as
    // repeats. With Num Lock 16 and no Scroll Lock, the result is 0, 2, 16 and 18.
    for (unsigned int bits = 0; bits < 8; ++bits)
    {
        unsigned int v = 0;
        bool duplicate = false;
        for (int i = 0; i < 3; ++i)
        {
            if (bits & (1u << i))
            {
                if (masks[i] == 0)
                    duplicate = true;
                v |= masks[i];
            }
        }
        if (!duplicate)
            variants.push_back(v);
    }
    return variants;
}
} // namespace

unsigned int X11HotKeyGrab::IgnoredMasks() const
{
    return LockMask | m_connection.NumLockMask() | m_connection.ScrollLockMask();
}

bool X11HotKeyGrab::Grab(unsigned long keysym, unsigned int modifierMask)
{
    Ungrab();
    Display* display = m_connection.GetDisplay();
    const KeyCode code = XKeysymToKeycode(display, keysym);
    if (code == 0)
        return false;
    m_keycode = code;
    m_modifiers = modifierMask & ~IgnoredMasks();
    m_variants = LockVariants(m_connection.NumLockMask(), m_connection.ScrollLockMask());
    // Clears earlier errors, so that the next result belongs to the grabs alone.
    m_connection.SyncAndTakeError();
    for (unsigned int variant : m_variants)
        XGrabKey(display, code, m_modifiers | variant, m_connection.Root(), False, GrabModeAsync,
                 GrabModeAsync);
    if (m_connection.SyncAndTakeError() != 0)
    {
        // Releases the variants that did succeed; those held by others stay theirs.
        for (unsigned int variant : m_variants)
            XUngrabKey(display, code, m_modifiers | variant, m_connection.Root());
        m_connection.SyncAndTakeError();
        return false;
    }
    m_grabbed = true;
    return true;
}

void X11HotKeyGrab::Ungrab()
{
    if (!m_grabbed)
        return;
    m_grabbed = false;
    Display* display = m_connection.GetDisplay();
    for (unsigned int variant : m_variants)
        XUngrabKey(display, m_keycode, m_modifiers | variant, m_connection.Root());
    m_connection.SyncAndTakeError();
}

bool X11HotKeyGrab::Matches(const XKeyEvent& event) const
{
    // Lock, mouse button and keyboard group bits drop out: Ctrl (4) with Num Lock (16) arrives as
    // 20 and compares as 4.
    const unsigned int relevant =
        (ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask) & ~IgnoredMasks();
    return m_grabbed && event.keycode == m_keycode && (event.state & relevant) == m_modifiers;
}
