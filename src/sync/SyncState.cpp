/*
 * Keeps the synchronisation's memory in the config: where each record is stored, how it is written
 * as text, and how it is used to recognise files. Keys are hashes of the paths and names they
 * belong to, so the same inputs must be passed to read a record back. FormatSyncState and
 * ParseSyncState are a pair and must change together. MarkReplicaVerified stores a content's size,
 * hash and versions, and IsKnownReplicaFile later uses them to accept a file without opening it.
 * WorkingFileFingerprint saves repeated hashing of the working database.
 */
#include "sync/SyncState.h"

#include "app/ConfigFile.h"
#include "common/Utf16.h"
#include "store/MyDataProvider.h"

#include <cwctype>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/utils.h>

namespace
{
// FNV-1a taken over whole 16-bit units instead of bytes. Lower-casing makes paths that differ only
// in case share a key; a change to either step would orphan the stored entries.
uint64_t HashLowerUtf16(const wxString& text, uint64_t hash)
{
    for (const char16_t unit : ToUtf16(text))
    {
        const auto lower = static_cast<uint16_t>(std::towlower(static_cast<wint_t>(unit)));
        hash ^= lower;
        hash *= kFnv1aPrime;
    }
    return hash;
}

// Every piece between separators, empty ones included ("" gives one empty piece).
std::vector<wxString> SplitAll(const wxString& text, wxUniChar separator)
{
    // Starting with one piece gives one more piece than there are separators. ParseSyncState
    // relies on this: a state without versions ends in "|" and must still give three fields.
    std::vector<wxString> pieces(1);
    for (const wxUniChar c : text)
    {
        if (c == separator)
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    return pieces;
}
} // namespace

// The line break keeps the two parts apart: "ab" with "c" and "a" with "bc" would otherwise hash
// alike.
wxString MakeDatabaseConfigKey(const wxString& base, const wxString& first, const wxString& second)
{
    const uint64_t hash = HashLowerUtf16(first + "\n" + second, kFnv1aOffsetBasis);
    return base + "/" + FormatHash(hash);
}

wxString GetSyncAutomaticKey(const wxString& portableDatabasePath)
{
    return MakeDatabaseConfigKey("/Options/Sync/Automatic", portableDatabasePath, wxString());
}

wxString GetSyncFolderKey(const wxString& portableDatabasePath)
{
    return MakeDatabaseConfigKey("/Options/Sync/AutomaticFolders", portableDatabasePath, wxString());
}

wxString GetLegacyNameKey(const wxString& portableDatabasePath)
{
    return MakeDatabaseConfigKey("/Options/Sync/LegacyNames", portableDatabasePath, wxString());
}

wxString GetCloneSourceKey(const wxString& databasePath, const wxString& syncFolder)
{
    return MakeDatabaseConfigKey("/Sync/CloneSources", databasePath, syncFolder);
}

// Folder and host are part of the key, so one database synchronised through two folders, or under
// two host names, keeps separate states.
wxString MakeSyncStateKey(const wxString& base, const wxString& databasePath, const SyncFolders& folders,
                          const wxString& host)
{
    return MakeDatabaseConfigKey(base, databasePath, folders.sync + "|" + host);
}

wxString GetCurrentVersionsKey(const wxString& databasePath, const SyncFolders& folders, const wxString& host)
{
    return MakeSyncStateKey("/Sync/CurrentVersions", databasePath, folders, host);
}

wxString GetReplicaFileKey(const wxString& databasePath, const SyncFolders& folders, const wxString& host)
{
    return MakeSyncStateKey("/Sync/ReplicaFiles", databasePath, folders, host);
}

wxString GetPublishedReplicaKey(const wxString& databasePath, const SyncFolders& folders,
                                const wxString& host)
{
    return MakeSyncStateKey("/Sync/PublishedReplicas", databasePath, folders, host);
}

// Neither the local database nor the host is in the key, so a verified replica is known to every
// database of this config that uses the folder.
wxString GetVerifiedReplicaKey(const wxString& deviceId, const SyncFolders& folders)
{
    return MakeDatabaseConfigKey("/Sync/VerifiedReplicas", deviceId, folders.sync);
}

// The form is size|hash|device=revision,device=revision. Size 4096 with device A at 3 and B at 7
// gives "4096|", the hash, then "|A=3,B=7"; with no versions the text ends after the second "|".
wxString FormatSyncState(const VersionVector& versions, uint64_t size, uint64_t hash)
{
    wxString text = wxString::Format("%llu|", static_cast<unsigned long long>(size)) + FormatHash(hash) + "|";
    bool first = true;
    for (const auto& [device, revision] : versions)
    {
        if (!first)
            text += ",";
        first = false;
        text += wxString::Format("%s=%lld", device, static_cast<long long>(revision));
    }
    return text;
}

// All or nothing: one malformed item refuses the whole text, since a partly read version list
// would pass for an older state.
std::optional<SyncState> ParseSyncState(const wxString& text)
{
    const std::vector<wxString> fields = SplitAll(text, '|');
    if (fields.size() != 3)
        return std::nullopt;
    SyncState state;
    // No file of size 0 counts as a replica, so such a record is refused.
    if (!ParseUnsignedDecimal(fields[0], state.size) || state.size == 0 ||
        !ParseUnsignedHex(fields[1], state.hash))
        return std::nullopt;
    if (fields[2].empty())
        return state;
    for (const wxString& item : SplitAll(fields[2], ','))
    {
        const size_t eq = item.find('=');
        if (eq == wxString::npos)
            return std::nullopt;
        const wxString device = item.Left(eq);
        int64_t revision = 0;
        // Revisions start at 1. The emplace fails on a repeated device, so "A=1,A=2" is refused
        // instead of one value being picked.
        if (!IsValidDeviceId(device) || !ParseSignedDecimal(item.Mid(eq + 1), revision) || revision < 1 ||
            !state.versions.emplace(device, revision).second)
            return std::nullopt;
    }
    return state;
}

wxString ReadConfigString(const wxConfigBase& config, const wxString& key, const wxString& defaultValue)
{
    wxString value;
    if (!config.Read(key, &value, defaultValue))
        return defaultValue;
    return value;
}

// A missing key reads as an empty text, which has one field instead of three and so gives nothing,
// just like a damaged record.
std::optional<SyncState> ReadSyncState(const wxConfigBase& config, const wxString& key)
{
    return ParseSyncState(ReadConfigString(config, key, wxString()));
}

// True only when the entry was both set and flushed; after a failed flush the config object in
// memory may already hold the new value.
bool WriteSyncState(wxConfigBase& config, const wxString& key, const VersionVector& versions, uint64_t size,
                    uint64_t hash)
{
    if (!config.Write(key, FormatSyncState(versions, size, hash)))
        return false;
    return FlushConfig(&config);
}

wxString GetSyncInstanceName(const wxConfigBase& config, const wxString& host, const wxString& user)
{
    const wxString name = ReadConfigString(config, "/Options/Sync/InstanceName", wxString());
    // Without a configured name, host "pc" and user "u1" give "pc/u1", so two users of one
    // computer count as separate instances.
    return name.empty() ? host + "/" + user : name;
}

wxString GetSyncInstanceName(const wxConfigBase& config)
{
    return GetSyncInstanceName(config, wxGetHostName(), wxGetUserId());
}

// The identity must carry the content hash and replica.identity must not. Comparing them with the
// hash zeroed ensures that the stored hash belongs to the file whose versions were read. Unlike
// WriteSyncState, this does not flush the config.
bool MarkReplicaVerified(wxConfigBase& config, const SyncFolders& folders, const ReplicaInfo& replica,
                         const FileIdentity& identity)
{
    FileIdentity plain = identity;
    plain.hash = 0;
    if (identity.kind != FileKind::Regular || replica.identity.hash != 0 || !(plain == replica.identity))
        return false;
    return config.Write(GetVerifiedReplicaKey(replica.device, folders),
                        FormatSyncState(replica.versions, identity.size, identity.hash));
}

// Recognises a replica by content alone, so it also works for a file that cannot be opened. It
// must match the last own publication or a verified state, and the versions recorded for that
// state must hold nothing newer than the current ones; otherwise ignoring the file could hide
// changes.
bool IsKnownReplicaFile(const KnownReplicaContext& context, const wxString& replicaPath)
{
    const wxString name = wxFileName(replicaPath).GetFullName();
    const wxString device = ParseReplicaFileName(name);
    if (device.empty() || !context.config || !context.cache)
        return false;
    const std::optional<SyncState> verified =
        ReadSyncState(*context.config, GetVerifiedReplicaKey(device, context.folders));

    // Both tests use only stored records, so a file that cannot qualify is turned away before the
    // costly hashing.
    const bool ownPossible = name == context.ownFileName && context.published &&
                             !HasNewerVersion(context.published->versions, context.current.versions);
    const bool verifiedPossible = verified && !HasNewerVersion(verified->versions, context.current.versions);
    // SQLite may keep committed changes in a file beside the database, and then the hash of the
    // main file does not cover its whole content.
    if ((!ownPossible && !verifiedPossible) || HasDatabaseSidecarFiles(replicaPath))
        return false;

    // A reference into the cache, so a new hash is kept for later calls. The file is hashed again
    // only when its identity without the hash differs from the entry's.
    FileIdentity& entry = (*context.cache)[replicaPath];
    FileIdentity present = GetFileIdentity(replicaPath);
    FileIdentity cached = entry;
    cached.hash = 0;
    if (entry.kind != FileKind::Regular || !(present == cached))
        entry = GetFileIdentityWithHash(replicaPath);
    if (entry.kind != FileKind::Regular)
        return false;
    // The two flags also guard the pointers: published and verified are read only where they are
    // known to hold a value.
    return (ownPossible && entry.size == context.published->size && entry.hash == context.published->hash) ||
           (verifiedPossible && entry.size == verified->size && entry.hash == verified->hash);
}

void DropKnownReplicaFiles(const wxConfigBase& config, std::vector<wxString>& unreadable,
                           const wxString& databasePath, const SyncFolders& folders, const wxString& host,
                           const std::optional<SyncState>& current, ReplicaHashCache& cache)
{
    // Without the current versions it cannot be judged whether a file holds something newer, so
    // the whole list stays.
    if (unreadable.empty() || !current)
        return;
    KnownReplicaContext context;
    context.config = &config;
    context.folders = folders;
    context.ownFileName =
        ReadConfigString(config, GetReplicaFileKey(databasePath, folders, host), wxString());
    context.published = ReadSyncState(config, GetPublishedReplicaKey(databasePath, folders, host));
    context.current = *current;
    context.cache = &cache;
    std::erase_if(unreadable, [&](const wxString& path) { return IsKnownReplicaFile(context, path); });
}

// The hash is reused while the provider, its commit counter and the file's identity are all
// unchanged. The counter catches commits made through this provider, the identity a file changed
// or replaced by other means.
std::optional<FileFingerprint> WorkingFileFingerprint::Get(const MyDataProvider& provider,
                                                           const wxString& databasePath)
{
    // Taken before hashing and stored with the value. If the file changes while it is being
    // hashed, the next call sees a different identity and hashes again.
    const FileIdentity identity = GetFileIdentity(databasePath);
    if (m_valid && m_provider == &provider && m_commitCounter == provider.GetCommitCounter() &&
        identity == m_identity)
        return m_value;
    const FileIdentity hashed = GetFileIdentityWithHash(databasePath);
    // A failed read leaves the earlier cached value and its conditions in place, so it serves
    // again only if they all match.
    if (hashed.kind != FileKind::Regular)
        return std::nullopt;
    m_provider = &provider;
    m_commitCounter = provider.GetCommitCounter();
    m_identity = identity;
    m_value = FileFingerprint{hashed.size, hashed.hash};
    m_valid = true;
    return m_value;
}
