/*
 * Holds the one application context, built on first use, and derives the backup folder from it and
 * the saved setting.
 */
#include "app/AppContext.h"

#include "app/BackupNames.h"

#include <wx/config.h>

AppContext& GetAppContext()
{
    static AppContext context;
    return context;
}

wxString BackupFolderPath()
{
    const AppContext& context = GetAppContext();
    // BackupFolder keeps only the folder of this path, so the file name "notes.db" has no effect
    // on the result.
    const wxString beside = context.portable ? context.programFolder + "notes.db" : context.databasePath;
    return BackupNames::BackupFolder(wxConfigBase::Get()->Read("/Options/Backup/Path", wxString()), beside);
}
