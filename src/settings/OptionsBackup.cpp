/*
 * Loads, checks and saves the backup settings, whose default folder depends on the mode and the
 * working database. LoadBackupSettings records the database it was called for, and
 * SaveBackupSettings compares that with the current context before it touches the folder key. The
 * switch and the period belong to no database and are saved either way.
 */
#include "settings/OptionsBackup.h"

#include "common/FileIdentity.h"
#include "settings/OptionsConfig.h"

#include <wx/config.h>
#include <wx/filename.h>
#include <wx/intl.h>

namespace Options
{
const char kBackupEnableKey[] = "/Options/Backup/EnableBackup";
const char kBackupPeriodicityKey[] = "/Options/Backup/Periodicity";
const char kBackupPathKey[] = "/Options/Backup/Path";

wxString GetDefaultBackupFolder(const BackupContext& context)
{
    // For the database "/home/me/notes.db" the result is "/home/me/backup"; without a base folder
    // it is empty.
    const wxString base =
        context.portable ? context.programFolder : wxFileName(context.databasePath).GetPath();
    if (base.empty())
        return wxString();
    wxFileName folder = wxFileName::DirName(base);
    folder.AppendDir("backup");
    return folder.GetPath();
}

BackupSettings LoadBackupSettings(const wxConfigBase& config, const BackupContext& context)
{
    BackupSettings s;
    s.databasePath = context.databasePath;
    s.folder = ReadString(config, kBackupPathKey, GetDefaultBackupFolder(context));
    s.periodText = ReadString(config, kBackupPeriodicityKey, "1");
    s.enabled = ReadBool(config, kBackupEnableKey, true);
    return s;
}

wxString ValidateBackupPeriod(const wxString& periodText)
{
    return ParseIntegerInRange(periodText, 1, 30) ? wxString() : wxString(_("Enter a number from 1 to 30"));
}

bool SaveBackupSettings(const BackupSettings& s, wxConfigBase& config, const BackupContext& context)
{
    bool folderSaved = false;
    // Keeps a folder chosen for one database from being stored for another if the working database
    // changed since loading. IsSameFile is asked only when the path texts differ.
    if (s.databasePath == context.databasePath || IsSameFile(s.databasePath, context.databasePath))
    {
        folderSaved = true;
        const wxString defaultFolder = GetDefaultBackupFolder(context);
        // Without the key, loading works the default out again, so it follows the program folder
        // when that moves.
        if (context.portable && s.folder.IsSameAs(defaultFolder, false))
        {
            if (config.HasEntry(kBackupPathKey))
                config.DeleteEntry(kBackupPathKey);
        }
        else
            WriteStringIfChanged(config, kBackupPathKey, s.folder, defaultFolder);
    }
    WriteBoolIfChanged(config, kBackupEnableKey, s.enabled, true);
    const long period = ParseIntegerInRange(s.periodText, 1, 30).value_or(1);
    // The stored text is parsed too, so an unusable one matches no period and is replaced: with
    // "45" both stored and typed, period is 1 and 1 is written.
    if (ParseIntegerInRange(ReadString(config, kBackupPeriodicityKey, "1"), 1, 30) != period)
        config.Write(kBackupPeriodicityKey, period);
    return folderSaved;
}
} // namespace Options
