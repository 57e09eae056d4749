/*
 * Derives the lock and socket names of a database from its real path, so that every way of writing
 * the path leads to the same instance. The path is normalised, its links are resolved, and the
 * result is hashed over UTF-16 units. The socket name builds on the lock file name, which builds
 * on the lock name, so a change to an earlier step alters all later ones and programs still using
 * the old names would not be found.
 */
#include "app/DatabaseLockName.h"

#include "common/FileIdentity.h"
#include "common/Utf16.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filename.h>

namespace
{
// The program's own name, whatever its file is called: the update helper and
// a renamed program must find the same lock and socket.
const char kInstanceAppName[] = "Quillmark";

bool RealPath(const wxString& path, wxString& out)
{
    char buffer[PATH_MAX];
    // realpath fails for a path that does not exist, which is why ResolveDatabaseRealPath has a
    // second step.
    if (!realpath(ToFsPath(path).c_str(), buffer))
        return false;
    out = wxString(buffer, wxConvFile);
    return !out.empty();
}
} // namespace

wxString NormalizeDatabasePath(const wxString& path, const wxString& baseFolder)
{
    if (path.empty())
        return wxString();
    wxFileName name(path);
    if (!name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_LONG, baseFolder))
        return wxString();
    return name.GetFullPath();
}

uint64_t HashUtf16Units(const wxString& text)
{
    uint64_t hash = kFnv1aOffsetBasis;
    for (char16_t unit : ToUtf16(text))
    {
        // FNV-1a needs the XOR before the multiplication; swapping them gives other hashes and
        // thus other names.
        hash ^= static_cast<uint16_t>(unit);
        hash *= kFnv1aPrime;
    }
    return hash;
}

wxString ResolveDatabaseRealPath(const wxString& path)
{
    const wxString normal = NormalizeDatabasePath(path);
    if (normal.empty())
        return wxString();
    wxString real;
    if (RealPath(normal, real))
        return real;
    // Not there yet: resolve its folder.
    const wxFileName name(normal);
    // If "/home/u/link" points to "/data", a new "/home/u/link/a.db" becomes "/data/a.db", the
    // same path it will have once created. If the folder is missing too, the normalised path is
    // used.
    if (RealPath(name.GetPath(), real))
        return wxFileName(real, name.GetFullName()).GetFullPath();
    return normal;
}

wxString GetDatabaseLockName(const wxString& databasePath)
{
    wxString lower = ResolveDatabaseRealPath(databasePath);
    lower.MakeLower();
    // Padding to 16 digits gives the hash a fixed width, however long the path is.
    return wxString::Format("%s_%016llx", kInstanceAppName,
                            static_cast<unsigned long long>(HashUtf16Units(lower)));
}

wxString GetDatabaseLockFileName(const wxString& databasePath)
{
    const wxString exact = ResolveDatabaseRealPath(databasePath);
    // "/d/Notes.db" and "/d/notes.db" share the first hash, as it is taken in lower case, but
    // differ in this one.
    return wxString::Format("%s_%016llx", GetDatabaseLockName(databasePath),
                            static_cast<unsigned long long>(HashUtf16Units(exact)));
}

wxString GetInstanceSocketPath(const wxString& runtimeFolder, const wxString& databasePath)
{
    return runtimeFolder + "/" + GetDatabaseLockFileName(databasePath) + "_server";
}

wxString ChooseRuntimeFolder(const wxString& xdgRuntimeDir, const wxString& dataFolder)
{
    if (!xdgRuntimeDir.empty() && wxFileName(xdgRuntimeDir).IsAbsolute())
    {
        struct stat st;
        // lstat refuses a link in place of the folder. The mask rejects any right for group or
        // others: 0700 passes, while 0750 leaves 050 and fails.
        if (lstat(ToFsPath(xdgRuntimeDir).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == geteuid() && (st.st_mode & 077) == 0)
            return xdgRuntimeDir;
    }
    return dataFolder;
}
