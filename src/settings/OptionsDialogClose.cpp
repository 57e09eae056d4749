/*
 * Remembers the last page of the settings dialog and flushes the configuration when it closes.
 */
#include "settings/OptionsDialogClose.h"

#include "app/ConfigFile.h"
#include "settings/OptionsConfig.h"

#include <wx/config.h>

namespace Options
{
const char kOptionsPageKey[] = "/Options/OptionsPage";

wxString ReadRememberedPage(const wxConfigBase& config)
{
    return ReadString(config, kOptionsPageKey, wxString());
}

bool CloseOptionsDialog(wxConfigBase* config, const wxString& pageLabel, const wxString& configPath)
{
    if (!config)
        return false;
    // Written before the flush, so that the label reaches the disk with the other settings.
    WriteStringIfChanged(*config, kOptionsPageKey, pageLabel, wxString());
    return FlushConfigAndRefreshGuard(config, configPath);
}
} // namespace Options
