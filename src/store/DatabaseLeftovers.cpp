/*
 * Writes, reads and resolves the record of a database replacement that may be interrupted.
 * CleanUpDatabaseLeftovers reads the record, and ResolveRecord compares the files on disk with the
 * identities stored in it to decide whether the rollback copy is removed, moved back or kept for
 * the user. The record is removed only after that decision has been carried out, so a cleanup that
 * is itself cut short can run again. A record that can't be parsed, or that names a copy which
 * doesn't match, leaves the files as they are.
 */
#include "store/DatabaseLeftovers.h"

#include "platform/PosixFiles.h"
#include "store/DatabaseLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <vector>
#include <unistd.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/tokenzr.h>

namespace
{
const char* const kRecordHeading = "Quillmark replacement 2";

wxString FolderOf(const wxString& databasePath)
{
    wxFileName name(databasePath);
    return name.GetPathWithSep();
}

// The same file, not written since: volume, index, size and last write.
bool IsUnchangedFile(const FileIdentity& now, const FileIdentity& recorded)
{
    return IsSameFileIdentity(now, recorded) && now.size == recorded.size &&
           now.lastWriteTime == recorded.lastWriteTime;
}

wxString FormatIdentity(const FileIdentity& id)
{
    return wxString::Format(
        "%d %llu %llu %llu %lld", static_cast<int>(id.kind), static_cast<unsigned long long>(id.volumeSerial),
        static_cast<unsigned long long>(id.fileIndex), static_cast<unsigned long long>(id.size),
        static_cast<long long>(id.lastWriteTime));
}

bool ParseIdentity(const wxString& text, FileIdentity& id)
{
    // The conditions run left to right, so the tokens are consumed in the order FormatIdentity
    // writes them: kind, volume, index, size, last write. CountTokens consumes none. On failure id
    // keeps its old value.
    wxStringTokenizer parts(text, " ");
    long kind = 0;
    unsigned long long volume = 0, index = 0, size = 0;
    long long written = 0;
    if (parts.CountTokens() != 5 || !parts.GetNextToken().ToLong(&kind) ||
        !parts.GetNextToken().ToULongLong(&volume) || !parts.GetNextToken().ToULongLong(&index) ||
        !parts.GetNextToken().ToULongLong(&size) || !parts.GetNextToken().ToLongLong(&written))
        return false;
    id = FileIdentity{};
    id.kind = static_cast<FileKind>(static_cast<int32_t>(kind));
    id.volumeSerial = volume;
    id.fileIndex = index;
    id.size = size;
    id.lastWriteTime = written;
    return true;
}

const char* StateName(ReplacementRecord::State state)
{
    switch (state)
    {
    case ReplacementRecord::State::Swapping:
        return "swapping";
    case ReplacementRecord::State::RollingBack:
        return "rolling-back";
    }
    return "";
}

// Reads a small regular file, never through a link.
bool ReadSmallFile(const wxString& path, std::string& content)
{
    // O_NONBLOCK keeps the open from hanging when a FIFO lies at this path, and O_NOFOLLOW makes
    // it fail on a link. The type is then tested on the descriptor, so it is that of the file
    // really opened.
    const int fd = ::open(ToFsPath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buffer[4096];
    while (ok)
    {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is repeated and not taken for an error.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            ok = n == 0;
            break;
        }
        content.append(buffer, static_cast<size_t>(n));
        // 65536 bytes are still accepted, 65537 are not. On failure content may hold part of the
        // file, so callers must go by the return value.
        if (content.size() > 65536)
            ok = false;
    }
    ::close(fd);
    return ok;
}

enum class CopyState
{
    Missing,
    Ours,  // the regular file the record names, as it was made, owned by us
    Other, // a link, a folder, another file or another owner's
};

CopyState ProbeCopy(const wxString& copyPath, const FileIdentity& recorded)
{
    const std::string path = ToFsPath(copyPath);
    struct stat st
    {
    };
    // Only a path that doesn't exist counts as Missing. Another error, such as a denied folder,
    // gives Other, because ResolveRecord treats Missing as finished and the record would then be
    // removed.
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? CopyState::Missing : CopyState::Other;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return CopyState::Other;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return CopyState::Other;
    // Read from the descriptor, so the identity belongs to the opened file even if the path has
    // come to name another one since lstat.
    const FileIdentity now = GetFileIdentityFromHandle(fd);
    ::close(fd);
    return IsUnchangedFile(now, recorded) ? CopyState::Ours : CopyState::Other;
}

bool RemoveCopy(const wxString& copyPath, const FileIdentity& recorded, LeftoverCleanup& result)
{
    // Probes again right before the unlink, as the probe in ResolveRecord is older by then. The
    // path is listed as removed only when the unlink succeeded.
    if (ProbeCopy(copyPath, recorded) != CopyState::Ours || ::unlink(ToFsPath(copyPath).c_str()) != 0)
        return false;
    result.removed.push_back(copyPath);
    return true;
}

// The name comes from the record and is appended to the database's folder, so it may hold no slash
// that would lead elsewhere. It must be the database name, the infix and exactly six more
// characters.
bool IsValidCopyName(const wxString& databaseName, const wxString& copyName)
{
    return copyName.StartsWith(databaseName + TemporaryFiles::kInfix) &&
           copyName.length() == databaseName.length() + wxStrlen(TemporaryFiles::kInfix) + 6 &&
           TemporaryFiles::IsTemporaryName(copyName) && copyName.find('/') == wxString::npos;
}

// Finishes or rolls back the replacement the record describes. False when
// the record names a copy that is not the file this program made.
bool ResolveRecord(const wxString& databasePath, const ReplacementRecord& record, LeftoverCleanup& result)
{
    const wxString copyPath = FolderOf(databasePath) + record.copyName;
    switch (ProbeCopy(copyPath, record.copy))
    {
    case CopyState::Missing:
        return true; // nothing left to restore or remove
    case CopyState::Other:
        return false;
    case CopyState::Ours:
        break;
    }
    const FileIdentity working = GetFileIdentity(databasePath);
    // A recorded replacement that isn't a regular file never counts as being in place.
    const bool isReplacement =
        record.replacement.kind == FileKind::Regular && IsUnchangedFile(working, record.replacement);
    const bool isPrior = IsUnchangedFile(working, record.prior);
    switch (record.state)
    {
    case ReplacementRecord::State::Swapping:
        // The new file is either fully in place or not moved at all.
        if ((isReplacement || isPrior) && RemoveCopy(copyPath, record.copy, result))
            return true;
        break;
    case ReplacementRecord::State::RollingBack:
        if (isReplacement)
        {
            // The record stores no hash, so the identity is taken afresh, with one, as the
            // condition for moving the copy over the working file.
            const FileIdentity present = GetFileIdentityWithHash(databasePath);
            if (present.kind == FileKind::Regular && ReplaceFileIfUnchanged(copyPath, databasePath, &present))
            {
                result.restored = true;
                wxLogMessage("Moved %s back over %s after an interrupted replacement.", copyPath,
                             databasePath);
                return true;
            }
        }
        else if (isPrior && !record.wasChanged && !record.told && RemoveCopy(copyPath, record.copy, result))
        {
            // The old file never left its place, so the copy is spare. With wasChanged or told
            // set, the copy is kept below even though the old file matches.
            return true;
        }
        break;
    }
    // Reached when the working file is neither known file, when the copy has to stay, or when a
    // removal or move failed. The result is still true: the copy is now on the kept list, so the
    // record can go.
    result.kept.push_back(copyPath);
    KeepPreviousDatabase(databasePath, copyPath);
    wxLogWarning(_("The previous database was kept at %s because the working database is not the file that "
                   "an interrupted operation left."),
                 copyPath);
    return true;
}
} // namespace

wxString ReplacementRecordPath(const wxString& databasePath)
{
    return databasePath + ".replacing";
}

bool HasReplacementRecord(const wxString& databasePath)
{
    struct stat st
    {
    };
    // lstat also finds a link whose target is gone, which stat would report as absent.
    return ::lstat(ToFsPath(ReplacementRecordPath(databasePath)).c_str(), &st) == 0;
}

bool WriteReplacementRecord(const wxString& databasePath, const ReplacementRecord& record)
{
    wxString text;
    // ReadReplacementRecord picks these lines by position, so the order must stay the same on both
    // sides: 0 heading, 1 state, 2 wasChanged, 3 prior, 4 replacement, 5 copy name, 6 copy, 7
    // told.
    text << kRecordHeading << "\n"
         << StateName(record.state) << "\n"
         << (record.wasChanged ? "1" : "0") << "\n"
         << FormatIdentity(record.prior) << "\n"
         << FormatIdentity(record.replacement) << "\n"
         << record.copyName << "\n"
         << FormatIdentity(record.copy) << "\n"
         << (record.told ? "1" : "0") << "\n";
    const wxScopedCharBuffer bytes = text.utf8_str();
    const wxString path = ReplacementRecordPath(databasePath);
    ScopedTempFile temp(path);
    if (!temp.IsOk())
        return false;
    const int fd = ::open(ToFsPath(temp.GetPath()).c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = PosixFiles::WriteAll(fd, bytes.data(), bytes.length());
    // close comes first in the condition so that the descriptor is released after a failed write
    // too. An error from close counts as a failed write, and an existing record then stays as it
    // was.
    if (::close(fd) != 0 || !written)
        return false;
    return ReplaceFileIfUnchanged(temp.GetPath(), path);
}

std::optional<ReplacementRecord> ReadReplacementRecord(const wxString& databasePath)
{
    std::string content;
    if (!ReadSmallFile(ReplacementRecordPath(databasePath), content))
        return std::nullopt;
    // The record's eight lines; whatever follows them is only checked to be
    // UTF-8, without converting it.
    if (wxConvUTF8.ToWChar(nullptr, 0, content.data(), content.size()) == wxCONV_FAILED)
        return std::nullopt;
    std::vector<wxString> lines;
    // The last line needs no newline: "a\nb" gives "a" and "b", then from is 4, past the size of
    // 3, and the loop ends.
    for (size_t from = 0; lines.size() < 8 && from <= content.size();)
    {
        size_t end = content.find('\n', from);
        if (end == std::string::npos)
            end = content.size();
        lines.push_back(wxString::FromUTF8(content.data() + from, end - from));
        from = end + 1;
    }
    // Too few lines, as in a truncated record, or a different heading make the whole record
    // unreadable; no partial record is returned.
    if (lines.size() < 8 || lines[0] != kRecordHeading)
        return std::nullopt;
    ReplacementRecord record;
    if (lines[1] == StateName(ReplacementRecord::State::Swapping))
        record.state = ReplacementRecord::State::Swapping;
    else if (lines[1] == StateName(ReplacementRecord::State::RollingBack))
        record.state = ReplacementRecord::State::RollingBack;
    else
        return std::nullopt;
    if (lines[2] != "0" && lines[2] != "1")
        return std::nullopt;
    record.wasChanged = lines[2] == "1";
    // The copy must be recorded as a regular file, while prior and replacement may be of another
    // kind.
    if (!ParseIdentity(lines[3], record.prior) || !ParseIdentity(lines[4], record.replacement) ||
        !ParseIdentity(lines[6], record.copy) || record.copy.kind != FileKind::Regular)
        return std::nullopt;
    if (lines[7] != "0" && lines[7] != "1")
        return std::nullopt;
    record.told = lines[7] == "1";
    record.copyName = lines[5];
    if (!IsValidCopyName(wxFileName(databasePath).GetFullName(), record.copyName))
        return std::nullopt;
    return record;
}

void RemoveReplacementRecord(const wxString& databasePath)
{
    const std::string path = ToFsPath(ReplacementRecordPath(databasePath));
    struct stat st
    {
    };
    // Only a regular file is unlinked; a folder or link at this path stays. The folder is synced
    // because the removal is a change to the folder, not to the file.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0)
        PosixFiles::SyncParentFolder(path);
}

void KeepPreviousDatabase(const wxString& databasePath, const wxString& copyPath)
{
    TemporaryFiles::KeptCopy copy;
    copy.path = copyPath;
    copy.databasePath = databasePath;
    TemporaryFiles::AddKeptCopy(copy);
}

LeftoverCleanup CleanUpDatabaseLeftovers(const DatabaseLock& lock)
{
    LeftoverCleanup result;
    const wxString& databasePath = lock.GetDatabasePath();
    const wxString recordPath = ReplacementRecordPath(databasePath);
    // A path that ends in a slash has no file name, so there is no database to clean up for.
    if (wxFileName(databasePath).GetFullName().empty() || !HasReplacementRecord(databasePath))
        return result;
    const std::optional<ReplacementRecord> record = ReadReplacementRecord(databasePath);
    if (record && ResolveRecord(databasePath, *record, result))
    {
        // Comes after the copy has been dealt with. If the program stops between the two steps,
        // the next start finds the copy Missing and merely drops the record.
        RemoveReplacementRecord(databasePath);
        result.removed.push_back(recordPath);
        PosixFiles::SyncParentFolder(ToFsPath(databasePath));
    }
    else
    {
        // Nothing it may name is touched; the user decides.
        result.unreadableRecord = recordPath;
        wxLogWarning(_("Could not read %s; the copies of the previous database beside it are kept."),
                     recordPath);
    }
    for (const wxString& path : result.removed)
        wxLogMessage("Removed %s, left by an interrupted operation on the database.", path);
    return result;
}
