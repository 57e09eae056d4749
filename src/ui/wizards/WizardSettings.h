// Settings that the Quick Start wizard and the What's new dialog both offer:
// the global hot key (key combinations and modifier taps) and the policy
// for images from the internet.
#pragma once

#include "ui/wizards/WizardSettingsHost.h"

#include <wx/string.h>

class CMyHotKeyControlWrapper;
class FluentSettingsCard;
class FluentToggle;
struct HotKey;
class wxWindow;

namespace WizardSettings
{
struct HotKeyRow
{
    CMyHotKeyControlWrapper* field = nullptr;
    FluentToggle* win = nullptr;
};

// A row with the hot key in force and its "Win + " switch; while the field
// has the focus, modifier taps are recorded into it.
HotKeyRow AddHotKeyRow(FluentSettingsCard* card, wxWindow* page, WizardSettingsHost* host);
// Registers and stores the field's hot key (with force also one that did not
// change); false after telling the user that the system refused it.
bool SaveHotKey(const HotKeyRow& row, WizardSettingsHost* host, wxWindow* dialog, bool force);
// Stores a changed choice (0 to 2) and lets the open preview follow it.
void ApplyExternalImagesMode(int mode, WizardSettingsHost* host);
} // namespace WizardSettings
