/*
 * Finds, reads and writes the replica databases in the synchronisation folder. ScanReplicas lists
 * the folder, reuses unchanged results of an earlier scan and opens the rest through ReadReplica,
 * on several threads if useful; a replica's file name must agree with the device stored inside it.
 * WriteReplicaFile does the reverse: it stamps the sync tables into a temporary copy and then
 * moves that over the target. Replicas are read without locks, so identity checks around the
 * reading stand in for them.
 */
#include "sync/SyncReplicas.h"

#include "common/Utf16.h"
#include "store/DatabaseSchema.h"
#include "store/MyDataProvider.h"
#include "store/SqlCipherDatabase.h"

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <wx/filename.h>
#include <wx/utils.h>

namespace
{
// Bounded wait, should a lock ever be taken on a replica (they are opened immutable).
const int kReplicaBusyTimeoutMs = 150;

// A lone "/" is kept, so the root folder does not turn into an empty path.
std::string StripTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// "/a/b" gives "/a", "/a" gives "/" and a bare "a" gives the current folder.
std::string ParentFolder(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool IsDirectory(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Opens the folder for reading, as a listing would.
bool CanOpenDirectory(const std::string& path)
{
    // Opening proves that the folder can be read, which stat alone would not show.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    const bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    ::close(fd);
    return ok;
}

// The slash is included so that the folder separators of a path stay as they are.
bool IsUnreservedUriByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

std::optional<ReplicaInfo> ReadReplicaTables(SqlCipherDatabase& db, const wxString& device)
{
    ReplicaInfo info;
    info.device = device;
    {
        // The inner block ends the first result set before the next query starts.
        wxSQLite3ResultSet rs =
            db.ExecuteQuery("SELECT device, sender, source_size, source_hash FROM quillmark_sync_snapshot");
        // The device stored inside must be the one expected, so a replica copied under another
        // device's name is refused.
        if (!rs.NextRow() || rs.GetAsString(0) != device)
            return std::nullopt;
        info.sender = rs.GetAsString(1);
        if (!ParseUnsignedDecimal(rs.GetAsString(2), info.sourceSize) || info.sourceSize == 0 ||
            !ParseUnsignedHex(rs.GetAsString(3), info.sourceHash))
            return std::nullopt;
    }
    wxSQLite3ResultSet rs = db.ExecuteQuery("SELECT device, revision FROM quillmark_sync_versions");
    while (rs.NextRow())
    {
        const wxString id = rs.GetAsString(0);
        // A NULL revision reads as 0 and is refused by the test below, as is a second row for the
        // same device.
        const int64_t revision = rs.GetInt64(1, wxLongLong(0)).GetValue();
        if (!IsValidDeviceId(id) || revision < 1 || !info.versions.emplace(id, revision).second)
            return std::nullopt;
    }
    // A replica must carry a revision of its own device, which PublishReplicaFile always adds.
    if (info.versions.find(device) == info.versions.end())
        return std::nullopt;
    return info;
}
} // namespace

bool ListSyncFolder(const wxString& folder, std::vector<wxString>& names)
{
    const std::string base = ToFsPath(folder);
    DIR* dir = ::opendir(base.c_str());
    if (!dir)
        return false;
    while (const dirent* entry = ::readdir(dir))
    {
        // Skips "." and ".." along with hidden files.
        if (entry->d_name[0] == '.')
            continue;
        // Files only: a folder named like a replica is no replica.
        struct stat st
        {
        };
        const std::string path = base + (base.empty() || base.back() != '/' ? "/" : "") + entry->d_name;
        // stat follows symbolic links, so a link to a file is listed here; IsPlainSyncFile turns
        // it down later.
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // A name that cannot be converted comes back empty and is left out.
        const wxString name(entry->d_name, *wxConvFileName);
        if (!name.empty())
            names.push_back(name);
    }
    ::closedir(dir);
    // readdir gives no fixed order; sorting makes scans of the same folder come out alike.
    std::sort(names.begin(), names.end());
    return true;
}

bool IsPlainSyncFile(const wxString& path)
{
    struct stat st
    {
    };
    // lstat looks at the entry itself, so a symbolic link does not count as a plain file, even if
    // it leads to one.
    return ::lstat(ToFsPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

SyncFolders GetSyncFolders(const wxString& folder)
{
    SyncFolders folders;
    // Without a folder all three paths stay empty; otherwise root ends with a slash, which
    // GetLegacyFilePath relies on.
    if (folder.empty())
        return folders;
    folders.root = folder;
    if (!folders.root.EndsWith("/"))
        folders.root += "/";
    folders.sync = folders.root + "Quillmark sync";
    folders.snapshots = folders.root + "Quillmark snapshots";
    return folders;
}

wxString JoinSyncPath(const wxString& folder, const wxString& name)
{
    return folder.EndsWith("/") ? folder + name : folder + "/" + name;
}

bool EnsureDirectoryExists(const wxString& path)
{
    if (path.empty())
        return false;
    const std::string fs = StripTrailingSlashes(ToFsPath(path));
    if (IsDirectory(fs))
        return true;
    // Just the last level is created. A missing parent, such as the folder of an absent drive, is
    // a failure and is not built up.
    if (!IsDirectory(ParentFolder(fs)))
        return false;
    ::mkdir(fs.c_str(), 0777);
    // The result of mkdir is not used: if another process made the folder first, mkdir fails but
    // the folder is there.
    return IsDirectory(fs);
}

SyncPathKind GetSyncPathKind(const wxString& path)
{
    if (path.empty())
        return SyncPathKind::Unavailable;
    const std::string fs = StripTrailingSlashes(ToFsPath(path));
    if (fs.empty())
        return SyncPathKind::Unavailable;
    if (GetFileIdentity(wxString(fs.c_str(), *wxConvFileName)).kind != FileKind::Missing)
        return CanOpenDirectory(fs) ? SyncPathKind::Present : SyncPathKind::Unavailable;
    // Missing is reported only when the parent can be opened. ScanReplicas treats that as a valid
    // scan without replicas, whereas Unavailable makes the scan invalid.
    return CanOpenDirectory(ParentFolder(fs)) ? SyncPathKind::Missing : SyncPathKind::Unavailable;
}

wxString NewDeviceId()
{
    static const char kDigits[] = "0123456789abcdef";
    std::random_device random;
    wxString id;
    // Each draw gives one hexadecimal digit from its top four bits, 32 digits or 128 bits in all.
    for (int i = 0; i < 32; ++i)
        id += kDigits[(static_cast<uint32_t>(random()) >> 28) & 0xF];
    return id;
}

wxString MakeReplicaFileName(const wxString& host)
{
    std::u16string units = ToUtf16(host);
    // The limit counts UTF-16 units and may split a surrogate pair, which does no harm because
    // either half becomes a dash.
    if (units.size() > 40)
        units.resize(40);
    wxString part;
    for (const char16_t u : units)
    {
        // Letters outside ASCII, spaces and dots turn into dashes: "Jo's PC" becomes "Jo-s-PC".
        const bool keep =
            (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-';
        part += keep ? static_cast<char>(u) : '-';
    }
    return "notes." + part + "." + NewDeviceId() + ".db";
}

wxString MakeReplicaFileName()
{
    return MakeReplicaFileName(wxGetHostName());
}

wxString ParseReplicaFileName(const wxString& fileName)
{
    // The host part is free text, but a name never holds a folder separator.
    if (fileName.length() < 42 || !fileName.StartsWith("notes.") || !fileName.EndsWith(".db") ||
        fileName.find_first_of(wxString("/\0", 2)) != wxString::npos)
        return wxString();
    // The id is located from the end, 32 plus 3 characters back, so dots within the host part do
    // not matter.
    const size_t idStart = fileName.length() - 35;
    const wxString id = fileName.Mid(idStart, 32);
    if (!IsValidDeviceId(id) || fileName[idStart - 1] != '.')
        return wxString();
    return id;
}

wxString MakeReadOnlyUri(const wxString& path)
{
    wxFileName name(path);
    name.MakeAbsolute();
    const std::string fs = ToFsPath(name.GetFullPath());
    wxString uri = "file://";
    for (const char ch : fs)
    {
        // Through unsigned char, bytes above 127 format as two digits, not as a sign-extended
        // number. A space becomes %20 and a question mark %3F, which would otherwise start the
        // parameters.
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreservedUriByte(c))
            uri += static_cast<char>(c);
        else
            uri += wxString::Format("%%%02X", c);
    }
    // With immutable, SQLite takes no locks and ignores journals, so a replica is read without
    // creating files beside it. In return the caller must detect changes itself, as ReadReplica
    // does.
    return uri + "?mode=ro&immutable=1";
}

std::optional<ReplicaInfo> ReadReplica(const wxString& path, const wxString& password,
                                       const wxString& expectedDevice)
{
    const wxString device =
        expectedDevice.empty() ? ParseReplicaFileName(wxFileName(path).GetFullName()) : expectedDevice;
    if (!IsValidDeviceId(device) || !IsPlainSyncFile(path))
        return std::nullopt;
    // Taken before opening and compared again after reading.
    const FileIdentity identity = GetFileIdentity(path);
    if (identity.kind != FileKind::Regular || HasDatabaseSidecarFiles(path))
        return std::nullopt;

    std::optional<ReplicaInfo> info;
    try
    {
        SqlCipherDatabase db;
        db.OpenWithKey(MakeReadOnlyUri(path), password, WXSQLITE_OPEN_READONLY | WXSQLITE_OPEN_URI);
        db.SetBusyTimeout(kReplicaBusyTimeoutMs);
        // Before any table is read: only the program's own layout is used.
        RequireProgramSchema(db, SchemaLayout::Replica);
        ValidateDatabase(db, false);
        info = ReadReplicaTables(db, device);
    }
    catch (const wxSQLite3Exception&)
    {
        // A wrong password, a damaged file and a foreign layout all end here and look alike to the
        // caller.
        return std::nullopt;
    }
    // With no lock held, a sync engine may rewrite the file during the reading; what was read then
    // counts for nothing.
    if (!info || !(GetFileIdentity(path) == identity) || HasDatabaseSidecarFiles(path) ||
        !IsPlainSyncFile(path))
        return std::nullopt;
    info->path = path;
    info->identity = identity;
    // Remembers the password that actually opened the file, which the copy made at load needs.
    info->password = password;
    return info;
}

wxString GetConflictCopyOrigin(const wxString& fileName)
{
    static const wxString kMarker = ".sync-conflict-";
    if (!fileName.EndsWith(".db") || fileName.find_first_of(wxString("/\0", 2)) != wxString::npos)
        return wxString();
    // The last marker counts, so a conflict copy of a conflict copy leads to the inner copy's
    // name, which the final check then refuses.
    const size_t marker = fileName.rfind(kMarker);
    if (marker == wxString::npos)
        return wxString();
    // "YYYYMMDD-HHMMSS-" and the engine's short device id (letters and digits).
    const wxString stamp =
        fileName.Mid(marker + kMarker.length(), fileName.length() - 3 - marker - kMarker.length());
    // 8 digits, a dash, 6 digits and a dash take 16 characters, leaving at least one for the
    // device id.
    if (stamp.length() < 17 || stamp[8] != '-' || stamp[15] != '-')
        return wxString();
    for (size_t i = 0; i < stamp.length(); ++i)
    {
        const wxUniChar c = stamp[i];
        const bool digit = c >= '0' && c <= '9';
        const bool alnum = digit || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        // Positions 0 to 7 and 9 to 14 must be digits, 8 and 15 were tested above, and from 16 on
        // letters and digits are allowed.
        if ((i < 8 || (i > 8 && i < 15)) ? !digit : (i != 8 && i != 15 && !alnum))
            return wxString();
    }
    const wxString origin = fileName.Left(marker) + ".db";
    return ParseReplicaFileName(origin).empty() ? wxString() : origin;
}

bool IsConflictCopyOf(const wxString& fileName, const wxString& replicaName)
{
    // Names that are no conflict copies have an empty origin, which would equal an empty
    // replicaName without the first test.
    return !replicaName.empty() && GetConflictCopyOrigin(fileName) == replicaName;
}

ReplicaScan ScanReplicas(wxString syncFolder, wxString password, std::vector<ReplicaInfo> previous,
                         int threads)
{
    // The scan starts out invalid, so each early return without setting valid reports failure, not
    // an empty folder.
    ReplicaScan scan;
    const SyncPathKind kind = GetSyncPathKind(syncFolder);
    if (kind == SyncPathKind::Unavailable)
        return scan;
    if (kind == SyncPathKind::Missing)
    {
        scan.valid = true;
        return scan;
    }
    std::vector<wxString> names;
    if (!ListSyncFolder(syncFolder, names))
        return scan;

    // Replicas unchanged since the previous scan are kept; the others are
    // opened below, each one on its own, possibly on several threads.
    struct Entry
    {
        wxString path;
        std::optional<ReplicaInfo> info;
    };
    std::vector<Entry> entries;
    std::vector<size_t> toRead;
    for (const wxString& name : names)
    {
        if (!GetConflictCopyOrigin(name).empty())
            scan.conflictCopies.push_back(JoinSyncPath(syncFolder, name));
        if (ParseReplicaFileName(name).empty())
            continue;
        Entry entry;
        entry.path = JoinSyncPath(syncFolder, name);
        const FileIdentity identity = GetFileIdentity(entry.path);
        const auto known = std::find_if(previous.begin(), previous.end(),
                                        [&](const ReplicaInfo& r) { return r.path == entry.path; });
        // Reuse saves opening the database again, but needs the same conditions that ReadReplica
        // would demand of the file.
        if (known != previous.end() && identity.kind == FileKind::Regular && known->identity == identity &&
            !HasDatabaseSidecarFiles(entry.path) && IsPlainSyncFile(entry.path))
            entry.info = std::move(*known);
        else
            toRead.push_back(entries.size());
        // The index noted above is the size before this insertion, hence this entry's own
        // position.
        entries.push_back(std::move(entry));
    }

    // The shared counter hands each index to exactly one worker. Workers write to different
    // entries and the vector does not grow meanwhile, so no lock is needed.
    std::atomic<size_t> next{0};
    auto read = [&]
    {
        // Own copies: a wxString's conversion cache is not shared across threads.
        const wxString key(password.wc_str());
        for (size_t k = next++; k < toRead.size(); k = next++)
        {
            Entry& entry = entries[toRead[k]];
            const wxString path(entry.path.wc_str());
            entry.info = ReadReplica(path, key);
            // A replica that does not open with the password may be unencrypted, so an empty one
            // is tried before it counts as unreadable.
            if (!entry.info && !key.empty())
                entry.info = ReadReplica(path, wxString());
        }
    };
    // Without a password every open is quick: threads would only cost.
    if (password.empty())
        threads = 1;
    // hardware_concurrency may return 0 when the number is unknown.
    const size_t processors = std::max(1u, std::thread::hardware_concurrency());
    // An SQLite library built without mutexes must stay on one thread. Otherwise the smallest
    // limit wins: 3 files, 8 threads asked for and 4 processors give 3 workers.
    const size_t workers =
        sqlite3_threadsafe() == 0
            ? 1
            : std::min({toRead.size(), static_cast<size_t>(std::max(threads, 1)), processors});
    std::vector<std::thread> pool;
    // Counting from 1 leaves one share for the calling thread, so 3 workers start two threads.
    for (size_t i = 1; i < workers; ++i)
        pool.emplace_back(read);
    read();
    // The threads use local variables by reference, so they must end before the entries are moved
    // out.
    for (std::thread& t : pool)
        t.join();

    // Results follow the sorted names, whichever thread finished first.
    for (Entry& entry : entries)
    {
        if (entry.info)
            scan.replicas.push_back(std::move(*entry.info));
        else
            scan.unreadable.push_back(std::move(entry.path));
    }
    scan.valid = true;
    return scan;
}

bool WriteReplicaFile(const wxString& target, const ReplicaInfo& info, const FileIdentity& expectedTarget,
                      const std::function<bool(const wxString&)>& copy, WrittenReplica* written)
{
    // What a killed publish left in the shared folder goes first.
    TemporaryFiles::RemoveAbandoned();
    // The guard owns the temporary file until Disarm, so every failure before that leaves the
    // target as it was.
    ScopedTempFile temp(target);
    if (!temp.IsOk() || !copy(temp.GetPath()))
        return false;
    try
    {
        SqlCipherDatabase db;
        db.OpenWithKey(temp.GetPath(), info.password, WXSQLITE_OPEN_READWRITE | WXSQLITE_OPEN_CREATE);
        // Objects of another program in the working database never travel to other computers.
        if (!CheckDatabaseSchema(db, SchemaLayout::NoteDatabase).foreign.empty())
            return false;
        db.ExecuteUpdate("begin transaction");
        db.ExecuteUpdate(kCreateSyncSnapshotTableSql);
        db.ExecuteUpdate(kCreateSyncVersionsTableSql);
        // A working database swapped in from a replica still holds that replica's rows. Left in
        // place, they could name the wrong device or repeat ids.
        db.ExecuteUpdate("DELETE FROM quillmark_sync_snapshot");
        db.ExecuteUpdate("DELETE FROM quillmark_sync_versions");
        wxSQLite3Statement snapshot =
            db.PrepareStatement("INSERT INTO quillmark_sync_snapshot VALUES (?, ?, ?, ?)");
        snapshot.Bind(1, info.device);
        snapshot.Bind(2, info.sender);
        // Stored as decimal text because SQLite integers are signed and could not hold the upper
        // half of the unsigned range.
        snapshot.Bind(3, wxString::Format("%llu", static_cast<unsigned long long>(info.sourceSize)));
        snapshot.Bind(4, FormatHash(info.sourceHash));
        snapshot.ExecuteUpdate();
        wxSQLite3Statement version = db.PrepareStatement("INSERT INTO quillmark_sync_versions VALUES (?, ?)");
        for (const auto& [device, revision] : info.versions)
        {
            version.Bind(1, device);
            version.Bind(2, wxLongLong(revision));
            version.ExecuteUpdate();
            version.Reset();
        }
        db.ExecuteUpdate("commit transaction");
        // The database is closed before the file is hashed and moved, so that its bytes are final.
        db.Close();
    }
    catch (const wxSQLite3Exception&)
    {
        return false;
    }
    // A journal still lying beside the copy means that the file alone may not be complete.
    if (HasDatabaseSidecarFiles(temp.GetPath()))
        return false;
    WrittenReplica result;
    if (written)
    {
        // Hashing the temporary file records exactly what was written, even if the target is
        // changed right after the move.
        const FileIdentity id = GetFileIdentityWithHash(temp.GetPath());
        if (id.kind != FileKind::Regular)
            return false;
        result.size = id.size;
        result.hash = id.hash;
    }
    // The target is replaced only if it still matches the identity the caller checked.
    if (!ReplaceFileIfUnchanged(temp.GetPath(), target, &expectedTarget, nullptr))
        return false;
    temp.Disarm();
    // The output is filled in on success only; after a failure it keeps its earlier value.
    if (written)
        *written = result;
    return true;
}
