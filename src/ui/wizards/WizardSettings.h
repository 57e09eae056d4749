// Settings that the Quick Start wizard and the What's new dialog both offer:
// the global hot key, on the hot-key page of the settings dialog, and the
// policy for images from the internet.
#pragma once

#include "ui/settings/HotKeyPageHost.h"
#include "ui/wizards/WizardSettingsHost.h"

#include <wx/weakref.h>
#include <wx/window.h>

class COPHotKeys;
class wxSizer;

namespace WizardSettings
{
// Answers the hot-key page through the dialog's host; it stops asking the
// host once the host's window is destroyed.
class HotKeyHost : public HotKeyPageHost
{
public:
    explicit HotKeyHost(WizardSettingsHost* host);
    bool RegisterHotKey(const HotKey& hotKey) override;
    bool StartHotKeyCapture(CMyHotKeyControlWrapper* field) override;
    void StopHotKeyCapture() override;

private:
    WizardSettingsHost* m_host;
    wxWeakRef<wxWindow> m_owner;
};

// The hot-key page (id 10005, 450 x 300, tab traversal), showing the hot key
// in force, added to sizer expanding with 4 pixels below. host must outlive it.
COPHotKeys* AddHotKeyPage(wxWindow* parent, wxSizer* sizer, HotKeyHost& host);
// Stores a changed choice (0 to 2) and lets the open preview follow it.
void ApplyExternalImagesMode(int mode, WizardSettingsHost* host);
} // namespace WizardSettings
