// Temporary files this program can prove it made. Each one is named after
// the file it belongs to, followed by ".quillmark-tmp-" and six random
// characters; it is created new (O_EXCL, no link followed) in owner-only mode,
// and, when a journal folder is set, it is listed in the journal before it is
// created. A journal entry stays locked (flock) by the process that owns the
// temporary file, so the start-up cleanup of any instance removes only the
// temporaries of processes that no longer run, and only while the file at the
// listed path is still the regular file that was created there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <wx/string.h>

namespace TemporaryFiles
{
// The mark every temporary file carries in its name.
inline constexpr const char* kInfix = ".quillmark-tmp-";

// Whether a file name ends in the mark and six random characters, optionally
// followed by one of SQLite's companion suffixes.
bool IsTemporaryName(const wxString& fileName);

// The folder of the journal (the program's data folder has one); empty turns
// the journal off. Set once at start-up, read on any thread.
void SetJournalFolder(const wxString& folder);
wxString GetJournalFolder();

// Removes the temporary files (with their SQLite companions) listed by
// processes that ended without removing them, and their journal entries.
// Logs and returns the removed paths.
std::vector<wxString> RemoveAbandoned();

// Copies of a previous database that must stay until the user has been told
// and has answered. Listed in the journal folder, so that every start finds
// them, whichever database it opens, and no later operation replaces the list.
struct KeptCopy
{
    wxString path;
    wxString databasePath;
    std::string identity; // device, inode and birth time as listed
};
bool AddKeptCopy(const KeptCopy& copy);
// The listed copies that still exist as the file that was listed; entries
// whose file is gone or replaced are dropped.
std::vector<KeptCopy> ListKeptCopies();
// The user's answer: the copy is removed (only while it is still the listed
// regular file) or kept as the user's own file; either way it leaves the list.
bool ForgetKeptCopy(const KeptCopy& copy, bool removeFile);

// Lists the file open as fd, just moved over the temporary file at path
// (a copy written beside it and renamed), as that temporary's content.
void NoteMovedOver(const std::string& path, int fd);

// Test hook: called with the path of every temporary file just made.
void SetCreatedHookForTesting(std::function<void(const wxString&)> hook);
} // namespace TemporaryFiles

// A new empty temporary file beside the file it belongs to (see above),
// removed on destruction (with SQLite's "-journal", "-wal" and "-shm" beside
// it) unless disarmed. Disarming also hands the file over: it leaves the
// journal at once, so that only its new owner (a replacement record) decides
// about it.
class ScopedTempFile
{
public:
    explicit ScopedTempFile(const wxString& belongsTo);
    // Gives the unnamed file open as fd (O_TMPFILE, same folder) a temporary name.
    ScopedTempFile(const wxString& belongsTo, int unnamedFd);
    ~ScopedTempFile();
    ScopedTempFile(const ScopedTempFile&) = delete;
    ScopedTempFile& operator=(const ScopedTempFile&) = delete;

    const wxString& GetPath() const { return m_path; }
    bool IsOk() const { return !m_path.empty(); }
    void Disarm();
    // Removes the file now (as the destructor would) and forgets it.
    void Remove();

private:
    void DropEntry();

    wxString m_path;
    std::string m_entryPath;
    int m_entryFd = -1;
    bool m_armed = true;
};
