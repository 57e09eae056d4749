// What the hot-key and image rows of the start-up dialogs need of the main window.
#pragma once

#include <wx/string.h>

class CMyHotKeyControlWrapper;
struct HotKey;
class wxWindow;

class WizardSettingsHost
{
public:
    // The main window; the rows stop asking the host once it is destroyed.
    virtual wxWindow* GetHostWindow() = 0;
    virtual bool RegisterGlobalHotKey(const HotKey& hotKey) = 0;
    // Modifier taps go into field while it has the focus.
    virtual bool StartHotKeyCapture(CMyHotKeyControlWrapper* field) = 0;
    virtual void StopHotKeyCapture() = 0;
    virtual int ShowMessageBox(const wxString& message, const wxString& caption, long style) = 0;
    // The open preview follows a new policy for internet images.
    virtual void ReloadExternalImages() = 0;

protected:
    ~WizardSettingsHost() = default;
};
