/*
 * Loads and saves the synchronization settings, which live in two scopes. The schedule, the check
 * on opening and the instance name are shared, while the folder and its automatic switch sit under
 * keys derived from the database path. SaveSyncSettings therefore writes the shared part first and
 * touches the second part only if the settings still belong to the database now in use. Its result
 * tells the caller which of these parts changed.
 */
#include "settings/OptionsSync.h"

#include "settings/OptionsConfig.h"
#include "sync/SyncState.h"

#include <wx/config.h>

namespace Options
{
const char kSyncCheckMinutesKey[] = "/Options/Sync/CheckMinutes";
const char kSyncPublishMinutesKey[] = "/Options/Sync/PublishMinutes";
const char kSyncCheckOnOpenKey[] = "/Options/Sync/CheckOnOpen";
const char kSyncInstanceNameKey[] = "/Options/Sync/InstanceName";

SyncSettings LoadSyncSettings(const wxConfigBase& config, const wxString& portableDatabasePath)
{
    SyncSettings s;
    s.databasePath = portableDatabasePath;
    // Without a database path there are no keys to read, so the folder stays empty and automatic
    // stays false.
    if (!portableDatabasePath.empty())
    {
        s.folder = ReadString(config, GetSyncFolderKey(portableDatabasePath), wxString());
        // The switch defaults to on once a folder is stored, but without a folder it is off
        // whatever its key says.
        s.automatic = !s.folder.empty() && ReadBool(config, GetSyncAutomaticKey(portableDatabasePath), true);
    }
    s.checkMinutes = ReadClamped(config, kSyncCheckMinutesKey, 15, 1, 300);
    s.publishMinutes = ReadClamped(config, kSyncPublishMinutesKey, 15, 1, 300);
    s.checkOnOpen = ReadBool(config, kSyncCheckOnOpenKey, true);
    s.instanceName = ReadString(config, kSyncInstanceNameKey, wxString());
    return s;
}

std::optional<long> ParseSyncInterval(const wxString& text)
{
    return ParseIntegerInRange(text, 1, 300);
}

void ApplySyncIntervalTexts(SyncSettings& settings, const wxString& checkText, const wxString& publishText)
{
    if (!settings.automatic)
        return;
    // Each text is judged alone: with "20" and "301" the check interval becomes 20 and the publish
    // interval keeps its value.
    settings.checkMinutes = ParseSyncInterval(checkText).value_or(settings.checkMinutes);
    settings.publishMinutes = ParseSyncInterval(publishText).value_or(settings.publishMinutes);
}

SyncChanges SaveSyncSettings(const SyncSettings& s, wxConfigBase& config,
                             const wxString& portableDatabasePath)
{
    SyncChanges changes;
    // The instance name and the schedule are written on every OK, changed or
    // not; an interval out of range keeps the one in force.
    config.Write(kSyncInstanceNameKey, s.instanceName);
    // Must be read before the intervals are written, or the comparison for changes.schedule would
    // find no difference.
    const SyncSettings stored = LoadSyncSettings(config, portableDatabasePath);
    // Example: 0 minutes with 20 stored writes 20 again and does not count as a schedule change.
    const long check = s.checkMinutes >= 1 && s.checkMinutes <= 300 ? s.checkMinutes : stored.checkMinutes;
    const long publish =
        s.publishMinutes >= 1 && s.publishMinutes <= 300 ? s.publishMinutes : stored.publishMinutes;
    changes.schedule = check != stored.checkMinutes || publish != stored.publishMinutes;
    config.Write(kSyncCheckMinutesKey, check);
    config.Write(kSyncPublishMinutesKey, publish);
    config.Write(kSyncCheckOnOpenKey, s.checkOnOpen);

    // The folder in s belongs to the database it was loaded for; storing it under another path
    // would attach that database to the wrong folder. If both paths are empty, this returns too,
    // but without setting otherDatabase.
    if (s.databasePath != portableDatabasePath || portableDatabasePath.empty())
    {
        changes.otherDatabase = s.databasePath != portableDatabasePath;
        return changes;
    }
    const wxString folderKey = GetSyncFolderKey(portableDatabasePath);
    const wxString automaticKey = GetSyncAutomaticKey(portableDatabasePath);
    if (s.folder.empty())
    {
        for (const wxString& key : {folderKey, automaticKey})
            if (config.HasEntry(key))
            {
                // The change is reported only when a key was really there to remove.
                config.DeleteEntry(key);
                changes.folder = true;
            }
        return changes;
    }
    changes.folder = WriteStringIfChanged(config, folderKey, s.folder, wxString());
    // The compound assignment runs the second write even when the first already reported a change;
    // a short-circuiting || would skip it.
    changes.folder |= WriteBoolIfChanged(config, automaticKey, s.automatic, true);
    return changes;
}
} // namespace Options
