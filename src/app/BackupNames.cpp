/*
 * Chooses the folder and file name of a backup and decides when backups and folder checks are due.
 * MakeBackupFileName learns through a callback whether a name is taken, so it can run without a
 * disk; DiskNameState is the callback for real files.
 */
#include "app/BackupNames.h"
#include <sys/stat.h>
#include <wx/filename.h>

namespace BackupNames
{
wxString BackupFolder(const wxString& setting, const wxString& databasePath)
{
    wxString folder = setting;
    if (folder.empty())
        folder = wxFileName(databasePath).GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR) + "backup";
    if (!folder.EndsWith(wxFILE_SEP_PATH))
        folder += wxFILE_SEP_PATH;
    return folder;
}

wxString MakeBackupFileName(const wxString& folder, const wxString& databasePath, const wxDateTime& when,
                            const NameState& state)
{
    const wxString stem = wxFileName(databasePath).GetName() + " backup " + when.Format("%Y-%m-%d %H-%M-%S");
    for (int n = 1;; ++n)
    {
        const wxString name = folder + (n == 1 ? stem : wxString::Format("%s (%d)", stem, n)) + ".db";
        const int s = state(name);
        if (s == 0)
            return name;
        // An unknown state ends the search, as trying further numbers might never finish.
        if (s != 1)
            return wxString();
    }
}

int DiskNameState(const wxString& path)
{
    struct stat st;
    // lstat does not follow links, so even a dangling link is seen; it counts as unknown, not
    // free.
    if (lstat(path.fn_str(), &st) != 0)
        return errno == ENOENT ? 0 : 2;
    return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) ? 1 : 2;
}

bool IsBackupDue(int64_t nowMs, int64_t lastSeconds, long periodicityDays)
{
    const int64_t last = lastSeconds * 1000;
    // The cast comes before the multiplication because 30 days are already 2,592,000,000 ms, too
    // much for a 32-bit long.
    return last > nowMs || nowMs - last >= static_cast<int64_t>(periodicityDays) * 24 * 3600000;
}

bool IsFolderCheckDue(int64_t nowMs, int64_t lastCheckSeconds)
{
    return nowMs - lastCheckSeconds * 1000 >= 5184000000LL;
}

bool IsFolderOverLimit(std::optional<uint64_t> sizeBytes, long limitMiB)
{
    // An unknown size or a negative limit never reports an excess. A limit of 100 MiB is passed
    // only above 104,857,600 bytes.
    return sizeBytes && limitMiB >= 0 && *sizeBytes > static_cast<uint64_t>(limitMiB) * 1048576u;
}
} // namespace BackupNames
