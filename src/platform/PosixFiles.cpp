/*
 * Reads file facts through statx and writes, renames and copies files so that the result survives
 * a crash. The durable steps build on each other: data is written in full and synced, then a
 * rename puts it under its final name, then the folder is synced. Failures come back as false or
 * as a Stat left at its default kind.
 */
#include "platform/PosixFiles.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace PosixFiles
{
namespace
{
// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDelta = 11644473600LL;

// Counts 100-nanosecond steps since 1601: second 0 of the Unix epoch becomes 116444736000000000,
// and 150 ns add 1.
int64_t ToFileTime(int64_t sec, int64_t nsec)
{
    return (sec + kEpochDelta) * 10000000LL + nsec / 100;
}

Stat FromStatx(const struct statx& sx)
{
    Stat st;
    // Folders, devices and the like keep the default kind, and none of the other fields is filled
    // in.
    if (!S_ISREG(sx.stx_mode))
        return st;
    st.kind = FileKind::Regular;
    // Major number in the upper half, minor in the lower: 8 and 1 give 0x800000001.
    st.device = (static_cast<uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    st.inode = sx.stx_ino;
    st.size = sx.stx_size;
    st.modified = ToFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    // Not every file system records a birth time; 0 stands for unknown.
    st.created = (sx.stx_mask & STATX_BTIME) ? ToFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec) : 0;
    st.changed = ToFileTime(sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec);
    return st;
}
} // namespace

// write may take only part of the data, so the loop goes on from where it stopped and retries
// after a signal. A return of 0 counts as failure, as the loop might otherwise never end.
bool WriteAll(int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

Stat StatPath(const std::string& path)
{
    struct statx sx
    {
    };
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
    {
        Stat st;
        // These two errors say that nothing is there. Others, such as EACCES, leave the question
        // open and keep the default kind.
        if (errno == ENOENT || errno == ENOTDIR)
            st.kind = FileKind::Missing;
        return st;
    }
    return FromStatx(sx);
}

Stat StatFd(int fd)
{
    struct statx sx
    {
    };
    // With AT_EMPTY_PATH and an empty name, statx looks at the descriptor itself.
    if (fd < 0 || ::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return Stat{};
    return FromStatx(sx);
}

std::string ResolveLinks(const std::string& path)
{
    struct stat st
    {
    };
    // Only a link in the last part of the path is resolved; a path that merely runs through a
    // linked folder comes back as it is.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* real = ::realpath(path.c_str(), nullptr);
    // A dangling link ends here and yields its own path.
    if (!real)
        return path;
    std::string result(real);
    std::free(real);
    return result;
}

// A rename is an entry in the folder, so the folder itself must be synced. "/a" gives "/", "a"
// gives "." and "/x/a" gives "/x".
bool SyncParentFolder(const std::string& path)
{
    std::string folder = ".";
    const size_t slash = path.find_last_of('/');
    if (slash == 0)
        folder = "/";
    else if (slash != std::string::npos)
        folder = path.substr(0, slash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

namespace
{
std::atomic<void (*)(const std::string&)> g_renameHook{nullptr};
} // namespace

void SetRenameHookForTesting(void (*hook)(const std::string& source))
{
    g_renameHook = hook;
}

// sourceFd must be open on source. Its data is synced before the rename, so that a crash cannot
// leave the target name on contents that never reached the disk.
bool DurableRename(int sourceFd, const std::string& source, const std::string& target, bool noReplace)
{
    if (auto hook = g_renameHook.load())
        hook(source);
    // Renaming onto a link would replace the link; this way the link stays and the file behind it
    // is replaced.
    const std::string realTarget = ResolveLinks(target);
    if (::fsync(sourceFd) != 0)
        return false;
    if (!noReplace)
    {
        struct stat tst
        {
        };
        // The new file takes over the permissions of the one it replaces: a 0600 source over a
        // 0644 target ends up 0644.
        if (::stat(realTarget.c_str(), &tst) == 0 && S_ISREG(tst.st_mode))
            ::fchmod(sourceFd, tst.st_mode & 07777);
        if (::rename(source.c_str(), realTarget.c_str()) != 0)
            return false;
    }
    else
    {
        if (::syscall(SYS_renameat2, AT_FDCWD, source.c_str(), AT_FDCWD, realTarget.c_str(),
                      RENAME_NOREPLACE) != 0)
        {
            // These two mean that the file system or the kernel lacks the no-replace rename. Any
            // other error, such as EEXIST, is final.
            if (errno != EINVAL && errno != ENOSYS)
                return false;
            // File systems without renameat2: a hard link fails on an existing target too.
            if (::link(source.c_str(), realTarget.c_str()) != 0)
                return false;
            ::unlink(source.c_str());
        }
    }
    // The rename has already happened, so the outcome of the folder sync changes neither the
    // result nor errno.
    const int saved = errno;
    SyncParentFolder(realTarget);
    errno = saved;
    return true;
}

bool CopyFileDurable(const std::string& source, const std::string& destination)
{
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st
    {
    };
    // Used only when the destination is created, and the umask still applies; an existing file
    // keeps its mode.
    const mode_t mode = (::fstat(in, &st) == 0) ? (st.st_mode & 0777) : 0600;
    int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (out < 0)
    {
        ::close(in);
        return false;
    }
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    for (;;)
    {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        // A failure here leaves a partial destination behind, as the old contents were cut off on
        // opening.
        if (!WriteAll(out, buffer.data(), static_cast<size_t>(n)))
        {
            ok = false;
            break;
        }
    }
    if (ok && ::fsync(out) != 0)
        ok = false;
    // close may overwrite errno, and the caller should see the error of the copy.
    const int saved = errno;
    ::close(out);
    ::close(in);
    errno = saved;
    return ok;
}
} // namespace PosixFiles
