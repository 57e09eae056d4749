// One key combination grabbed on the root window of our own connection, in
// every Caps Lock, Num Lock and Scroll Lock variant.
#pragma once

#include "ui/platform/X11Connection.h"

#include <vector>

class X11HotKeyGrab
{
public:
    explicit X11HotKeyGrab(X11Connection& connection) : m_connection(connection) {}
    ~X11HotKeyGrab() { Ungrab(); }
    X11HotKeyGrab(const X11HotKeyGrab&) = delete;
    X11HotKeyGrab& operator=(const X11HotKeyGrab&) = delete;

    // modifierMask uses X modifier masks. False, with nothing grabbed, when the
    // keysym has no key or another client holds the combination.
    bool Grab(unsigned long keysym, unsigned int modifierMask);
    void Ungrab();
    bool IsGrabbed() const { return m_grabbed; }
    // A key event of this combination, whatever lock state came with it.
    bool Matches(const XKeyEvent& event) const;

private:
    unsigned int IgnoredMasks() const;

    X11Connection& m_connection;
    unsigned int m_keycode = 0;
    unsigned int m_modifiers = 0;
    std::vector<unsigned int> m_variants;
    bool m_grabbed = false;
};
