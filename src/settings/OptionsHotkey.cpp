/*
 * Loads the global hot key and stores a new one only after it could be registered.
 */
#include "settings/OptionsHotkey.h"

#include <wx/intl.h>

namespace Options
{
HotKeySettings LoadHotKeySettings()
{
    return HotKeySettings{HotKey::Load()};
}

bool SaveHotKeySettings(const HotKeySettings& settings, const HotKeyRegistrar& registrar, wxString* error)
{
    // An unchanged key returns early, without registering it again.
    if (settings.hotKey == HotKey::Load())
        return true;
    // Without a registrar the key is saved untested; a refused key leaves the stored one as it
    // was.
    if (registrar && !registrar(settings.hotKey))
    {
        if (error)
            *error =
                _("Could not register the global hotkey.\nPlease choose another combination in Options.");
        return false;
    }
    settings.hotKey.Save();
    return true;
}
} // namespace Options
