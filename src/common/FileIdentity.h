// Identity of one file at one moment, whole-file hashing, scoped temporary
// files, and copy and move operations that act only on unchanged files.
// Stateless: safe on any thread.
#pragma once

#include "common/TemporaryFiles.h"
#include "platform/PosixFiles.h"

#include <cstdint>
#include <string>
#include <wx/string.h>

struct FileIdentity
{
    FileKind kind = FileKind::Other;
    uint64_t volumeSerial = 0;
    uint64_t fileIndex = 0;
    uint64_t size = 0;
    int64_t lastWriteTime = 0;
    int64_t creationTime = 0;
    int64_t changeTime = 0;
    uint64_t hash = 0; // 0 when not hashed
    // A database's header change counter (bytes 24-27), read through the
    // connection's own handle; 0 when not read.
    uint32_t headerCounter = 0;

    bool operator==(const FileIdentity&) const = default;
};

// Both regular files with equal volume and file index (not replaced).
bool IsSameFileIdentity(const FileIdentity& a, const FileIdentity& b);
// The same file, and nothing differs that a writer in place changes (a
// truncate and rewrite of the same inode): size, last write time (100 ns
// steps from the nanosecond time stamp) and the header's change counter.
bool IsUnchangedInPlace(const FileIdentity& before, const FileIdentity& now);

// FNV-1a 64 over bytes, continuing from a running hash.
constexpr uint64_t kFnv1aOffsetBasis = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnv1aPrime = 0x100000001b3ULL;
uint64_t Fnv1a64(const void* data, size_t size, uint64_t hash = kFnv1aOffsetBasis);
// 16 lower-case hex digits.
wxString FormatHash(uint64_t hash);

// Path in the file system's encoding.
std::string ToFsPath(const wxString& path);
std::string ToFsPath(const std::wstring& path);

FileIdentity GetFileIdentity(const wxString& path);
FileIdentity GetFileIdentityFromHandle(int fd);
bool ComputeFileHash(const wxString& path, uint64_t& hash);
FileIdentity GetFileIdentityWithHash(const wxString& path);

bool CopyFileIfUnchanged(const wxString& source, const wxString& destination, const FileIdentity& expected);
// On failure errno is that of the move.
bool ReplaceFileIfUnchanged(const wxString& source, const wxString& target,
                            const FileIdentity* expectedTarget = nullptr,
                            FileIdentity* outIdentity = nullptr);
bool HasDatabaseSidecarFiles(const wxString& databasePath);
bool IsSameFile(const wxString& a, const wxString& b);
