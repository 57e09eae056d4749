// File metadata and durable replacement on POSIX file systems.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What a path names. The values are written into replacement records.
enum class FileKind : int32_t
{
    Other = 0, // not examinable, or not a regular file (a folder, a device)
    Missing = 1,
    Regular = 2,
};

namespace PosixFiles
{
// Metadata of one file. Times are 100 ns units since 1601.
struct Stat
{
    FileKind kind = FileKind::Other;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modified = 0;
    int64_t created = 0;
    int64_t changed = 0;
};

Stat StatPath(const std::string& path);
Stat StatFd(int fd);

// Follows symbolic links to the file they name; returns the path itself when it
// is no link or cannot be resolved.
std::string ResolveLinks(const std::string& path);

// Writes all size bytes, retrying after signals; false on an error (errno tells).
bool WriteAll(int fd, const void* data, size_t size);

// fsync of the folder that holds path.
bool SyncParentFolder(const std::string& path);

// Moves source over target after flushing source (held open as fd): with
// noReplace the move fails with EEXIST when target exists. The target keeps its
// mode when it is replaced. errno tells why on failure.
bool DurableRename(int sourceFd, const std::string& source, const std::string& target, bool noReplace);

// Test hook: called with the source of every durable rename just before it.
void SetRenameHookForTesting(void (*hook)(const std::string& source));

// Copies the whole file and flushes it to disk; the destination is replaced.
bool CopyFileDurable(const std::string& source, const std::string& destination);
} // namespace PosixFiles
