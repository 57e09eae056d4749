// XInput2 raw key events from the root window of our own connection. Only the
// six side-specific modifier keys are told apart; every other key is passed on
// as "some other key" with its hardware code, never named.
#pragma once

#include "ui/platform/X11Connection.h"

#include <array>
#include <cstdint>
#include <functional>

class X11RawKeys
{
public:
    explicit X11RawKeys(X11Connection& connection);
    ~X11RawKeys();
    X11RawKeys(const X11RawKeys&) = delete;
    X11RawKeys& operator=(const X11RawKeys&) = delete;

    bool IsAvailable() const { return m_connection.XInputOpcode() >= 0; }
    bool Start();
    bool Stop();
    bool IsActive() const { return m_active; }

    // sideModifier: 160..165 for the modifier keys, 0 for any other key.
    std::function<void(uint8_t code, uint16_t sideModifier, bool down, uint32_t time)> onKey;
    // A keyboard was removed or disabled: keys held on it are no longer down.
    std::function<void()> onDevicesChanged;

private:
    bool Select(bool on);
    void OnEvent(XEvent& event);
    void RefreshModifierCodes();

    X11Connection& m_connection;
    int m_handler = 0;
    bool m_active = false;
    std::array<uint16_t, 256> m_sideModifier{};
};
