// Shared pieces of the synchronisation tests: note databases, replicas written
// the way the program writes them, and one "computer" with its own data
// folder, configuration and note store.
#pragma once

#include "app/BackupNames.h"
#include "store/MyDataProvider.h"
#include "store/SqlCipherDatabase.h"
#include "support/TestSupport.h"
#include "sync/SyncPublish.h"
#include "sync/SyncReplicas.h"
#include "sync/SyncSameName.h"
#include "sync/SyncState.h"

#include <gtest/gtest.h>
#include <memory>
#include <wx/fileconf.h>
#include <wx/filename.h>

namespace SyncTest
{
const wxString kDeviceA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const wxString kDeviceB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
const wxString kDeviceC = "cccccccccccccccccccccccccccccccc";

// Runs statements separated by ";" on the file, creating it when missing.
inline void Execute(const wxString& path, const wxString& key, const wxString& sql)
{
    SqlCipherDatabase db;
    db.OpenWithKey(path, key, WXSQLITE_OPEN_READWRITE | WXSQLITE_OPEN_CREATE);
    // The '\0' turns off wxSplit's escape character, so backslashes in the SQL survive. A
    // semicolon inside a string literal would still split the statement.
    for (const wxString& statement : wxSplit(sql, ';', '\0'))
    {
        if (!statement.Strip(wxString::both).empty())
            db.ExecuteUpdate(statement);
    }
}

// A new note database at path, encrypted with key when it is not empty.
inline void MakeNoteDatabase(const wxString& path, const wxString& key = wxString())
{
    // A fatal assertion returns only from this helper, so a caller carries on after a failure here
    // with the failure already recorded.
    ASSERT_TRUE(CreateDatabaseFile(path));
    if (key.empty())
        return;
    // The file is created plain, opened with an empty password and only then given its key.
    MyDataProvider store;
    ASSERT_EQ(store.OpenDatabase(path, wxEmptyString, false, false), OpenConnectionOk);
    ASSERT_TRUE(store.ReKey(key));
}

// Copies a whole database file, as the store's backup copy does.
inline bool CopyDatabase(const wxString& source, const wxString& target)
{
    // The identity is taken just before copying, so a source that changes in between makes the
    // copy fail rather than produce a mixed file.
    return CopyFileIfUnchanged(source, target, GetFileIdentityWithHash(source));
}

// The source size and hash are fixed numbers, not measured from a database; tests that compare
// them with a working file go through Computer::Publish. For kDeviceA the sender is "host/aaaa".
inline ReplicaInfo MakeInfo(const wxString& device, const VersionVector& versions, const wxString& key = "")
{
    ReplicaInfo info;
    info.device = device;
    info.sender = "host/" + device.Left(4);
    info.password = key;
    info.versions = versions;
    info.sourceSize = 4096;
    info.sourceHash = 0xfeedULL;
    return info;
}

// Writes a replica of a fresh note database to folder under a name for device.
inline wxString WriteReplica(const wxString& folder, const wxString& host, const ReplicaInfo& info)
{
    const wxString source = folder + "/source-" + info.device + ".tmpdb";
    MakeNoteDatabase(source, info.password);
    const wxString target = JoinSyncPath(folder, "notes." + host + "." + info.device + ".db");
    // The target's present identity is passed as the expected one, whether the file is missing or
    // left by an earlier call. Writing twice with the same host and device therefore replaces the
    // first replica.
    EXPECT_TRUE(WriteReplicaFile(target, info, GetFileIdentityWithHash(target),
                                 [&](const wxString& temp) { return CopyDatabase(source, temp); }));
    wxRemoveFile(source);
    return target;
}

// One computer: its data folder, configuration file, host name and note store.
class Computer
{
public:
    Computer(const wxString& host, const wxString& syncFolder, const wxString& key = wxString())
        : host(host), key(key), folders(GetSyncFolders(syncFolder))
    {
        databasePath = data.File("notes2.db");
        config =
            std::make_unique<wxFileConfig>("", "", data.File("quillmark3.cfg"), "", wxCONFIG_USE_LOCAL_FILE);
        MakeNoteDatabase(databasePath, key);
        Open();
    }

    // This is a separate void function because gtest's fatal assertions cannot be used in a
    // constructor.
    void Open() { ASSERT_EQ(store.OpenDatabase(databasePath, key, false, false), OpenConnectionOk); }

    void AddNote(const wxString& text)
    {
        TransactionGuard guard(store, false);
        // The text is passed twice so that a test can find the note by its name.
        InsertNoteRow(*store.GetConnection(), 0, -1, text, text, 1);
        guard.Commit();
    }

    FileFingerprint Fingerprint()
    {
        // A function returning a value cannot use a fatal assertion, so a missing fingerprint is
        // recorded as a failure and an empty one is returned.
        const std::optional<FileFingerprint> value = fingerprint.Get(store, databasePath);
        EXPECT_TRUE(value.has_value());
        return value.value_or(FileFingerprint{});
    }

    std::optional<SyncState> Current() const
    {
        return ReadSyncState(*config, GetCurrentVersionsKey(databasePath, folders, host));
    }
    std::optional<SyncState> Published() const
    {
        return ReadSyncState(*config, GetPublishedReplicaKey(databasePath, folders, host));
    }

    ReplicaScan Scan(const std::vector<ReplicaInfo>& previous = {})
    {
        return ScanReplicas(folders.sync, key, previous);
    }

    // The window-free steps of publishing versions; the copy is the store's backup copy.
    std::optional<PublishResult> Publish(const VersionVector& versions,
                                         const std::vector<ReplicaInfo>& lastScan)
    {
        // This must come before Published() is read: when the stored name is invalid, a new device
        // is drawn and the published state forgotten, and the request would otherwise carry the
        // old device's state.
        const std::optional<wxString> own = EnsureOwnReplicaFileName(*config, databasePath, folders, host);
        if (!own)
            return std::nullopt;
        PublishRequest request;
        request.folders = folders;
        request.ownFileName = *own;
        request.lastScan = lastScan;
        request.published = Published();
        request.versions = versions;
        request.fingerprint = Fingerprint();
        request.sender = host + "/tester";
        request.password = key;
        // The fingerprint was taken before this copy runs. Reporting failure when the database has
        // changed since keeps a replica from being labelled with a fingerprint that is not its
        // content's.
        request.copy = [this](const wxString& temp)
        { return store.BackupDatabase(temp) && !IsDatabaseChangedSafe(store); };
        std::optional<PublishResult> result = PublishReplicaFile(request);
        // By now the replica is in the folder. An empty result can thus also mean that the file
        // was written but its record was not.
        if (result && !RecordPublication(*config, databasePath, folders, host, *result, request.fingerprint))
            return std::nullopt;
        return result;
    }

    // This computer becomes a copy of the other's disk: the same database and
    // synchronisation records, under the same host name.
    void CloneFrom(const wxConfigBase& otherConfig, const wxString& otherDatabase)
    {
        // The connection is closed first, since Windows refuses to delete an open file and the
        // store would otherwise stay on the old database.
        ASSERT_TRUE(store.CloseConnection());
        ASSERT_TRUE(wxRemoveFile(databasePath));
        ASSERT_TRUE(CopyDatabase(otherDatabase, databasePath));
        // Each key hashes the database path, and the two data folders differ, so every value is
        // read under the other's key and written under this computer's own. All three must exist,
        // which means the other computer has to have published before.
        for (const auto key : {&GetCurrentVersionsKey, &GetPublishedReplicaKey, &GetReplicaFileKey})
        {
            const wxString value =
                ReadConfigString(otherConfig, key(otherDatabase, folders, host), wxString());
            ASSERT_FALSE(value.empty());
            ASSERT_TRUE(config->Write(key(databasePath, folders, host), value));
        }
        // The old fingerprint belonged to the database just replaced.
        fingerprint = WorkingFileFingerprint();
        Open();
    }
    void CloneFrom(Computer& other)
    {
        // The other configuration is looked up with this computer's host name, so differing names
        // would find no records.
        ASSERT_EQ(host, other.host);
        CloneFrom(*other.config, other.databasePath);
    }

    wxString OwnFilePath() const
    {
        return JoinSyncPath(
            folders.sync,
            ReadConfigString(*config, GetReplicaFileKey(databasePath, folders, host), wxString()));
    }

    wxString BackupFolder() const { return BackupNames::BackupFolder(wxString(), databasePath); }

    // What the window does with another writer under the own name; the backups
    // go where the window puts them. The message when there was one to tell.
    std::optional<wxString> KeepSameNameWriters(const ReplicaScan& scan)
    {
        const SameNameFinding finding =
            FindSameNameWriter(*config, databasePath, folders, host, scan, key, cache);
        // Passing this as the expected target state means a backup is made only where no file
        // exists, so an earlier backup is not overwritten.
        const FileIdentity missing{FileKind::Missing};
        const auto target = [this]
        {
            wxFileName::Mkdir(BackupFolder(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
            return BackupNames::MakeBackupFileName(BackupFolder(), databasePath, wxDateTime::Now(),
                                                   BackupNames::DiskNameState);
        };
        SameNameBackups backups;
        backups.working = [&]() -> std::optional<wxString>
        {
            const wxString path = target();
            if (path.empty() || !store.BackupDatabase(path, &missing))
                return std::nullopt;
            return path;
        };
        backups.external = [&](const wxString& source,
                               const FileIdentity& expected) -> std::optional<wxString>
        {
            const wxString path = target();
            // The copy goes to a temporary file first and takes the backup name only once
            // complete, so a source that changed midway leaves no partial backup under that name.
            ScopedTempFile temp(path);
            if (path.empty() || !CopyFileIfUnchanged(source, temp.GetPath(), expected) ||
                !ReplaceFileIfUnchanged(temp.GetPath(), path, &missing))
                return std::nullopt;
            temp.Disarm();
            return path;
        };
        const std::optional<SameNameReport> report =
            KeepBothWriters(*config, databasePath, folders, host, finding, backups);
        // A missing report is a failure of the keeping itself, whereas an empty result without one
        // just means there was nothing to tell.
        EXPECT_TRUE(report);
        if (!report || !finding.reported)
            return std::nullopt;
        return FormatSameNameMessage(*report);
    }

    wxString OwnDevice() const
    {
        return ParseReplicaFileName(
            ReadConfigString(*config, GetReplicaFileKey(databasePath, folders, host), wxString()));
    }

    // Declared first and so destroyed last: the store and the configuration, which saves on
    // destruction, are gone before the folder is.
    TestSupport::TempDir data{true};
    wxString host;
    wxString key;
    SyncFolders folders;
    wxString databasePath;
    std::unique_ptr<wxFileConfig> config;
    MyDataProvider store;
    WorkingFileFingerprint fingerprint;
    ReplicaHashCache cache;
};
} // namespace SyncTest
