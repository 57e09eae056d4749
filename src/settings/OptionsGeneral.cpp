/*
 * Moves the General page's settings between the configuration, the autostart entry and the update
 * settings. The run-at-login state has no key here: it is read from the autostart entry both when
 * loading and again when saving. SaveGeneralSettings reports three of the changes, so that its
 * caller can act on them without comparing settings itself.
 */
#include "settings/OptionsGeneral.h"

#include "common/begutils.h"
#include "settings/OptionsConfig.h"
#include "update/UpdateSettings.h"

#include <wx/config.h>

namespace Options
{
const char kShowIconInSystrayKey[] = "/Options/ShowIconInSystray";
const char kMinimizeOnRunKey[] = "/Options/MinimizeOnRun";
const char kMinimizeOnCloseKey[] = "/Options/MinimizeOnClose";
const char kLanguageKey[] = "/Options/Localization/LanguageStr";

GeneralSettings LoadGeneralSettings(wxConfigBase& config, const AutoRunEntry& autoRun)
{
    GeneralSettings s;
    s.showTrayIcon = ReadBool(config, kShowIconInSystrayKey, true);
    s.minimizeOnRun = ReadBool(config, kMinimizeOnRunKey, true);
    s.minimizeOnClose = ReadBool(config, kMinimizeOnCloseKey, true);
    // Without an entry name there is nothing to look up, so the option reads as off and saving
    // leaves autostart alone.
    s.runAtLogin = !autoRun.name.empty() && IsAutoRunEnabled(autoRun.name, autoRun.command);
    s.checkForUpdates = AppUpdate::IsAutoUpdateCheckEnabled(config, true);
    s.language = ReadString(config, kLanguageKey, wxString());
    return s;
}

GeneralChanges SaveGeneralSettings(const GeneralSettings& settings, wxConfigBase& config,
                                   const AutoRunEntry& autoRun)
{
    GeneralChanges changes;
    changes.trayIcon = WriteBoolIfChanged(config, kShowIconInSystrayKey, settings.showTrayIcon, true);
    config.Write(kMinimizeOnRunKey, settings.minimizeOnRun); // on every OK
    changes.minimizeOnClose = WriteBoolIfChanged(config, kMinimizeOnCloseKey, settings.minimizeOnClose, true);
    // Compared with the entry as it is now, not as it was at loading, so a change made elsewhere
    // meanwhile is taken into account.
    if (!autoRun.name.empty() && IsAutoRunEnabled(autoRun.name, autoRun.command) != settings.runAtLogin)
        SetAutoRun(settings.runAtLogin, autoRun.name, autoRun.command);
    AppUpdate::SetAutoUpdateCheckEnabled(config, settings.checkForUpdates); // on every OK, flushed
    // A missing key and an empty language count as equal, so keeping the fallback language reports
    // no change.
    changes.language = WriteStringIfChanged(config, kLanguageKey, settings.language, wxString());
    return changes;
}
} // namespace Options
