// The Hotkey page's setting: the global hot key, registered before it is stored.
#pragma once

#include "hotkey/HotKey.h"

#include <functional>
#include <wx/string.h>

namespace Options
{
struct HotKeySettings
{
    HotKey hotKey;
};

// Reads the /Options/HotKey* keys of the global configuration.
HotKeySettings LoadHotKeySettings();

// Registers the hot key with the system; false when it is refused.
using HotKeyRegistrar = std::function<bool(const HotKey&)>;

// Registers and stores a changed hot key. When the registration is refused
// nothing is written and error holds the message; an unchanged hot key is
// neither registered again nor written.
bool SaveHotKeySettings(const HotKeySettings& settings, const HotKeyRegistrar& registrar, wxString* error);
} // namespace Options
