#include "store/DatabaseLeftovers.h"

#include "platform/PosixFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/tokenzr.h>

namespace
{
const char* const kRecordHeading = "Quillmark replacement 1";

// Suffixes our operations append to the working path before the random part.
const char* const kTempSuffixes[] = {".tmp", ".compact", ".rollback", ".sync", ".replacing"};

// Six characters as mkstemp makes them.
bool IsRandomPart(const wxString& text, size_t from)
{
    if (text.length() < from + 6)
        return false;
    for (size_t i = from; i < from + 6; ++i)
    {
        const wxUniChar c = text[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// What may follow the random part: nothing, SQLite's companions, or the
// temporary file of a backup into the copy.
bool IsLeftoverTail(const wxString& tail)
{
    if (tail.empty() || tail == "-journal" || tail == "-wal" || tail == "-shm")
        return true;
    if (!tail.StartsWith(".tmp") || !IsRandomPart(tail, 4))
        return false;
    const wxString rest = tail.Mid(10);
    return rest.empty() || rest == "-journal" || rest == "-wal" || rest == "-shm";
}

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
        "%d %llu %llu %llu %lld", id.kind, static_cast<unsigned long long>(id.volumeSerial),
        static_cast<unsigned long long>(id.fileIndex), static_cast<unsigned long long>(id.size),
        static_cast<long long>(id.lastWriteTime));
}

bool ParseIdentity(const wxString& text, FileIdentity& id)
{
    wxStringTokenizer parts(text, " ");
    long kind = 0;
    unsigned long long volume = 0, index = 0, size = 0;
    long long written = 0;
    if (parts.CountTokens() != 5 || !parts.GetNextToken().ToLong(&kind) ||
        !parts.GetNextToken().ToULongLong(&volume) || !parts.GetNextToken().ToULongLong(&index) ||
        !parts.GetNextToken().ToULongLong(&size) || !parts.GetNextToken().ToLongLong(&written))
        return false;
    id = FileIdentity{};
    id.kind = static_cast<int32_t>(kind);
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
    case ReplacementRecord::State::Kept:
        return "kept";
    }
    return "";
}

bool ReadSmallFile(const wxString& path, std::string& content)
{
    const int fd = ::open(ToFsPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    bool ok = true;
    for (;;)
    {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            ok = n == 0;
            break;
        }
        content.append(buffer, static_cast<size_t>(n));
        if (content.size() > 65536)
        {
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

bool RemoveLeftover(const wxString& path, LeftoverCleanup& result)
{
    if (::unlink(ToFsPath(path).c_str()) != 0)
        return false;
    result.removed.push_back(path);
    return true;
}

bool IsValidCopyName(const wxString& databaseName, const wxString& copyName)
{
    return copyName.StartsWith(databaseName + ".rollback") &&
           IsDatabaseLeftoverName(databaseName, copyName) && copyName.find('/') == wxString::npos;
}

// Finishes or rolls back the replacement the record describes; returns the
// name of a copy to keep, or empty.
wxString ResolveRecord(const wxString& databasePath, const ReplacementRecord& record, LeftoverCleanup& result)
{
    const wxString copyPath = FolderOf(databasePath) + record.copyName;
    if (GetFileIdentity(copyPath).kind != 2)
        return wxString(); // nothing left to restore or remove
    const FileIdentity working = GetFileIdentity(databasePath);
    const bool isReplacement = record.replacement.kind == 2 && IsUnchangedFile(working, record.replacement);
    const bool isPrior = IsUnchangedFile(working, record.prior);
    switch (record.state)
    {
    case ReplacementRecord::State::Swapping:
        // The new file is either fully in place or not moved at all.
        if ((isReplacement || isPrior) && RemoveLeftover(copyPath, result))
            return wxString();
        break;
    case ReplacementRecord::State::RollingBack:
        if (isReplacement)
        {
            const FileIdentity present = GetFileIdentityWithHash(databasePath);
            if (present.kind == 2 && ReplaceFileIfUnchanged(copyPath, databasePath, &present))
            {
                result.restored = true;
                wxLogMessage("Moved %s back over %s after an interrupted replacement.", copyPath,
                             databasePath);
                return wxString();
            }
        }
        else if (isPrior && !record.wasChanged && RemoveLeftover(copyPath, result))
        {
            return wxString();
        }
        break;
    case ReplacementRecord::State::Kept:
        result.kept.push_back(copyPath);
        return record.copyName;
    }
    result.kept.push_back(copyPath);
    wxLogWarning(_("The previous database was kept at %s because the working database is not the file that "
                   "an interrupted operation left."),
                 copyPath);
    return record.copyName;
}
} // namespace

wxString ReplacementRecordPath(const wxString& databasePath)
{
    return databasePath + ".replacing";
}

bool WriteReplacementRecord(const wxString& databasePath, const ReplacementRecord& record)
{
    wxString text;
    text << kRecordHeading << "\n"
         << StateName(record.state) << "\n"
         << (record.wasChanged ? "1" : "0") << "\n"
         << FormatIdentity(record.prior) << "\n"
         << FormatIdentity(record.replacement) << "\n"
         << record.copyName << "\n";
    const wxScopedCharBuffer bytes = text.utf8_str();
    const wxString path = ReplacementRecordPath(databasePath);
    ScopedTempFile temp(path);
    if (!temp.IsOk())
        return false;
    const int fd = ::open(ToFsPath(temp.GetPath()).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = PosixFiles::WriteAll(fd, bytes.data(), bytes.length());
    if (::close(fd) != 0 || !written)
        return false;
    return ReplaceFileIfUnchanged(temp.GetPath(), path);
}

std::optional<ReplacementRecord> ReadReplacementRecord(const wxString& databasePath)
{
    std::string content;
    if (!ReadSmallFile(ReplacementRecordPath(databasePath), content))
        return std::nullopt;
    const wxArrayString lines = wxSplit(wxString::FromUTF8(content.data(), content.size()), '\n', '\0');
    if (lines.size() < 6 || lines[0] != kRecordHeading)
        return std::nullopt;
    ReplacementRecord record;
    if (lines[1] == StateName(ReplacementRecord::State::Swapping))
        record.state = ReplacementRecord::State::Swapping;
    else if (lines[1] == StateName(ReplacementRecord::State::RollingBack))
        record.state = ReplacementRecord::State::RollingBack;
    else if (lines[1] == StateName(ReplacementRecord::State::Kept))
        record.state = ReplacementRecord::State::Kept;
    else
        return std::nullopt;
    if (lines[2] != "0" && lines[2] != "1")
        return std::nullopt;
    record.wasChanged = lines[2] == "1";
    if (!ParseIdentity(lines[3], record.prior) || !ParseIdentity(lines[4], record.replacement))
        return std::nullopt;
    record.copyName = lines[5];
    if (!IsValidCopyName(wxFileName(databasePath).GetFullName(), record.copyName))
        return std::nullopt;
    return record;
}

void RemoveReplacementRecord(const wxString& databasePath)
{
    const std::string path = ToFsPath(ReplacementRecordPath(databasePath));
    if (PosixFiles::StatPath(path).kind == 2 && ::unlink(path.c_str()) == 0)
        PosixFiles::SyncParentFolder(path);
}

bool IsDatabaseLeftoverName(const wxString& databaseName, const wxString& fileName)
{
    if (databaseName.empty())
        return false;
    for (const char* suffix : kTempSuffixes)
    {
        const wxString prefix = databaseName + suffix;
        if (fileName.StartsWith(prefix) && IsRandomPart(fileName, prefix.length()) &&
            IsLeftoverTail(fileName.Mid(prefix.length() + 6)))
            return true;
    }
    return false;
}

LeftoverCleanup CleanUpDatabaseLeftovers(const wxString& databasePath)
{
    LeftoverCleanup result;
    const wxString folder = FolderOf(databasePath);
    const wxString databaseName = wxFileName(databasePath).GetFullName();
    if (databaseName.empty() || !wxDirExists(folder))
        return result;

    // Rollback copies are spared when a record exists that cannot be read.
    bool spareCopies = false;
    wxString keptCopy;
    const wxString recordPath = ReplacementRecordPath(databasePath);
    if (GetFileIdentity(recordPath).kind == 2)
    {
        if (const std::optional<ReplacementRecord> record = ReadReplacementRecord(databasePath))
        {
            keptCopy = ResolveRecord(databasePath, *record, result);
            if (keptCopy.empty())
            {
                RemoveReplacementRecord(databasePath);
                result.removed.push_back(recordPath);
            }
            else if (record->state != ReplacementRecord::State::Kept)
            {
                ReplacementRecord kept = *record;
                kept.state = ReplacementRecord::State::Kept;
                WriteReplacementRecord(databasePath, kept);
            }
        }
        else
        {
            spareCopies = true;
            wxLogWarning(_("Could not read %s; the copies of the previous database beside it are kept."),
                         recordPath);
        }
    }

    wxArrayString names;
    {
        wxLogNull quiet;
        wxDir dir(folder);
        if (!dir.IsOpened())
            return result;
        wxString name;
        for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN); more;
             more = dir.GetNext(&name))
            names.Add(name);
    }
    for (const wxString& name : names)
    {
        if (!IsDatabaseLeftoverName(databaseName, name))
            continue;
        const bool isCopy = name.StartsWith(databaseName + ".rollback");
        if ((spareCopies && isCopy) || (!keptCopy.empty() && name.StartsWith(keptCopy)))
            continue;
        RemoveLeftover(folder + name, result);
    }
    if (!result.removed.empty())
        PosixFiles::SyncParentFolder(ToFsPath(databasePath));
    for (const wxString& path : result.removed)
        wxLogMessage("Removed %s, left by an interrupted operation on the database.", path);
    return result;
}
