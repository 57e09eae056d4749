/*
 * Checks a database file without changing it, picks a place for a copy outside the synchronisation
 * folder and carries the configuration over to that copy. The folder choice rests on the
 * containment test, and the chosen folder is then the input for the file name. Moving the keys
 * works on the configuration alone: it neither copies nor looks at the database files.
 */
#include "sync/SyncWorkingFile.h"

#include "common/FileIdentity.h"
#include "store/DatabaseSchema.h"
#include "store/MyDataProvider.h"
#include "store/SqlCipherDatabase.h"
#include "sync/SyncReplicas.h"
#include "sync/SyncState.h"

#include <filesystem>
#include <sqlite3.h>
#include <system_error>
#include <wx/config.h>
#include <wx/filename.h>

namespace fs = std::filesystem;

namespace
{
// Resolves links for the existing part of the path, so files not yet created can be compared too.
// If the file system reports an error, only dots are removed, by text.
fs::path Canonical(const wxString& text)
{
    const fs::path path(ToFsPath(text));
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(path, error);
    if (error)
        return path.lexically_normal();
    return canonical;
}

// An absent key counts as success. The true argument also removes the group once its last entry is
// gone.
bool DeleteEntryAndEmptyGroup(wxConfigBase& config, const wxString& key)
{
    return !config.HasEntry(key) || config.DeleteEntry(key, true);
}
} // namespace

bool IsPathInFolder(const wxString& path, const wxString& folder)
{
    if (path.empty() || folder.empty())
        return false;
    const fs::path relative = Canonical(path).lexically_relative(Canonical(folder));
    if (relative.empty() || relative.is_absolute())
        return false;
    // Compares a whole path element, not a prefix: /a/bc against /a/b gives "../bc" and is
    // outside, while a name such as "..x" inside the folder still counts as inside. The folder
    // itself gives "." and is inside.
    return *relative.begin() != "..";
}

DatabaseCheck TryOpenDatabaseReadOnly(const wxString& path, const wxString& password, wxString* foreign)
{
    try
    {
        // Immutable: the check leaves no journal or lock beside the file.
        SqlCipherDatabase db;
        db.OpenWithKey(MakeReadOnlyUri(path), password, WXSQLITE_OPEN_READONLY | WXSQLITE_OPEN_URI);
        const SchemaCheck schema = CheckDatabaseSchema(db, SchemaLayout::NoteDatabase);
        // Tested before completeness, so a schema that is both foreign and incomplete is reported
        // as ForeignObjects.
        if (!schema.foreign.empty())
        {
            if (foreign)
                *foreign = DescribeSchemaObject(schema.foreign.front());
            return DatabaseCheck::ForeignObjects;
        }
        if (!schema.complete)
            return DatabaseCheck::Failed;
        ValidateDatabase(db, true);
        db.Close();
        return DatabaseCheck::Valid;
    }
    catch (const wxSQLite3Exception& e)
    {
        // The low byte is the primary SQLite code; masking lets extended codes match as well.
        return (e.GetErrorCode() & 0xff) == SQLITE_NOTADB ? DatabaseCheck::NotADatabase
                                                          : DatabaseCheck::Failed;
    }
}

wxString ChooseSyncedDatabasesFolder(const wxString& dataFolder, const wxString& userDataFolder,
                                     const wxString& syncFolder)
{
    for (const wxString& base : {dataFolder, userDataFolder})
    {
        // The file name is only a probe for the containment test; nothing is created here. An
        // empty base is skipped, since it would yield a relative folder.
        const wxString folder = base + "Synced Databases" + wxFILE_SEP_PATH;
        if (!base.empty() && !IsPathInFolder(folder + "notes.db", syncFolder))
            return folder;
    }
    return wxString();
}

wxString MakeSyncedDatabasePath(const wxString& folder, const wxString& databasePath)
{
    const wxFileName old(databasePath);
    wxString target = folder + old.GetFullName();
    // The first try keeps the original extension, later ones end in ".db": if notes.db exists, the
    // next candidate is "notes (2).db". The name is not reserved, so it is free only at the time
    // of the test.
    for (int n = 2; wxFileName::Exists(target); ++n)
        target = folder + wxString::Format("%s (%d).db", old.GetName(), n);
    return target;
}

// The old and new paths must differ, or the final deletions would remove the entries just written.
// New options are written first and the old ones deleted last, so a failure in between leaves the
// old database's options in place; state keys moved by then stay moved.
bool MoveSyncKeys(wxConfigBase& config, const SyncKeyMove& move)
{
    const wxString folderText = ReadConfigString(config, GetSyncFolderKey(move.oldPortablePath), wxString());
    const bool automatic = config.ReadBool(GetSyncAutomaticKey(move.oldPortablePath), true);
    // Falls back to the old file's name, so the copy keeps that legacy name even when a clash gave
    // its own file a number.
    const wxString legacyName =
        ReadConfigString(config, GetLegacyNameKey(move.oldPortablePath), wxFileName(move.oldPath).GetName());
    if (!config.Write(GetSyncFolderKey(move.newPortablePath), folderText) ||
        !config.Write(GetSyncAutomaticKey(move.newPortablePath), automatic) ||
        !config.Write(GetLegacyNameKey(move.newPortablePath), legacyName) ||
        !config.Write(GetCloneSourceKey(move.newPath, move.syncFolder), move.oldPath))
        return false;

    const SyncFolders folders = GetSyncFolders(move.syncFolder);
    for (const char* base :
         {"/Sync/CurrentVersions", "/Sync/ReplicaFiles", "/Sync/PublishedReplicas", "/Sync/ConflictCopies"})
    {
        const wxString oldKey = MakeSyncStateKey(base, move.oldPath, folders, move.host);
        // A state never recorded stays absent for the copy instead of becoming an empty entry.
        if (!config.HasEntry(oldKey))
            continue;
        const wxString value = ReadConfigString(config, oldKey, wxString());
        if (!config.Write(MakeSyncStateKey(base, move.newPath, folders, move.host), value) ||
            !DeleteEntryAndEmptyGroup(config, oldKey))
            return false;
    }
    return DeleteEntryAndEmptyGroup(config, GetSyncFolderKey(move.oldPortablePath)) &&
           DeleteEntryAndEmptyGroup(config, GetSyncAutomaticKey(move.oldPortablePath)) &&
           DeleteEntryAndEmptyGroup(config, GetLegacyNameKey(move.oldPortablePath));
}
