// What the Restore backup wizard needs of the main window, its parent.
#pragma once

#include <wx/string.h>

class RestoreBackupHost
{
public:
    // Puts the file in place of the working database (backed up first when
    // asked); true when the working database now holds its contents.
    virtual bool RestoreDatabaseFromBackup(const wxString& path, bool backupFirst) = 0;

protected:
    ~RestoreBackupHost() = default;
};
