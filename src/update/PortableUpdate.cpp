/*
 * Drives one update from command line arguments to restarted program, in an order chosen so that
 * failures come early. ApplyPortableUpdate attaches to the source process, checks the package and
 * lets Prepare fill a Transaction with staged files while the old program still runs. Only after
 * that process has ended does Apply rename files, recording each step in the items so that it can
 * undo them in reverse. Paths taken from the archive pass through GetPortableTarget before use.
 * The Transaction carries the folder, lock, journal and rollback flags between the steps, and its
 * flags decide at the end whether the old program is restarted and whether the backups are
 * deleted.
 */
#include "update/PortableUpdate.h"

#include "common/FileIdentity.h"
#include "platform/PosixFiles.h"
#include "update/AppUpdateMetadata.h"
#include "update/PackageVerifier.h"
#include "update/PortableUpdateJournal.h"
#include "update/UpdateSettings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <fcntl.h>
#include <ftw.h>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

namespace AppUpdate
{
const char kPortableUpdateSwitch[] = "--portable-update";

namespace
{
using Error = std::runtime_error;

// Decodes a file system path with the file name converter, so that paths can be joined with the
// wide texts used for logging and for GetPortableTarget.
std::wstring Wide(const std::string& fsPath)
{
    return wxString(fsPath.c_str(), *wxConvFileName).ToStdWstring();
}

// Folds case one character at a time, for comparisons only; names that reach the disk keep their
// own case.
std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

// Removes trailing slashes so that a slash and a name can be appended and paths compared as text.
// A lone "/" stays, because the loop stops at one character.
std::string TrimSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string ErrnoText(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

// Reads errno at the time of the call, so it must directly follow the failed system call. Where
// cleanup or another call comes between, save the number and use the other overload.
std::string ErrnoText(const std::string& what)
{
    return ErrnoText(what, errno);
}

// Appends to a file named after the archive with ".log" added. DeleteArchive leaves that file in
// place, so the path shown in the failure message still leads somewhere after cleanup.
class PortableLog
{
public:
    explicit PortableLog(const std::wstring& archive) : m_path(ToFsPath(archive) + ".log") {}
    const std::string& Path() const { return m_path; }

    void operator()(const std::wstring& text) const
    {
        const std::string line = "[Updater] portable: " + EncodeUtf8(text);
        wxLogTrace("updater", "%s", wxString::FromUTF8(line));
        timeval tv{};
        ::gettimeofday(&tv, nullptr);
        tm local{};
        ::localtime_r(&tv.tv_sec, &local);
        char stamp[64];
        const size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
        // Minutes east of UTC. An offset of 19800 seconds gives 330, printed as +05:30; -12600
        // gives -210, printed as -03:30, with the sign taken separately so that both parts stay
        // positive.
        const long offset = local.tm_gmtoff / 60;
        // The fraction has seven digits: six for the microseconds and a fixed zero. 42
        // microseconds become ".0000420".
        std::snprintf(stamp + n, sizeof stamp - n, ".%06ld0%c%02ld:%02ld", static_cast<long>(tv.tv_usec),
                      offset < 0 ? '-' : '+', std::labs(offset) / 60, std::labs(offset) % 60);
        const std::string record = std::string(stamp) + " " + line + "\r\n";
        // The file is opened anew for each line, so no descriptor is held between steps.
        // O_NOFOLLOW refuses a link in place of the log, and 0600 keeps it readable by its owner
        // only.
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return; // the log is best effort
        // The whole record goes out in one call on an O_APPEND descriptor, so it lands at the
        // current end of the file.
        [[maybe_unused]] const ssize_t written = ::write(fd, record.data(), record.size());
        ::close(fd);
    }

private:
    std::string m_path;
};

// One entry of the archive's central directory, with its name as stored.
struct CatalogEntry
{
    std::wstring name; // backslashes turned into slashes, trailing slash removed
    uint64_t size = 0;
    bool isDir = false;
    bool isSpecial = false; // a link or another non-regular file
};

// Reads a little-endian number of up to four bytes, highest byte first, so that each shift makes
// room for the next. The bytes 50 4B 05 06 give 0x06054b50.
uint32_t Le(const unsigned char* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Fills the whole buffer or fails. pread may return less than asked, so the loop goes on from what
// is done; end of file before size bytes counts as failure. A size of 0 succeeds without reading.
bool ReadAt(int fd, uint64_t offset, void* buffer, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        const ssize_t n =
            ::pread(fd, static_cast<char*>(buffer) + done, size - done, static_cast<off_t>(offset + done));
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The central directory read directly, so that every name is judged as the
// archive stores it (the stream reader tidies names before we could see them).
std::vector<CatalogEntry> ReadCatalog(const std::string& archive)
{
    const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        throw Error("Cannot open the update archive.");
    // Closes the descriptor on every way out, including the many throws below.
    std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) { ::close(*f), delete f; });
    struct stat st
    {
    };
    // 22 bytes is the end record without a comment, the smallest possible ZIP file. The check also
    // keeps the subtraction in the scan below from wrapping.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 22)
        throw Error("Archive is not a ZIP file.");
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    // The end record may be followed by a comment of up to 65535 bytes, so it must start within
    // this distance of the end.
    const size_t tailSize = static_cast<size_t>(std::min<uint64_t>(fileSize, 22 + 65535));
    std::vector<unsigned char> tail(tailSize);
    if (!ReadAt(fd, fileSize - tailSize, tail.data(), tailSize))
        throw Error("Archive is not a ZIP file.");
    size_t eocd = std::string::npos;
    // Starts at the last place where a 22-byte record fits and goes down to 0. With a tail of 100
    // bytes, i begins at 79 and the decrement in the condition makes 78 the first index tested.
    // The match nearest the end wins.
    for (size_t i = tailSize - 22 + 1; i-- > 0;)
        if (Le(&tail[i], 4) == 0x06054b50)
        {
            eocd = i;
            break;
        }
    if (eocd == std::string::npos)
        throw Error("Archive is not a ZIP file.");
    const uint32_t count = Le(&tail[eocd + 10], 2);
    const uint32_t dirSize = Le(&tail[eocd + 12], 4);
    const uint32_t dirOffset = Le(&tail[eocd + 16], 4);
    if (count > kMaxArchiveEntries)
        throw Error("Too many archive entries.");
    // An offset of 0xFFFFFFFF marks a ZIP64 archive, which is not supported. The sum is made in 64
    // bits because 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and pass. The check also bounds
    // the allocation below by the file's size.
    if (count == 0xFFFF || dirOffset == 0xFFFFFFFF || uint64_t(dirOffset) + dirSize > fileSize)
        throw Error("Archive is not a ZIP file.");
    std::vector<unsigned char> dir(dirSize);
    if (!ReadAt(fd, dirOffset, dir.data(), dirSize))
        throw Error("Archive is not a ZIP file.");
    std::vector<CatalogEntry> entries;
    size_t p = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        // 46 bytes is the fixed part of a directory record; the name, extra field and comment
        // follow it and are checked once their lengths are known.
        if (p + 46 > dir.size() || Le(&dir[p], 4) != 0x02014b50)
            throw Error("Archive is not a ZIP file.");
        const unsigned madeBy = Le(&dir[p + 4], 2) >> 8;
        const uint32_t size = Le(&dir[p + 24], 4);
        const size_t nameLen = Le(&dir[p + 28], 2), extraLen = Le(&dir[p + 30], 2),
                     commentLen = Le(&dir[p + 32], 2);
        const uint32_t external = Le(&dir[p + 38], 4);
        if (p + 46 + nameLen + extraLen + commentLen > dir.size())
            throw Error("Archive is not a ZIP file.");
        CatalogEntry entry;
        if (!DecodeUtf8(std::string(reinterpret_cast<const char*>(&dir[p + 46]), nameLen), entry.name))
            throw Error("Invalid archive path.");
        // Turning backslashes into slashes first lets one separator serve the folder test here and
        // the package root and allow list tests in Prepare.
        std::replace(entry.name.begin(), entry.name.end(), L'\\', L'/');
        entry.isDir = !entry.name.empty() && entry.name.back() == L'/';
        // GetPortableTarget rejects empty parts, so "lib/" would fail as a name with an empty last
        // part if the slash stayed.
        if (entry.isDir)
            entry.name.pop_back();
        // For entries made on Unix (host 3) the upper 16 bits hold the file mode. A regular file
        // is 0100000 and a folder 0040000; a symbolic link, 0120000, therefore becomes special. A
        // type of 0 says nothing and leaves the decision to the trailing slash.
        const unsigned type = (external >> 16) & 0170000;
        if (madeBy == 3 && type != 0)
        {
            entry.isSpecial = type != 0100000 && type != 0040000;
            entry.isDir = entry.isDir || type == 0040000;
        }
        // 0xFFFFFFFF means the real size is stored elsewhere. The largest value makes such an
        // entry fail the size limit in Prepare instead of passing as just under 4 GB.
        entry.size = size == 0xFFFFFFFF ? UINT64_MAX : size;
        entries.push_back(std::move(entry));
        p += 46 + nameLen + extraLen + commentLen;
    }
    return entries;
}

void RequireExecutable(const std::string& path, const std::string& architecture)
{
    const std::string problem = CheckElfFile(path, architecture);
    if (!problem.empty())
        throw Error(problem);
}

// Decides what an update may write besides the program. The pattern must match the whole relative
// path: "languages/de/messages.mo" and "lib/libfoo.so.1.2" pass, "languages/de/old/messages.mo"
// does not, since [^/]+ covers one folder only. Prepare and IsReplaceablePortableFile share it, so
// they can't disagree.
const std::wregex& AllowList()
{
    static const std::wregex allowed(
        L"^(resource\\.bin|sqlite3\\.dll|license\\.txt|credits\\.txt|picojson-license\\.txt|md4c-license\\."
        L"md|"
        L"languages/[^/]+/(?:messages|lib)\\.(?:po|mo)|languages/messages\\.pot|sounds/[^/]+\\.wav|"
        L"lib/lib[a-z0-9_+.-]+\\.so(?:\\.[0-9]+)*|licences/[a-z0-9_+.-]+\\.txt)$",
        std::regex::icase);
    return allowed;
}

// Expects the last path component, not a path. Case is ignored, and any name ending in "-portable"
// counts as the program.
bool IsProgramEntryName(const std::wstring& fileName)
{
    const std::wstring lower = Lower(fileName);
    return lower == L"quillmark" || lower.ends_with(L"-portable");
}

// Callback for nftw. Folders arrive as FTW_DP after their contents, so rmdir finds them empty. A
// nonzero result stops the walk and makes RemoveTree fail.
int RemoveOne(const char* path, const struct stat*, int type, FTW*)
{
    return type == FTW_DP ? ::rmdir(path) : ::unlink(path);
}

// A path that doesn't exist counts as removed. FTW_DEPTH visits contents before their folder, and
// FTW_PHYS keeps the walk from following links, so a link is deleted and its target left alone.
bool RemoveTree(const std::string& path)
{
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    return ::nftw(path.c_str(), &RemoveOne, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

// Creates each missing folder from the top down. For "/a/b" the search starts behind the leading
// slash and yields "/a", then "/a/b".
void MakeFolders(const std::string& path)
{
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos)
    {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty())
            continue;
        if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            throw Error(ErrnoText("Cannot create folder " + partial));
        struct stat st
        {
        };
        // EEXIST also comes back for a file or a link. lstat doesn't follow links, so only a real
        // folder is accepted at each level.
        if (::lstat(partial.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            throw Error("Cannot create folder " + partial + ": not a folder");
    }
}

std::string ParentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// One file to replace and how far its swap has come. Rollback relies on hadOriginal and installed
// alone, so each must be set right after the rename it describes.
struct Item
{
    std::wstring relative;
    std::wstring entryName;
    uint64_t size = 0;
    bool isProgram = false;
    bool copied = false;
    std::string target;
    std::string staged;
    std::string backup;
    bool hadOriginal = false;
    bool installed = false;
};

// A plain record without a destructor: copies share the same lock descriptor, and whoever holds
// the final one must call ReleaseLock.
struct Transaction
{
    std::string folder;
    std::string root; // Updates/portable-<32 hex digits>; empty when none
    std::vector<Item> items;
    bool recoveryRequired = false;
    int lock = -1; // held on root while the helper runs
    PortableJournal journal;
};

// Setting the descriptor to -1 makes a second call harmless and keeps a reused number from being
// closed.
void ReleaseLock(Transaction& tx)
{
    if (tx.lock >= 0)
        ::close(tx.lock);
    tx.lock = -1;
}

// Must run while the files are still staged. A rename within one file system keeps device and
// inode, so the values noted here identify the same files after they reach their targets. The
// journal's items have the same order as tx.items, which the rollback uses to index them.
PortableJournal JournalOf(const Transaction& tx, JournalState state)
{
    PortableJournal journal;
    journal.state = state;
    for (const Item& item : tx.items)
    {
        JournalItem j;
        j.relative = EncodeUtf8(item.relative);
        j.isProgram = item.isProgram;
        struct stat st
        {
        };
        if (::lstat(item.staged.c_str(), &st) != 0)
            throw Error(ErrnoText("Cannot examine the staged " + j.relative));
        j.device = static_cast<uint64_t>(st.st_dev);
        j.inode = static_cast<uint64_t>(st.st_ino);
        j.size = static_cast<uint64_t>(st.st_size);
        journal.items.push_back(std::move(j));
    }
    return journal;
}

std::string NewTransactionName()
{
    std::random_device random;
    static const char hex[] = "0123456789abcdef";
    std::string name = "portable-";
    for (int i = 0; i < 32; ++i)
        name.push_back(hex[random() & 15]);
    return name;
}

// Deletes a whole tree, so it first proves that the root has the form NewTransactionName makes and
// lies directly in the Updates folder. GetPortableTarget also throws if Updates or the root has
// become a link.
void RemoveTransaction(const Transaction& tx)
{
    const std::string name = tx.root.substr(tx.root.rfind('/') + 1);
    if (!std::regex_match(name, std::regex("^portable-[0-9a-f]{32}$")))
        throw Error("Invalid transaction directory.");
    if (tx.root != GetPortableTarget(tx.folder, L"Updates/" + Wide(name)))
        throw Error("Transaction directory is outside the portable update folder.");
    if (!RemoveTree(tx.root))
        throw Error(ErrnoText("Cannot remove " + tx.root));
}

// Copies the entry the stream stands at into its staged file. The number of bytes must equal the
// size from the central directory: more stops before the excess is written, less is reported as
// incomplete.
void CopyEntry(wxZipInputStream& zip, const Item& item)
{
    MakeFolders(ParentOf(item.staged));
    // O_EXCL demands a new file, so nothing already staged is overwritten. Only the program gets
    // execute permission.
    const int fd = ::open(item.staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          item.isProgram ? 0755 : 0644);
    // The error of the failing call, before anything else can change errno.
    const auto fail = [&item](int error)
    { throw Error(ErrnoText("Cannot stage " + EncodeUtf8(item.relative), error)); };
    if (fd < 0)
        fail(errno);
    std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) { ::close(*f), delete f; });
    char buffer[16384];
    uint64_t total = 0;
    for (;;)
    {
        zip.Read(buffer, sizeof buffer);
        const size_t n = zip.LastRead();
        if (n == 0)
            break;
        total += n;
        if (total > item.size)
            throw Error("Archive entry exceeds declared size.");
        if (!PosixFiles::WriteAll(fd, buffer, n))
            fail(errno);
        if (zip.Eof())
            break;
    }
    if (zip.GetLastError() == wxSTREAM_READ_ERROR || total < item.size)
        throw Error("Archive entry is incomplete.");
    // Forces the contents to disk now, since the swap later only renames this file and doesn't
    // write its data again.
    if (::fsync(fd) != 0)
        fail(errno);
}

// Does all the work that can fail because of the package while the old program is untouched. The
// result owns the lock and the transaction folder. On failure both are released here, because the
// caller never receives them.
Transaction Prepare(const PortableUpdateRequest& request, const PortableLog& log)
{
    Transaction tx;
    tx.folder = TrimSlashes(ToFsPath(request.targetFolder));
    const std::wstring& exe = request.executableName;
    if (exe.empty() || exe.find_first_of(L"/\\") != std::wstring::npos)
        throw Error("Target executable must keep its original filename.");
    // Called only for its exceptions: it rejects an unusable name, or a target that is a link,
    // before any folder is made.
    GetPortableTarget(tx.folder, exe);

    const std::string updates = tx.folder + "/Updates";
    if (::mkdir(updates.c_str(), 0700) != 0 && errno != EEXIST)
        throw Error(ErrnoText("Cannot create " + updates));
    tx.root = GetPortableTarget(tx.folder, L"Updates/" + Wide(NewTransactionName()));
    if (::mkdir(tx.root.c_str(), 0700) != 0)
        throw Error(ErrnoText("Cannot create " + tx.root));
    try
    {
        // The lock is taken before the journal is written and stays held through staging and swap.
        tx.lock = LockTransactionFolder(tx.root);
        if (tx.lock < 0)
            throw Error(ErrnoText("Cannot lock " + tx.root));
        if (!WritePortableJournal(tx.root, PortableJournal{}))
            throw Error(ErrnoText("Cannot write the update journal"));
        const std::string archive = ToFsPath(request.archive);
        const std::vector<CatalogEntry> catalog = ReadCatalog(archive);
        const CatalogEntry* program = nullptr;
        int programs = 0;
        // Only the last component is tested, so the program may lie in a subfolder. None or
        // several candidates are refused, since the package root is derived from this one entry.
        for (const CatalogEntry& e : catalog)
            if (!e.isDir && IsProgramEntryName(e.name.substr(e.name.rfind(L'/') + 1)))
                ++programs, program = &e;
        if (programs != 1)
            throw Error("Archive must contain exactly one Quillmark executable.");
        // The folder that holds the program, with its slash. For "Quillmark/quillmark" rfind gives
        // 9 and the prefix is "Quillmark/". Without a slash npos + 1 is 0, so the prefix is empty
        // and the archive's top level is the root.
        const std::wstring packageRoot = program->name.substr(0, program->name.rfind(L'/') + 1);

        std::set<std::wstring> taken;
        uint64_t expanded = 0;
        for (const CatalogEntry& e : catalog)
        {
            // Applied to every name, also those skipped below, so one bad path rejects the whole
            // archive.
            GetPortableTarget(tx.root, e.name);
            if (e.isSpecial)
                throw Error("Links in update archives are not supported.");
            if (e.isDir || e.name.compare(0, packageRoot.size(), packageRoot) != 0)
                continue;
            Item item;
            item.entryName = e.name;
            item.isProgram = &e == program;
            // The program takes the name of the running executable, whatever the archive calls it,
            // so existing shortcuts to it keep working.
            item.relative = item.isProgram ? exe : e.name.substr(packageRoot.size());
            if (!item.isProgram && !std::regex_match(item.relative, AllowList()))
            {
                log(L"preserving user data / ignoring package entry: " + item.relative);
                continue;
            }
            // Compared without case: "sounds/A.wav" and "sounds/a.wav" count as the same
            // destination.
            if (!taken.insert(Lower(item.relative)).second)
                throw Error("Duplicate destination in archive.");
            item.size = e.size;
            // Capping each addend one above the limit keeps the sum from wrapping even for
            // UINT64_MAX, while one oversized entry still exceeds the limit.
            expanded += std::min<uint64_t>(e.size, kMaxExpandedBytes + 1);
            if (e.size > kMaxEntryBytes || expanded > kMaxExpandedBytes)
                throw Error("Expanded update is too large.");
            item.target = GetPortableTarget(tx.folder, item.relative);
            struct stat st
            {
            };
            // Tested here so that a blocked destination is found before the program is asked to
            // end. A missing target is fine; the file is then new.
            if (::lstat(item.target.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)))
                throw Error("Update destination is a directory or read-only: " + EncodeUtf8(item.relative));
            item.staged = GetPortableTarget(tx.root + "/stage", item.relative);
            item.backup = GetPortableTarget(tx.root + "/backup", item.relative);
            tx.items.push_back(std::move(item));
        }

        // The pointers lead into tx.items, which must not grow or be reordered until copying is
        // done. That is why the partition comes after the loop.
        std::map<std::wstring, Item*> byName;
        for (Item& item : tx.items)
            byName[item.entryName] = &item;
        size_t copied = 0;
        wxFFileInputStream file(wxString(request.archive));
        wxZipInputStream zip(file, wxConvUTF8);
        std::unique_ptr<wxZipEntry> entry;
        while (file.IsOk() && (entry.reset(zip.GetNextEntry()), entry))
        {
            // The stream's own form of the name is looked up among the catalogue names. A name the
            // two readers see differently isn't found, and the count below then fails the update.
            const auto it = byName.find(entry->GetInternalName().ToStdWstring());
            if (it == byName.end() || it->second->copied)
                continue;
            CopyEntry(zip, *it->second);
            it->second->copied = true;
            ++copied;
        }
        if (copied != tx.items.size())
            throw Error("Archive entry is incomplete.");
        // The program goes in last: until it is in place a killed swap is rolled back.
        std::stable_partition(tx.items.begin(), tx.items.end(), [](const Item& i) { return !i.isProgram; });

        for (const Item& item : tx.items)
            if (item.isProgram)
                RequireExecutable(item.staged, request.architecture);
        log(L"ZIP prepared before application shutdown; files=" + std::to_wstring(tx.items.size()));
        return tx;
    }
    catch (...)
    {
        RemoveTree(tx.root);
        ReleaseLock(tx);
        throw;
    }
}

void StartApplication(PortableUpdateHost& host, const std::string& folder, const std::wstring& exe)
{
    if (!host.StartProgram({folder + "/" + ToFsPath(exe), "--portable"}, folder))
        throw Error("Cannot start " + ToFsPath(exe) + ".");
}

// Replaces each file with two renames, original to backup and staged to target, then starts the
// new program. A failed launch is handled like a failed rename: everything is rolled back and the
// exception goes on to the caller.
void Apply(Transaction& tx, const PortableUpdateRequest& request, PortableUpdateHost& host,
           const PortableLog& log)
{
    try
    {
        // The journal with all identities must be written before the first rename, as it describes
        // the files that are about to move.
        tx.journal = JournalOf(tx, JournalState::Swapping);
        if (!WritePortableJournal(tx.root, tx.journal))
            throw Error(ErrnoText("Cannot write the update journal"));
        host.OnSwapStep(0);
        size_t replaced = 0;
        for (Item& item : tx.items)
        {
            MakeFolders(ParentOf(item.target));
            struct stat st
            {
            };
            if (::lstat(item.target.c_str(), &st) == 0)
            {
                MakeFolders(ParentOf(item.backup));
                if (::rename(item.target.c_str(), item.backup.c_str()) != 0)
                    throw Error(ErrnoText("Cannot back up " + EncodeUtf8(item.relative)));
                // Set between the two renames: if the second one fails, the target is missing and
                // rollback must know that a backup has to return.
                item.hadOriginal = true;
            }
            if (::rename(item.staged.c_str(), item.target.c_str()) != 0)
                throw Error(ErrnoText("Cannot replace " + EncodeUtf8(item.relative)));
            item.installed = true;
            log(L"replaced " + item.relative);
            host.OnSwapStep(++replaced);
        }
        StartApplication(host, tx.folder, request.executableName);
    }
    catch (const std::exception& e)
    {
        log(L"replacement or launch failed, rolling back: " + wxString::FromUTF8(e.what()).ToStdWstring());
        if (tx.journal.state == JournalState::Swapping)
        {
            tx.journal.state = JournalState::RollingBack;
            if (!WritePortableJournal(tx.root, tx.journal))
                log(L"cannot record the rollback in the journal");
        }
        // Each item is undone on its own, so one failure doesn't keep the others from being
        // restored.
        for (auto it = tx.items.rbegin(); it != tx.items.rend(); ++it)
        {
            try
            {
                if (it->installed)
                {
                    // Only the file this helper moved in goes, never one put there since.
                    const JournalItem& made = tx.journal.items[static_cast<size_t>(tx.items.rend() - it - 1)];
                    struct stat st
                    {
                    };
                    if (::lstat(it->target.c_str(), &st) == 0 &&
                        (static_cast<uint64_t>(st.st_dev) != made.device ||
                         static_cast<uint64_t>(st.st_ino) != made.inode))
                        throw Error("Not removing " + EncodeUtf8(it->relative) +
                                    ": it changed after the update");
                    if (::unlink(it->target.c_str()) != 0 && errno != ENOENT)
                        throw Error(ErrnoText("Cannot remove " + EncodeUtf8(it->relative)));
                }
                it->installed = false;
                if (it->hadOriginal && ::rename(it->backup.c_str(), it->target.c_str()) != 0)
                    throw Error(ErrnoText("Cannot restore " + EncodeUtf8(it->relative)));
                it->hadOriginal = false;
            }
            catch (const std::exception& undo)
            {
                // Tells ApplyPortableUpdate to keep the transaction folder, which may hold the
                // only copy of an original, and not to start a half-restored program.
                tx.recoveryRequired = true;
                log(L"ROLLBACK FAILED; backups retained at " + Wide(tx.root) + L": " +
                    wxString::FromUTF8(undo.what()).ToStdWstring());
            }
        }
        throw;
    }
}

// Deletes only a package that has the download's name form and lies directly in this program's
// Updates folder: "qmu1A2B.tmp.zip" there goes with its signature, while an archive given from
// elsewhere stays.
void DeleteArchive(const PortableUpdateRequest& request)
{
    const std::string archive = ToFsPath(request.archive);
    const std::string name = archive.substr(archive.rfind('/') + 1);
    if (!std::regex_match(name, std::regex("^qmu[^\\\\/]+\\.tmp\\.zip$")))
        return;
    if (archive != TrimSlashes(ToFsPath(request.targetFolder)) + "/Updates/" + name)
        return;
    ::unlink(archive.c_str());
    ::unlink((archive + kSignatureSuffix).c_str());
}

// Accepts digits only, because the conversion alone would also take signs and leading spaces.
// Empty or too large numbers fail.
bool ParseNumber(const wxString& text, unsigned long long& value)
{
    return !text.empty() && text.find_first_not_of("0123456789") == wxString::npos &&
           text.ToULongLong(&value);
}
} // namespace

bool IsReplaceablePortableFile(const std::wstring& relative, bool isProgram)
{
    if (isProgram)
        return !relative.empty() && relative.find_first_of(L"/\\") == std::wstring::npos;
    return std::regex_match(relative, AllowList());
}

// Splits at both kinds of slash and judges each part before joining. "lib/libx.so" below
// "/opt/app/" gives "/opt/app/lib/libx.so"; "lib/../x" fails at "..", and an empty text fails as
// one empty part. The file itself need not exist.
std::string GetPortableTarget(const std::string& root, const std::wstring& relative)
{
    if (!relative.empty() &&
        (relative[0] == L'/' || relative[0] == L'\\' || relative.find(L':') != std::wstring::npos))
        throw Error("Absolute archive path rejected.");
    // Windows device names are refused with or without an extension: "con.txt" fails, "console"
    // passes because neither a dot nor the end follows "con".
    static const std::wregex device(L"^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(?:\\.|$)", std::regex::icase);
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;)
    {
        const size_t sep = relative.find_first_of(L"/\\", start);
        parts.push_back(relative.substr(start, sep == std::wstring::npos ? std::wstring::npos : sep - start));
        if (sep == std::wstring::npos)
            break;
        start = sep + 1;
    }
    std::string full = TrimSlashes(root);
    const std::string prefix = full + "/";
    for (const std::wstring& part : parts)
    {
        if (part.empty() || part == L"." || part == L".." || part.back() == L'.' || part.back() == L' ' ||
            part.find_first_of(L"<>:\"|?*") != std::wstring::npos || std::regex_search(part, device))
            throw Error("Invalid archive path.");
        for (const wchar_t c : part)
            if (c < 32)
                throw Error("Invalid archive path.");
        full += "/" + ToFsPath(part);
    }
    if (full.compare(0, prefix.size(), prefix) != 0)
        throw Error("Archive path escapes portable folder.");
    // Looks for links at each level below the root; the root itself isn't tested. The walk ends at
    // the first part that lstat can't reach. It shows the state at this moment, so callers ask
    // again when they need a path later.
    std::string walk = TrimSlashes(root);
    for (const std::wstring& part : parts)
    {
        walk += "/" + ToFsPath(part);
        struct stat st
        {
        };
        if (::lstat(walk.c_str(), &st) != 0)
            break;
        if (S_ISLNK(st.st_mode))
            throw Error("Reparse points in update paths are not supported.");
    }
    return full;
}

// Failures from any step end in the one handler below, which uses sourceEnded and recoveryRequired
// to tell how far things went. Cleanup then runs for success and failure alike.
int ApplyPortableUpdate(const PortableUpdateRequest& request, PortableUpdateHost& host)
{
    const PortableLog log(request.archive);
    log(L"helper started; sourcePID=" + std::to_wstring(request.sourceProcessId) + L" target=" +
        request.targetFolder);
    Transaction tx;
    bool sourceEnded = false;
    int result = 0;
    try
    {
        if (request.sourceProcessId <= 0)
            throw Error("Missing source instance.");
        // Attaching comes before the slow checks, so that the later wait is for this very process
        // and not for another that got the same number.
        if (!host.AttachToSource(request.sourceProcessId))
            throw Error("Cannot open source process.");
        const std::string folder = TrimSlashes(ToFsPath(request.targetFolder));
        const std::string installed = GetPortableTarget(folder, request.executableName);
        RequireExecutable(installed, request.sourceArchitecture);
        if (!VerifyPackage(ToFsPath(request.archive), PackageKind::Portable, request.architecture, 0,
                           request.publicKey))
            throw Error("The update package is not signed by the publisher.");
        tx = Prepare(request, log);
        // From here on the user is affected, so the package is already checked and staged. A
        // refusal leaves the old program running and its files unchanged.
        if (!host.RequestShutdown(request))
            throw Error("Application did not accept save/shutdown request.");
        log(L"shutdown accepted; waiting for exact source process");
        if (!host.WaitForSourceExit(kExitWaitMs))
            throw Error("Timed out waiting for application exit.");
        sourceEnded = true;
        Apply(tx, request, host, log);
        log(L"portable update complete; application restarted with its original filename");
    }
    catch (const std::exception& e)
    {
        const std::wstring error = wxString::FromUTF8(e.what()).ToStdWstring();
        log(L"FAILED: " + error);
        // Before sourceEnded the old program may still be running and must not be started twice.
        // After a complete rollback its files are back, so it is started again.
        if (sourceEnded && !tx.recoveryRequired)
        {
            try
            {
                StartApplication(host, tx.folder, request.executableName);
            }
            catch (const std::exception& restart)
            {
                log(L"restart failed: " + wxString::FromUTF8(restart.what()).ToStdWstring());
            }
        }
        host.ShowFailure(request.failureTitle, request.failureText + L"\n" +
                                                   wxString(log.Path().c_str(), *wxConvFileName) + L"\n\n" +
                                                   error);
        result = 1;
    }
    // An empty root means Prepare never returned and has cleaned up after itself. A failed removal
    // is only logged and doesn't change the result.
    if (!tx.root.empty() && !tx.recoveryRequired)
    {
        try
        {
            RemoveTransaction(tx);
        }
        catch (const std::exception& e)
        {
            log(L"cleanup failed: " + wxString::FromUTF8(e.what()).ToStdWstring());
        }
    }
    ReleaseLock(tx);
    DeleteArchive(request);
    return result;
}

SystemPortableUpdateHost::SystemPortableUpdateHost(ShutdownRequest requestShutdown, FailureReport showFailure)
    : m_requestShutdown(std::move(requestShutdown)), m_showFailure(std::move(showFailure))
{
}

// The range is checked before the cast to pid_t, so 0 and negative numbers never reach Open.
bool SystemPortableUpdateHost::AttachToSource(long processId)
{
    return processId > 0 && m_source.Open(static_cast<pid_t>(processId));
}

// Without a callback the answer is no, which ends the update before any file is swapped.
bool SystemPortableUpdateHost::RequestShutdown(const PortableUpdateRequest& request)
{
    return m_requestShutdown && m_requestShutdown(request);
}

bool SystemPortableUpdateHost::WaitForSourceExit(int timeoutMs)
{
    return m_source.WaitForExit(timeoutMs);
}

// Reports only whether the program was spawned; how it fares afterwards isn't watched.
bool SystemPortableUpdateHost::StartProgram(const std::vector<std::string>& argv,
                                            const std::string& workFolder)
{
    return PosixProcess::Spawn(argv, workFolder) > 0;
}

void SystemPortableUpdateHost::ShowFailure(const wxString& title, const wxString& text)
{
    if (m_showFailure)
        m_showFailure(title, text);
    else
        std::fprintf(stderr, "%s\n%s\n", static_cast<const char*>(title.utf8_str()),
                     static_cast<const char*>(text.utf8_str()));
}

bool IsPortableUpdateInvocation(const std::vector<wxString>& args)
{
    return args.size() >= 2 && args[1] == kPortableUpdateSwitch;
}

// Builds a local request and copies it out only on full success, so the caller's defaults survive
// a failure. Parameters may come in any order, but each at most once.
bool ParsePortableUpdateArguments(const std::vector<wxString>& args, PortableUpdateRequest& request)
{
    // The program and the switch are followed by name and value pairs, so the total is even: five
    // parameters make 12 arguments. An odd count means a value is missing.
    if (!IsPortableUpdateInvocation(args) || args.size() % 2 != 0)
        return false;
    PortableUpdateRequest r;
    std::set<wxString> seen;
    for (size_t i = 2; i + 1 < args.size(); i += 2)
    {
        const wxString& name = args[i];
        const wxString& value = args[i + 1];
        unsigned long long number = 0;
        if (!seen.insert(name).second)
            return false;
        if (name == "-Archive")
            r.archive = value.ToStdWstring();
        else if (name == "-TargetFolder")
            r.targetFolder = value.ToStdWstring();
        else if (name == "-ExecutableName")
            r.executableName = value.ToStdWstring();
        else if (name == "-SourceProcessId" && ParseNumber(value, number) && number <= 0x7FFFFFFF)
            r.sourceProcessId = static_cast<long>(number);
        else if (name == "-SourceWindow" && ParseNumber(value, number))
            r.sourceWindow = number;
        else if (name == "-Architecture" && (value == "x86" || value == "x64"))
            r.architecture = value.utf8_string();
        else if (name == "-SourceArchitecture" && (value == "x86" || value == "x64"))
            r.sourceArchitecture = value.utf8_string();
        else if (name == "-FailureTitle")
            r.failureTitle = value.ToStdWstring();
        else if (name == "-FailureText")
            r.failureText = value.ToStdWstring();
        else
            return false;
    }
    // The process number isn't required here; ApplyPortableUpdate refuses a missing one, which is
    // still 0, and reports it through the log.
    if (r.archive.empty() || r.targetFolder.empty() || r.executableName.empty() || r.architecture.empty())
        return false;
    if (r.sourceArchitecture.empty())
        r.sourceArchitecture = r.architecture;
    request = r;
    return true;
}

int RunPortableUpdateHelper(const std::vector<wxString>& args, const UpdateServerSettings& settings,
                            PortableUpdateHost& host)
{
    PortableUpdateRequest request;
    if (!ParsePortableUpdateArguments(args, request))
    {
        // The request is still untouched, so the default title and text appear even if the
        // arguments contained others.
        host.ShowFailure(request.failureTitle, request.failureText + L"\n\nInvalid helper arguments.");
        return 1;
    }
    // Set after parsing, and no parameter name leads to this field, so the command line can't
    // choose the key that the package is checked against.
    request.publicKey = settings.publicKey;
    return ApplyPortableUpdate(request, host);
}
} // namespace AppUpdate
