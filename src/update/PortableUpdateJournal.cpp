/*
 * Makes a portable update's swap recoverable from what is left on disk. The journal stores a state
 * and each staged file's device, inode and size. Recovery locks a transaction folder, reads its
 * journal and asks whether the last item, the program, already sits at its target. If so, or if
 * swapping never began, the folder is just removed; otherwise the journal is marked as rolling
 * back and the items are undone from last to first. Helpers report trouble through errno or
 * exceptions, which recovery turns into a kept entry before going on to the next folder.
 */
#include "update/PortableUpdateJournal.h"

#include "common/FileIdentity.h"
#include "platform/PosixFiles.h"
#include "update/PortableUpdate.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/log.h>
#include <wx/string.h>

namespace AppUpdate
{
namespace
{
const char kJournalName[] = "journal";
// The reader compares this line exactly, so changing the text makes journals already on disk
// unreadable and their folders end up kept.
const char kJournalHeader[] = "quillmark portable update journal 1";

// These words must match the ones ReadPortableJournal accepts. A value outside the enum gives an
// empty line, which the reader refuses.
const char* StateName(JournalState state)
{
    switch (state)
    {
    case JournalState::Staging:
        return "staging";
    case JournalState::Swapping:
        return "swapping";
    case JournalState::RollingBack:
        return "rolling-back";
    }
    return "";
}

// Uses lstat, so a link is judged as itself and a dangling one still exists. Any lstat failure
// gives false, with errno left for the caller, as RemoveTree needs.
bool Exists(const std::string& path, struct stat* out = nullptr)
{
    struct stat st
    {
    };
    const bool found = ::lstat(path.c_str(), &st) == 0;
    if (out)
        *out = st;
    return found;
}

int RemoveOne(const char* path, const struct stat*, int type, FTW*)
{
    // With FTW_DEPTH a directory arrives as FTW_DP after its contents, so rmdir finds it empty. A
    // non-zero result stops the walk.
    return type == FTW_DP ? ::rmdir(path) : ::unlink(path);
}

bool RemoveTree(const std::string& path)
{
    if (!Exists(path))
        return errno == ENOENT;
    // FTW_PHYS keeps the walk from following links: a link is unlinked and what it points to
    // stays.
    return ::nftw(path.c_str(), &RemoveOne, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

// The file at path is the one the helper staged for this item.
bool IsStagedFile(const std::string& path, const JournalItem& item)
{
    struct stat st
    {
    };
    // A rename keeps device and inode, so the match still holds once the file has moved from stage
    // to its target, while a separately created file in its place has another inode.
    return Exists(path, &st) && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_dev) == item.device &&
           static_cast<uint64_t>(st.st_ino) == item.inode && static_cast<uint64_t>(st.st_size) == item.size;
}

struct ItemPaths
{
    std::string target, staged, backup;
};

ItemPaths PathsOf(const std::string& folder, const std::string& root, const JournalItem& item)
{
    const std::wstring relative = wxString::FromUTF8(item.relative).ToStdWstring();
    return {GetPortableTarget(folder, relative), GetPortableTarget(root + "/stage", relative),
            GetPortableTarget(root + "/backup", relative)};
}

// Puts one item back as it was before the swap; throws when the files in
// place are not the ones the swap left.
void RollBackItem(const std::string& folder, const std::string& root, const JournalItem& item)
{
    const ItemPaths p = PathsOf(folder, root, item);
    // These three flags tell how far the swap of this item got. They are read before anything
    // moves, and every branch leaves a state that a second run accepts, so an interrupted rollback
    // can be repeated.
    const bool staged = Exists(p.staged);
    const bool backup = Exists(p.backup);
    const bool target = Exists(p.target);
    if (staged)
    {
        // Never installed; its original may already be under backup.
        if (backup && target)
            throw std::runtime_error("both the original and another file exist: " + item.relative);
        // Example: killed after the original went to backup but before the staged file moved in,
        // so staged and backup exist and target does not. The original is renamed back, and the
        // staged copy goes later with the folder.
        if (backup && ::rename(p.backup.c_str(), p.target.c_str()) != 0)
            throw std::runtime_error(std::string("cannot restore ") + item.relative + ": " +
                                     std::strerror(errno));
        return;
    }
    if (IsStagedFile(p.target, item))
    {
        // The rename replaces the new file with the original in one step, so the target is never
        // missing in between. Without a backup there is nothing to restore and the new file is
        // unlinked.
        const int rc = backup ? ::rename(p.backup.c_str(), p.target.c_str()) : ::unlink(p.target.c_str());
        if (rc != 0)
            throw std::runtime_error(std::string("cannot restore ") + item.relative + ": " +
                                     std::strerror(errno));
        return;
    }
    if (backup)
    {
        // The target is neither absent nor the staged file, so renaming the backup over it would
        // destroy something the swap did not put there.
        if (target)
            throw std::runtime_error("the installed file was changed: " + item.relative);
        if (::rename(p.backup.c_str(), p.target.c_str()) != 0)
            throw std::runtime_error(std::string("cannot restore ") + item.relative + ": " +
                                     std::strerror(errno));
    }
    // Otherwise this item was already put back.
}

void Log(const std::string& text)
{
    wxLogTrace("updater", "[Updater] portable recovery: %s", wxString::FromUTF8(text));
}
} // namespace

bool WritePortableJournal(const std::string& transactionRoot, const PortableJournal& journal)
{
    std::ostringstream text;
    text << kJournalHeader << '\n' << StateName(journal.state) << '\n';
    for (const JournalItem& item : journal.items)
        text << (item.isProgram ? "program " : "file ") << item.device << ' ' << item.inode << ' '
             << item.size << ' ' << item.relative << '\n';
    const std::string data = text.str();
    const std::string path = transactionRoot + "/" + kJournalName;
    const std::string temporary = path + ".new";
    ::unlink(temporary.c_str());
    // O_EXCL fails on an existing file, hence the unlink of a leftover from an interrupted write
    // just before. Writing beside the journal keeps the old one intact if the data cannot be
    // written.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    const bool ok = PosixFiles::WriteAll(fd, data.data(), data.size()) &&
                    PosixFiles::DurableRename(fd, temporary, path, false);
    // close and unlink may change errno, and recovery puts it in its message, so the value from
    // the failed step is saved and set again.
    const int error = errno;
    ::close(fd);
    if (!ok)
        ::unlink(temporary.c_str());
    errno = error;
    return ok;
}

bool ReadPortableJournal(const std::string& transactionRoot, PortableJournal& journal)
{
    const std::string path = transactionRoot + "/" + kJournalName;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    std::string data;
    char buffer[4096];
    // Reading stops at end of file, on an error, or once 1048576 bytes are held.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0 && data.size() < 1048576;)
        data.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    std::istringstream lines(data);
    std::string line;
    if (!std::getline(lines, line) || line != kJournalHeader || !std::getline(lines, line))
        return false;
    PortableJournal result;
    if (line == "staging")
        result.state = JournalState::Staging;
    else if (line == "swapping")
        result.state = JournalState::Swapping;
    else if (line == "rolling-back")
        result.state = JournalState::RollingBack;
    else
        return false;
    // The path comes last and takes the rest of the line, so it may contain spaces: "file 2049 131
    // 5000 my docs/a.txt" gives device 2049, inode 131, size 5000 and the path "my docs/a.txt".
    static const std::regex itemLine("^(program|file) ([0-9]{1,20}) ([0-9]{1,20}) ([0-9]{1,20}) (.+)$");
    size_t programs = 0;
    while (std::getline(lines, line))
    {
        std::smatch m;
        if (!std::regex_match(line, m, itemLine))
            return false;
        JournalItem item;
        item.isProgram = m[1] == "program";
        item.device = std::stoull(m[2]);
        item.inode = std::stoull(m[3]);
        item.size = std::stoull(m[4]);
        item.relative = m[5];
        // Recovery renames and unlinks files by these names, so one refused name discards the
        // whole journal.
        if (!IsReplaceablePortableFile(wxString::FromUTF8(item.relative).ToStdWstring(), item.isProgram))
            return false;
        programs += item.isProgram;
        result.items.push_back(std::move(item));
    }
    // Recovery takes the last item for the program once swapping has begun. A count other than 1
    // ends the test first, so back() is not called on an empty list; a staging journal may still
    // be incomplete.
    if (result.state != JournalState::Staging && (programs != 1 || !result.items.back().isProgram))
        return false;
    // The caller's journal is assigned only here, so a refused file leaves it untouched.
    journal = std::move(result);
    return true;
}

int LockTransactionFolder(const std::string& transactionRoot)
{
    const int fd = ::open(transactionRoot.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // LOCK_NB returns at once instead of waiting for a live helper. On success the caller owns the
    // descriptor, and closing it releases the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

PortableRecovery RecoverPortableUpdates(const std::string& programFolder)
{
    PortableRecovery recovery;
    std::string folder = programFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::string updates = folder + "/Updates";
    struct stat st
    {
    };
    if (!Exists(updates, &st) || !S_ISDIR(st.st_mode))
        return recovery;
    // Names are collected first because the loop below removes entries from the same directory,
    // which could disturb a running readdir.
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(updates.c_str()))
    {
        static const std::regex transactionName("^portable-[0-9a-f]{32}$");
        while (const dirent* entry = ::readdir(dir))
            if (std::regex_match(entry->d_name, transactionName))
                names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    for (const std::string& name : names)
    {
        const std::string root = updates + "/" + name;
        const auto keep = [&](const std::string& why)
        {
            recovery.kept.push_back(root + ": " + why);
            Log("kept " + root + ": " + why);
        };
        if (!Exists(root, &st) || !S_ISDIR(st.st_mode))
            continue;
        const int lock = LockTransactionFolder(root);
        if (lock < 0)
        {
            keep("in use by a running update");
            continue;
        }
        try
        {
            PortableJournal journal;
            if (!ReadPortableJournal(root, journal))
            {
                // A folder the helper made but had not written its journal in yet is empty.
                if (::rmdir(root.c_str()) != 0)
                    throw std::runtime_error("no journal of this program");
                recovery.finished.push_back(root);
            }
            else
            {
                bool installed = false;
                if (journal.state == JournalState::Swapping)
                {
                    const JournalItem& program = journal.items.back();
                    const ItemPaths p = PathsOf(folder, root, program);
                    // Both tests are needed: the staged copy must be gone and the target must be
                    // that very file. Killed before the program's rename, the first fails and the
                    // swap is undone; killed after it, both hold and the update stands.
                    installed = !Exists(p.staged) && IsStagedFile(p.target, program);
                }
                if (journal.state != JournalState::Staging && !installed)
                {
                    // The old program is in place: everything goes back.
                    if (journal.state != JournalState::RollingBack)
                    {
                        // Recorded before the first file moves back, so a rollback cut short is
                        // resumed as one at the next start, without the installed test.
                        journal.state = JournalState::RollingBack;
                        if (!WritePortableJournal(root, journal))
                            throw std::runtime_error(std::string("cannot write the journal: ") +
                                                     std::strerror(errno));
                    }
                    // The reverse of the swap order: the program, swapped in last, is put back
                    // first.
                    for (auto it = journal.items.rbegin(); it != journal.items.rend(); ++it)
                        RollBackItem(folder, root, *it);
                    Log("rolled back " + root);
                    recovery.rolledBack.push_back(root);
                }
                else
                {
                    Log((installed ? "finished " : "removed unused ") + root);
                    recovery.finished.push_back(root);
                }
                if (!RemoveTree(root))
                    throw std::runtime_error(std::string("cannot remove it: ") + std::strerror(errno));
            }
        }
        catch (const std::exception& e)
        {
            // The folder was listed before RemoveTree ran. If the removal threw, the entry is
            // taken back so that the folder appears only under kept.
            if (!recovery.finished.empty() && recovery.finished.back() == root)
                recovery.finished.pop_back();
            if (!recovery.rolledBack.empty() && recovery.rolledBack.back() == root)
                recovery.rolledBack.pop_back();
            keep(e.what());
        }
        ::close(lock);
    }
    return recovery;
}
} // namespace AppUpdate
