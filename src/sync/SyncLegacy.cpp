/*
 * Reads the older folder layouts: a small text manifest per device beside a snapshot database.
 * ReadManifestSet lists the manifests, parses each through ReadManifest and orders the devices so
 * that a snapshot comes before those it incorporates. Its result is usable only when valid is
 * true; an early return can leave manifests partly filled. VerifySnapshotFile then ties a manifest
 * to the database file it describes, by size and hash. Nothing here writes to the folder.
 */
#include "sync/SyncLegacy.h"

#include "sync/SyncVersions.h"

#include <fstream>
#include <set>
#include <wx/log.h>

namespace
{
const uint64_t kMaxManifestBytes = 65536;
const uint64_t kLastSecondOfYear9999 = 253402300799ULL;

// On false, device may still hold the stripped name, so use it only after true.
bool IsManifestName(const wxString& name, wxString& device)
{
    if (!name.EndsWith(".rev", &device))
        return false;
    return IsValidDeviceId(device);
}
} // namespace

wxString GetSnapshotPath(const SyncFolders& folders, const wxString& deviceId)
{
    return JoinSyncPath(folders.snapshots, deviceId + ".db");
}

std::optional<SyncManifest> ReadManifest(const wxString& path, const wxString& expectedDevice)
{
    const FileIdentity identity = GetFileIdentity(path);
    if (identity.kind != FileKind::Regular || identity.size > kMaxManifestBytes || !IsPlainSyncFile(path))
        return std::nullopt;
    std::ifstream in(ToFsPath(path), std::ios::binary);
    if (!in)
        return std::nullopt;
    // Room for one byte over the limit: a file that grew after the size check fills it and is
    // refused instead of being cut off silently.
    std::string bytes(kMaxManifestBytes + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.size() > kMaxManifestBytes)
        return std::nullopt;
    // FromUTF8 yields an empty string for malformed input, so empty text from non-empty bytes
    // means bad encoding.
    const wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    if (text.empty() && !bytes.empty())
        return std::nullopt;

    // Splitting keeps empty fields, so seven fields mean exactly six line feeds. A line feed after
    // the sender would make an eighth field and the manifest is refused.
    std::vector<wxString> fields(1);
    for (const wxUniChar c : text)
    {
        if (c == '\n')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    if (fields.size() != 7 || fields[0] != "Quillmark sync 1" || fields[1] != expectedDevice ||
        !IsValidDeviceId(fields[1]))
        return std::nullopt;

    SyncManifest manifest;
    manifest.device = fields[1];
    if (!fields[2].empty())
    {
        std::set<wxString> seen;
        wxString id;
        // The added comma closes the last id, so "a,b" is handled as "a,b," and needs no extra
        // step after the loop.
        const wxString list = fields[2] + ",";
        for (const wxUniChar c : list)
        {
            if (c != ',')
            {
                id += c;
                continue;
            }
            // A device listing itself or the same id twice would distort the inclusion counts in
            // ReadManifestSet.
            if (!IsValidDeviceId(id) || id == manifest.device || !seen.insert(id).second)
                return std::nullopt;
            manifest.includes.push_back(id);
            id.clear();
        }
    }
    uint64_t seconds = 0;
    if (!ParseUnsignedDecimal(fields[3], manifest.snapshotSize) || manifest.snapshotSize == 0 ||
        fields[4].length() != 16 || !ParseUnsignedHex(fields[4], manifest.snapshotHash) ||
        !ParseUnsignedDecimal(fields[5], seconds) || seconds > kLastSecondOfYear9999)
        return std::nullopt;
    manifest.time = wxDateTime(wxLongLong(static_cast<wxLongLong_t>(seconds)) * 1000);
    manifest.sender = fields[6];
    return manifest;
}

SyncManifestSet ReadManifestSet(const SyncFolders& folders)
{
    wxLogNull quiet;
    SyncManifestSet set;
    std::vector<wxString> names;
    if (!ListSyncFolder(folders.snapshots, names))
        return set;
    for (const wxString& name : names)
    {
        wxString device;
        if (!IsManifestName(name, device))
            continue;
        std::optional<SyncManifest> manifest = ReadManifest(JoinSyncPath(folders.snapshots, name), device);
        // One bad manifest spoils the whole set, since the order cannot be known without its
        // includes.
        if (!manifest)
            return set;
        set.manifests.emplace(device, std::move(*manifest));
    }

    // Counts for each device how many manifests include it; zero marks a head. An included device
    // without a manifest of its own invalidates the set.
    std::map<wxString, int> includedBy;
    for (const auto& [device, manifest] : set.manifests)
    {
        includedBy.emplace(device, 0);
        for (const wxString& id : manifest.includes)
        {
            if (set.manifests.find(id) == set.manifests.end())
                return set;
            ++includedBy[id];
        }
    }
    for (const auto& [device, count] : includedBy)
    {
        if (count == 0)
            set.order.push_back(device);
    }
    // The order grows while it is walked, hence the index. If A includes B and C, and B includes
    // C, the counts are 0, 1, 2: A frees B, B frees C, giving A, B, C.
    for (size_t i = 0; i < set.order.size(); ++i)
    {
        for (const wxString& id : set.manifests.at(set.order[i]).includes)
        {
            if (--includedBy[id] == 0)
                set.order.push_back(id);
        }
    }
    // Devices that include each other in a circle never reach zero and are left out of the order.
    if (set.order.size() != set.manifests.size())
    {
        set.order.clear();
        return set;
    }
    set.valid = true;
    return set;
}

FileIdentity VerifySnapshotFile(const SyncFolders& folders, const SyncManifest& manifest)
{
    const wxString path = GetSnapshotPath(folders, manifest.device);
    const FileIdentity plain = GetFileIdentity(path);
    if (plain.kind != FileKind::Regular || plain.size != manifest.snapshotSize || !IsPlainSyncFile(path) ||
        HasDatabaseSidecarFiles(path))
        return FileIdentity{};
    // Hashing comes after the cheap checks, and kind and size are tested again because the file
    // may change in between.
    const FileIdentity hashed = GetFileIdentityWithHash(path);
    if (hashed.kind != FileKind::Regular || hashed.size != manifest.snapshotSize ||
        hashed.hash != manifest.snapshotHash)
        return FileIdentity{};
    return hashed;
}

bool HasManifestFiles(const SyncFolders& folders)
{
    std::vector<wxString> names;
    if (!ListSyncFolder(folders.snapshots, names))
        return false;
    for (const wxString& name : names)
    {
        // Looser than IsManifestName: a ".rev" file counts even when its device id is invalid.
        if (name.EndsWith(".rev"))
            return true;
    }
    return false;
}

wxString GetLegacyFilePath(const SyncFolders& folders, const wxString& name)
{
    if (folders.root.empty() || name.empty() || name == "." || name == ".." ||
        name.find_first_of(wxString("/\0", 2)) != wxString::npos)
        return wxString();
    return folders.root + name + ".db";
}
