/*
 * Identifies files by their stat data and content hash, and copies or replaces them only while
 * they still match what the caller saw earlier. GetFileIdentityWithHash takes the snapshot, and
 * the two IfUnchanged functions compare a fresh one with it before acting. Database companion
 * files count as a change too, since they can hold data that the main file lacks.
 */
#include "common/FileIdentity.h"

#include "platform/PosixFiles.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>
#include <wx/filename.h>
#include <wx/log.h>

namespace
{
FileIdentity FromStat(const PosixFiles::Stat& st)
{
    FileIdentity id;
    id.kind = st.kind;
    // Anything but a regular file carries its kind alone; the other fields keep their defaults.
    if (st.kind != FileKind::Regular)
        return id;
    id.volumeSerial = st.device;
    id.fileIndex = st.inode;
    id.size = st.size;
    id.lastWriteTime = st.modified;
    id.creationTime = st.created;
    id.changeTime = st.changed;
    return id;
}

bool HashFd(int fd, uint64_t& hash)
{
    std::vector<unsigned char> block(65536);
    uint64_t h = kFnv1aOffsetBasis;
    for (;;)
    {
        ssize_t n = ::read(fd, block.data(), block.size());
        // A read interrupted by a signal is repeated, not treated as an error.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        h = Fnv1a64(block.data(), static_cast<size_t>(n), h);
    }
    // Written only on success, so a failed read leaves the caller's value alone.
    hash = h;
    return true;
}

bool IsHarmlessCompanion(const std::string& path)
{
    const PosixFiles::Stat st = PosixFiles::StatPath(path);
    if (st.kind == FileKind::Missing)
        return true;
    // An empty companion holds no pending data and is accepted like a missing one.
    return st.kind == FileKind::Regular && st.size == 0;
}
} // namespace

bool IsSameFileIdentity(const FileIdentity& a, const FileIdentity& b)
{
    return a.kind == FileKind::Regular && b.kind == FileKind::Regular && a.volumeSerial == b.volumeSerial &&
           a.fileIndex == b.fileIndex;
}

// Ignores the change time and the hash, so a change of metadata alone, such as permissions, does
// not count.
bool IsUnchangedInPlace(const FileIdentity& before, const FileIdentity& now)
{
    return IsSameFileIdentity(before, now) && before.size == now.size &&
           before.lastWriteTime == now.lastWriteTime && before.headerCounter == now.headerCounter;
}

// Passing the previous result as hash continues the calculation, so a file hashed in blocks gives
// the same value as in one piece.
uint64_t Fnv1a64(const void* data, size_t size, uint64_t hash)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
    {
        hash ^= p[i];
        hash *= kFnv1aPrime;
    }
    return hash;
}

wxString FormatHash(uint64_t hash)
{
    return wxString::Format("%016llx", static_cast<unsigned long long>(hash));
}

std::string ToFsPath(const wxString& path)
{
    const wxCharBuffer buf = path.fn_str();
    return buf.data() ? std::string(buf.data()) : std::string();
}

std::string ToFsPath(const std::wstring& path)
{
    return ToFsPath(wxString(path));
}

FileIdentity GetFileIdentity(const wxString& path)
{
    return FromStat(PosixFiles::StatPath(ToFsPath(path)));
}

FileIdentity GetFileIdentityFromHandle(int fd)
{
    return FromStat(PosixFiles::StatFd(fd));
}

bool ComputeFileHash(const wxString& path, uint64_t& hash)
{
    const std::string fs = ToFsPath(path);
    int fd = ::open(fs.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = HashFd(fd, hash);
    ::close(fd);
    return ok;
}

FileIdentity GetFileIdentityWithHash(const wxString& path)
{
    FileIdentity first = GetFileIdentity(path);
    if (first.kind != FileKind::Regular)
        return first;
    uint64_t hash = 0;
    if (!ComputeFileHash(path, hash))
        return FileIdentity{};
    // A second stat detects a change made during hashing. Both sides are still without a hash
    // here, which is why first.hash is set only afterwards.
    if (!(GetFileIdentity(path) == first))
        return FileIdentity{};
    first.hash = hash;
    return first;
}

bool CopyFileIfUnchanged(const wxString& source, const wxString& destination, const FileIdentity& expected)
{
    if (expected.kind != FileKind::Regular)
        return false;
    if (!(GetFileIdentityWithHash(source) == expected) || HasDatabaseSidecarFiles(source))
        return false;
    if (!PosixFiles::CopyFileDurable(ToFsPath(source), ToFsPath(destination)))
        return false;
    // Checks the source again, because it may have changed while being copied. On false the
    // destination has already been written and is not removed here.
    return GetFileIdentityWithHash(source) == expected && !HasDatabaseSidecarFiles(source);
}

bool ReplaceFileIfUnchanged(const wxString& source, const wxString& target,
                            const FileIdentity* expectedTarget, FileIdentity* outIdentity)
{
    const std::string src = ToFsPath(source);
    // Only a regular file is ever moved, never a link in its place.
    int fd = ::open(src.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (PosixFiles::StatFd(fd).kind != FileKind::Regular)
    {
        ::close(fd);
        errno = EINVAL;
        return false;
    }
    // Takes the error number by value, since close may overwrite errno.
    auto fail = [fd](int err)
    {
        ::close(fd);
        errno = err;
        return false;
    };
    uint64_t hash = 0;
    // The content is read only when the caller wants the identity back.
    if (outIdentity && !HashFd(fd, hash))
        return fail(errno ? errno : EIO);

    bool noReplace = false;
    if (expectedTarget)
    {
        if (expectedTarget->kind == FileKind::Other || HasDatabaseSidecarFiles(target) ||
            !(GetFileIdentityWithHash(target) == *expectedTarget))
            return fail(EBUSY);
        // When the target was expected to be missing, the rename is told not to replace one that
        // appeared after the check.
        noReplace = expectedTarget->kind == FileKind::Missing;
    }
    const std::string dst = ToFsPath(target);
    // Listed before the move, so that the temporary file it may replace stays provably ours.
    TemporaryFiles::NoteMovedOver(dst, fd);
    if (!PosixFiles::DurableRename(fd, src, dst, noReplace))
        return fail(errno);
    // Read through the descriptor after the rename, which can alter the change time. The hash from
    // before still applies, as a rename leaves the content alone.
    if (outIdentity)
    {
        *outIdentity = GetFileIdentityFromHandle(fd);
        outIdentity->hash = hash;
    }
    ::close(fd);
    return true;
}

bool HasDatabaseSidecarFiles(const wxString& databasePath)
{
    const std::string base = ToFsPath(databasePath);
    // These are the SQLite write-ahead log and rollback journal, named by appending to the full
    // database name.
    return !IsHarmlessCompanion(base + "-wal") || !IsHarmlessCompanion(base + "-journal");
}

bool IsSameFile(const wxString& a, const wxString& b)
{
    wxFileName fa(a), fb(b);
    fa.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_TILDE);
    fb.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_TILDE);
    // Equal paths are enough, even if nothing exists there. Otherwise device and inode decide,
    // which also recognises hard links.
    if (fa.GetFullPath() == fb.GetFullPath())
        return true;
    const FileIdentity ia = GetFileIdentity(a);
    const FileIdentity ib = GetFileIdentity(b);
    // An index of zero is not accepted as evidence of a match.
    return ia.kind == FileKind::Regular && ib.kind == FileKind::Regular && ia.fileIndex != 0 &&
           ia.volumeSerial == ib.volumeSerial && ia.fileIndex == ib.fileIndex;
}
