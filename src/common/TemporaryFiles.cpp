/*
 * Makes temporary files beside the files they belong to, journals them on disk and cleans up after
 * processes that ended early. A ScopedTempFile writes a locked ".entry" file, then creates the
 * temporary and appends its identity; its open descriptor holds the lock until the file is removed
 * or disarmed. RemoveAbandoned takes up the entries it can lock and checks the file at each listed
 * path before deleting it. Kept copies use the same folder and field format in ".kept" files,
 * which stay unlocked between uses. The folder, live entries and hook are shared under StateLock.
 */
#include "common/TemporaryFiles.h"

#include "common/FileIdentity.h"
#include "platform/PosixFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/log.h>

namespace TemporaryFiles
{
namespace
{
const char kEntryHeading[] = "Quillmark temporary 1";
const char kKeptHeading[] = "Quillmark kept copy 1";
const char* const kCompanions[] = {"-journal", "-wal", "-shm"};

// Guards the values behind JournalFolder, LiveEntries and CreatedHook. It is not recursive, so
// nothing called while it is held may take it again.
std::mutex& StateLock()
{
    static std::mutex lock;
    return lock;
}
std::string& JournalFolder()
{
    static std::string folder;
    return folder;
}
// The live temporaries of this process and their journal entries.
std::map<std::string, int>& LiveEntries()
{
    // Maps a temporary's file system path to the descriptor of its entry. The ScopedTempFile owns
    // the descriptor and the map only borrows it, so the key must go before the descriptor is
    // closed.
    static std::map<std::string, int> entries;
    return entries;
}
std::function<void(const wxString&)>& CreatedHook()
{
    static std::function<void(const wxString&)> hook;
    return hook;
}

// Maps each random byte to a letter or digit by its remainder, so a byte of 63 gives index 1, 'b'.
// At most 32 characters come back, whatever the count. The result need not be unique: the callers
// create their files exclusively and try another name on a clash.
std::string RandomCharacters(size_t count)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[32] = {};
    size_t got = 0;
    while (got < count && got < sizeof bytes)
    {
        const ssize_t n = ::getrandom(bytes + got, std::min(count, sizeof bytes) - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    std::string text;
    for (size_t i = 0; i < count && i < sizeof bytes; ++i)
        text += alphabet[bytes[i] % 62];
    return text;
}

bool IsRandomCharacter(wxUniChar c)
{
    // Must accept the same characters as the alphabet in RandomCharacters; otherwise
    // IsTemporaryName would reject names made here and RemoveAbandoned would leave their files
    // behind.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string FolderFs()
{
    // The copy is made under the lock, so callers can use the folder afterwards without holding
    // it.
    std::lock_guard<std::mutex> guard(StateLock());
    return JournalFolder();
}

bool EnsureFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) == 0)
        return true;
    struct stat st
    {
    };
    // errno is tested first because lstat may overwrite it. A symbolic link to a folder is
    // refused, since lstat reports the link itself.
    return errno == EEXIST && ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWith(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// The NUL-separated fields of an entry file.
std::vector<std::string> ReadFields(int fd)
{
    std::string content;
    char buffer[4096];
    for (;;)
    {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        content.append(buffer, static_cast<size_t>(n));
        // An oversized entry yields no fields, so the callers' checks on the field count fail and
        // no file is touched on its account.
        if (content.size() > 65536)
            return {};
    }
    std::vector<std::string> fields;
    size_t from = 0;
    // Only fields closed by a NUL count. Text after the last NUL, as left by a write cut short, is
    // dropped: "a", NUL, "b", NUL, "c" gives just "a" and "b", so half an identity is never
    // compared.
    for (size_t at = content.find('\0'); at != std::string::npos; at = content.find('\0', from))
    {
        fields.push_back(content.substr(from, at - from));
        from = at + 1;
    }
    return fields;
}

// Device, inode and birth time: an inode number freed and given to a new
// file is told apart by its birth time where the file system keeps one.
struct Identity
{
    unsigned long long device = 0, inode = 0, born = 0, bornNs = 0;
    bool hasBirth = false;
    bool operator==(const Identity& o) const
    {
        // Birth times decide only when both sides have one; otherwise device and inode alone must
        // match.
        return device == o.device && inode == o.inode &&
               (!hasBirth || !o.hasBirth || (born == o.born && bornNs == o.bornNs));
    }
};

bool ReadIdentity(int dirFd, const char* path, int flags, Identity& id)
{
    struct statx sx
    {
    };
    if (::statx(dirFd, path, flags | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return false;
    // Packs both device numbers into one value: major 8, minor 1 becomes 8 * 2^32 + 1 =
    // 34359738369. The returned mask, not the request, tells whether the file system supplied a
    // birth time.
    id.device = (static_cast<unsigned long long>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    id.inode = sx.stx_ino;
    id.hasBirth = (sx.stx_mask & STATX_BTIME) != 0;
    id.born = id.hasBirth ? static_cast<unsigned long long>(sx.stx_btime.tv_sec) : 0;
    id.bornNs = id.hasBirth ? sx.stx_btime.tv_nsec : 0;
    return true;
}

bool IdentityOfFd(int fd, Identity& id)
{
    // With AT_EMPTY_PATH the empty path means the open file itself, so this works for a file that
    // has no name yet.
    return ReadIdentity(fd, "", AT_EMPTY_PATH, id);
}

bool IdentityOfPath(const std::string& path, Identity& id)
{
    return ReadIdentity(AT_FDCWD, path.c_str(), 0, id);
}

bool ParseIdentity(const std::string& text, Identity& id)
{
    Identity parsed;
    char extra = 0;
    const int n = std::sscanf(text.c_str(), "%llu %llu %llu %llu%c", &parsed.device, &parsed.inode,
                              &parsed.born, &parsed.bornNs, &extra);
    // Two numbers are an identity without birth time, four one with it. Three, or four with a
    // character after them, are rejected, and id is left unchanged.
    if (n != 2 && n != 4)
        return false;
    parsed.hasBirth = n == 4;
    id = parsed;
    return true;
}

// Writes the form ParseIdentity reads back: the number of values, two or four, carries hasBirth.
std::string FormatIdentity(const Identity& id)
{
    char text[96];
    if (id.hasBirth)
        std::snprintf(text, sizeof text, "%llu %llu %llu %llu", id.device, id.inode, id.born, id.bornNs);
    else
        std::snprintf(text, sizeof text, "%llu %llu", id.device, id.inode);
    return text;
}

// A regular file of this user at path (no link followed).
bool IsOwnRegularFile(const std::string& path, struct stat& st)
{
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

bool RemoveOwnFile(const std::string& path, std::vector<wxString>* removed)
{
    struct stat st
    {
    };
    // The ownership test follows no link, so a symbolic link, folder or another user's file at the
    // path stays. A missing file also gives false.
    if (!IsOwnRegularFile(path, st) || ::unlink(path.c_str()) != 0)
        return false;
    if (removed)
        removed->push_back(wxString(path.c_str(), wxConvFile));
    return true;
}

// Opens the journal file at path locked for this process alone; -1 when it
// is another process's live entry or no longer linked under that name.
int OpenUnowned(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat held
    {
    }, named{};
    // flock belongs to the open file, not the process, so an entry held by a live ScopedTempFile
    // of this same process is refused too. The name is compared after locking because the owner
    // may have unlinked or renamed the file between the open and the lock; the descriptor would
    // then refer to a file no longer at this path.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) ||
        held.st_nlink == 0 || ::lstat(path.c_str(), &named) != 0 || named.st_ino != held.st_ino ||
        named.st_dev != held.st_dev)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Collects the names before anything is done with them, because the callers unlink entries as they
// go and should not change the folder while readdir walks it. A folder that cannot be opened
// counts as empty.
std::vector<std::string> JournalNames(const std::string& folder, const char* suffix)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (EndsWith(name, suffix))
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Writes a new entry file under a ".new" name, locks it and renames it to
// its final name; returns the locked descriptor, or -1.
int WriteEntry(const std::string& folder, const std::string& content, const char* suffix, std::string& path)
{
    if (folder.empty() || !EnsureFolder(folder))
        return -1;
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const std::string base = folder + "/" + RandomCharacters(12);
        const std::string fresh = base + ".new";
        const int fd = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return -1;
        // The lock and the whole content come before the rename, so an entry never appears under
        // its final name unlocked or half written. Were it renamed first, another instance could
        // lock it and clean up a temporary that is in use.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            !PosixFiles::WriteAll(fd, content.data(), content.size()) ||
            ::rename(fresh.c_str(), (base + suffix).c_str()) != 0)
        {
            ::unlink(fresh.c_str());
            ::close(fd);
            return -1;
        }
        path = base + suffix;
        return fd;
    }
    return -1;
}

std::string Field(const std::string& text)
{
    // The NUL is added as a counted string; appending the literal "\0" would add nothing, as it
    // reads as an empty C string.
    return text + std::string(1, '\0');
}
} // namespace

bool IsTemporaryName(const wxString& fileName)
{
    wxString rest = fileName;
    // At most one companion suffix is stripped, so a name carrying two of them does not pass.
    for (const char* companion : kCompanions)
        if (rest.EndsWith(companion))
        {
            rest.RemoveLast(std::strlen(companion));
            break;
        }
    const wxString infix(kInfix);
    // Seven is the six random characters plus at least one for the owner's name. For
    // "a.quillmark-tmp-Ab3xYz" the length is 22, the infix takes 15, and the infix must start at
    // 22 - 6 - 15 = 1.
    if (rest.length() < infix.length() + 7)
        return false;
    const size_t at = rest.length() - 6 - infix.length();
    if (rest.compare(at, infix.length(), infix) != 0)
        return false;
    for (size_t i = rest.length() - 6; i < rest.length(); ++i)
        if (!IsRandomCharacter(rest[i]))
            return false;
    return true;
}

void SetJournalFolder(const wxString& folder)
{
    std::string fs = ToFsPath(folder);
    // Entry paths are built as folder, "/" and name, so trailing slashes go: "/data/q//" becomes
    // "/data/q". A lone "/" stays, as an empty string would turn the journal off.
    while (fs.size() > 1 && fs.back() == '/')
        fs.pop_back();
    std::lock_guard<std::mutex> guard(StateLock());
    JournalFolder() = fs;
}

wxString GetJournalFolder()
{
    return wxString(FolderFs().c_str(), wxConvFile);
}

std::vector<wxString> RemoveAbandoned()
{
    std::vector<wxString> removed;
    const std::string folder = FolderFs();
    if (folder.empty())
        return removed;
    // An entry still under its ".new" name lists no file yet.
    for (const std::string& name : JournalNames(folder, ".new"))
    {
        const std::string path = folder + "/" + name;
        // A ".new" file that is locked is still being written by a running process and is skipped.
        const int fd = OpenUnowned(path);
        if (fd < 0)
            continue;
        ::unlink(path.c_str());
        ::close(fd);
    }
    for (const std::string& name : JournalNames(folder, ".entry"))
    {
        const std::string entryPath = folder + "/" + name;
        const int fd = OpenUnowned(entryPath);
        if (fd < 0)
            continue;
        const std::vector<std::string> fields = ReadFields(fd);
        // The name test keeps a damaged or foreign entry from leading to the removal of an
        // ordinary file: a path without the temporary mark is not touched.
        if (fields.size() >= 2 && fields[0] == kEntryHeading &&
            IsTemporaryName(wxString(BaseName(fields[1]).c_str(), wxConvFile)))
        {
            const std::string& path = fields[1];
            // Every file moved over it since is listed after the first.
            std::vector<Identity> listed;
            for (size_t i = 2; i < fields.size(); ++i)
            {
                Identity id;
                if (ParseIdentity(fields[i], id))
                    listed.push_back(id);
            }
            const bool hasIdentity = !listed.empty();
            Identity present;
            struct stat st
            {
            };
            // Only ENOENT proves that the file is gone. After another error, such as a folder that
            // may not be searched, gone stays false and the companions are left.
            bool gone = ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
            // Only the file created there: the same inode born at the same
            // moment, or, when the process ended before it could note it, a
            // still empty file.
            if (!gone && IsOwnRegularFile(path, st) && IdentityOfPath(path, present) &&
                (hasIdentity ? std::find(listed.begin(), listed.end(), present) != listed.end()
                             : st.st_size == 0))
                gone = RemoveOwnFile(path, &removed);
            // Companions go only once the main file is gone, since otherwise they may belong to a
            // file that took its place. If this run is killed in between, the entry still exists,
            // and the next run finds the main file missing and removes the rest.
            if (gone)
                for (const char* companion : kCompanions)
                    RemoveOwnFile(path + companion, &removed);
            if (!removed.empty())
                PosixFiles::SyncParentFolder(path);
        }
        ::unlink(entryPath.c_str());
        ::close(fd);
    }
    for (const wxString& path : removed)
        wxLogMessage("Removed %s, left by an interrupted operation.", path);
    return removed;
}

// Records the copy's identity as it is now, so the file must already be in its final place; a file
// later renamed over it no longer matches. Returns false, with nothing listed, when the path is
// not a regular file of this user or the journal is off.
bool AddKeptCopy(const KeptCopy& copy)
{
    const std::string path = ToFsPath(copy.path);
    struct stat st
    {
    };
    Identity id;
    if (path.empty() || !IsOwnRegularFile(path, st) || !IdentityOfPath(path, id))
        return false;
    const std::string content =
        Field(kKeptHeading) + Field(path) + Field(ToFsPath(copy.databasePath)) + Field(FormatIdentity(id));
    std::string entryPath;
    const int fd = WriteEntry(FolderFs(), content, ".kept", entryPath);
    if (fd < 0)
        return false;
    ::close(fd);
    PosixFiles::SyncParentFolder(entryPath);
    return true;
}

namespace
{
// Calls visit for every readable entry of a kept copy; visit returns whether
// the entry is to be removed.
void VisitKeptCopies(const std::function<bool(const KeptCopy&, bool present)>& visit)
{
    // The entry stays locked while visit runs, so two instances cannot act on it together; one
    // held elsewhere is skipped this time. An entry that cannot be parsed is neither visited nor
    // removed.
    const std::string folder = FolderFs();
    if (folder.empty())
        return;
    for (const std::string& name : JournalNames(folder, ".kept"))
    {
        const std::string entryPath = folder + "/" + name;
        const int fd = OpenUnowned(entryPath);
        if (fd < 0)
            continue;
        const std::vector<std::string> fields = ReadFields(fd);
        KeptCopy copy;
        Identity listed, now;
        if (fields.size() >= 4 && fields[0] == kKeptHeading && ParseIdentity(fields[3], listed))
        {
            copy.path = wxString(fields[1].c_str(), wxConvFile);
            copy.databasePath = wxString(fields[2].c_str(), wxConvFile);
            copy.identity = fields[3];
            struct stat st
            {
            };
            // A different file now at the listed path counts as absent, just like a missing one.
            const bool present =
                IsOwnRegularFile(fields[1], st) && IdentityOfPath(fields[1], now) && now == listed;
            if (visit(copy, present))
                ::unlink(entryPath.c_str());
        }
        ::close(fd);
    }
}
} // namespace

std::vector<KeptCopy> ListKeptCopies()
{
    std::vector<KeptCopy> copies;
    VisitKeptCopies(
        [&copies](const KeptCopy& copy, bool present)
        {
            if (present)
                copies.push_back(copy);
            return !present;
        });
    return copies;
}

bool ForgetKeptCopy(const KeptCopy& wanted, bool removeFile)
{
    bool done = false;
    VisitKeptCopies(
        [&](const KeptCopy& copy, bool present)
        {
            // A copy is matched by path and by the identity text exactly as listed, so wanted
            // should come from ListKeptCopies. Other entries are dropped here too when their file
            // is gone.
            if (copy.path != wanted.path || copy.identity != wanted.identity)
                return !present;
            if (present && removeFile)
            {
                const std::string path = ToFsPath(copy.path);
                struct stat st
                {
                };
                Identity listed, now;
                // The identity is read again right before the unlink, because the file may have
                // been replaced since the visit began. On failure the entry stays and done remains
                // false, so the copy is offered again.
                if (IsOwnRegularFile(path, st) && ParseIdentity(copy.identity, listed) &&
                    IdentityOfPath(path, now) && now == listed && ::unlink(path.c_str()) == 0)
                    PosixFiles::SyncParentFolder(path);
                else
                    return false;
            }
            // Also reached when the file was already gone: the entry is dropped and the call
            // succeeds.
            done = true;
            return true;
        });
    return done;
}

void NoteMovedOver(const std::string& path, int fd)
{
    Identity id;
    if (!IdentityOfFd(fd, id))
        return;
    const std::string listed = Field(FormatIdentity(id));
    // The lock is held through the write so that DropEntry cannot close the descriptor meanwhile.
    // The identity lands after the earlier fields, since the descriptor's offset stands at the end
    // of the entry. A path that is not a live, journaled temporary is ignored.
    std::lock_guard<std::mutex> guard(StateLock());
    const auto entry = LiveEntries().find(path);
    if (entry != LiveEntries().end())
        PosixFiles::WriteAll(entry->second, listed.data(), listed.size());
}

void SetCreatedHookForTesting(std::function<void(const wxString&)> hook)
{
    std::lock_guard<std::mutex> guard(StateLock());
    CreatedHook() = std::move(hook);
}
} // namespace TemporaryFiles

// A descriptor of -1 selects the branch that creates a new empty file.
ScopedTempFile::ScopedTempFile(const wxString& belongsTo) : ScopedTempFile(belongsTo, -1) {}

ScopedTempFile::ScopedTempFile(const wxString& belongsTo, int unnamedFd)
{
    using namespace TemporaryFiles;
    const std::string target = ToFsPath(belongsTo);
    // A path that is empty or ends in a slash names no file to sit beside; the object then stays
    // without a path and IsOk gives false.
    if (target.empty() || target.back() == '/')
        return;
    const std::string folder = FolderFs();
    for (int attempt = 0; attempt < 32; ++attempt)
    {
        const std::string candidate = target + kInfix + RandomCharacters(6);
        // Listed before it exists, so that a kill at any moment leaves
        // nothing the journal does not name.
        std::string listed = Field(kEntryHeading) + Field(candidate);
        Identity unnamed;
        // An unnamed file already has an inode, so its identity can go into the entry before it
        // gets a name. This matters because it may hold data, and RemoveAbandoned removes a file
        // without a listed identity only while it is empty.
        const bool known = unnamedFd >= 0 && IdentityOfFd(unnamedFd, unnamed);
        if (known)
            listed += Field(FormatIdentity(unnamed));
        // Without a journal folder, or when the entry cannot be written, this is -1 and the
        // temporary is still made, only unlisted.
        m_entryFd = WriteEntry(folder, listed, ".entry", m_entryPath);
        int fd = -1;
        // Both ways fail with EEXIST if the name is taken, so an existing file is never
        // overwritten. The link is made through /proc/self/fd, and AT_SYMLINK_FOLLOW makes linkat
        // name the open file rather than the proc link.
        if (unnamedFd < 0)
            fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        else if (::linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(unnamedFd)).c_str(), AT_FDCWD,
                          candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
            fd = ::dup(unnamedFd);
        if (fd < 0)
        {
            // Saved before DropEntry, whose unlink and close may change errno. Only a name clash
            // is worth another attempt.
            const int error = errno;
            DropEntry();
            if (error == EEXIST)
                continue;
            return;
        }
        Identity made;
        // The identity of a newly created file is known only now. Until it is written, the file is
        // still empty, which is the case RemoveAbandoned allows for.
        if (m_entryFd >= 0 && !known && IdentityOfFd(fd, made))
        {
            const std::string identity = Field(FormatIdentity(made));
            PosixFiles::WriteAll(m_entryFd, identity.data(), identity.size());
        }
        ::close(fd);
        m_path = wxString(candidate.c_str(), wxConvFile);
        if (m_entryFd >= 0)
        {
            std::lock_guard<std::mutex> guard(StateLock());
            LiveEntries()[candidate] = m_entryFd;
        }
        // The hook is copied and then called without the lock, so it may itself create temporaries
        // or use other functions here that take StateLock.
        std::function<void(const wxString&)> hook;
        {
            std::lock_guard<std::mutex> guard(StateLock());
            hook = CreatedHook();
        }
        if (hook)
            hook(m_path);
        return;
    }
}

ScopedTempFile::~ScopedTempFile()
{
    Remove();
}

void ScopedTempFile::Remove()
{
    // The files go before the entry, so a kill in between leaves them listed for the next cleanup.
    // Clearing m_armed makes a later call, including the destructor's, leave the path alone.
    if (m_armed && !m_path.empty())
    {
        const std::string fs = ToFsPath(m_path);
        // With the companions SQLite leaves when the copy was used as a database.
        TemporaryFiles::RemoveOwnFile(fs, nullptr);
        for (const char* companion : TemporaryFiles::kCompanions)
            TemporaryFiles::RemoveOwnFile(fs + companion, nullptr);
    }
    m_armed = false;
    DropEntry();
}

void ScopedTempFile::Disarm()
{
    m_armed = false;
    DropEntry();
}

void ScopedTempFile::DropEntry()
{
    // Makes repeated calls harmless, and covers temporaries that were never journaled.
    if (m_entryFd < 0)
        return;
    {
        // The key is erased first, so NoteMovedOver cannot write to a descriptor that is closed or
        // reused. The entry is then unlinked while still locked; closing first would let another
        // instance take it for abandoned.
        std::lock_guard<std::mutex> guard(TemporaryFiles::StateLock());
        TemporaryFiles::LiveEntries().erase(ToFsPath(m_path));
    }
    ::unlink(m_entryPath.c_str());
    ::close(m_entryFd);
    m_entryFd = -1;
    m_entryPath.clear();
}
