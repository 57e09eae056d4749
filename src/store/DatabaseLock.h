// The lock of one note database for every instance of the program, wherever
// its runtime folder is (another login session, another computer on a shared
// folder): an advisory lock (open file description lock, which network file
// systems pass on) on a lock file in the database's own folder. Operations
// that leave files beside the database, and the cleanup of what they left,
// run only under it.
#pragma once

#include <memory>
#include <wx/string.h>

class DatabaseLock
{
public:
    enum class Outcome
    {
        Locked,
        HeldElsewhere, // another process holds it
        Unavailable,   // no lock file can be made or locked there (read-only folder, no lock support)
    };

    ~DatabaseLock();
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;

    // The lock, or nothing with the reason in outcome.
    static std::unique_ptr<DatabaseLock> TryLock(const wxString& databasePath, Outcome* outcome = nullptr);

    const wxString& GetDatabasePath() const { return m_databasePath; }

private:
    DatabaseLock(const wxString& databasePath, int fd) : m_databasePath(databasePath), m_fd(fd) {}

    wxString m_databasePath;
    int m_fd = -1;
};

// The lock file: beside the database's real file (links followed), named
// "." + the file name + ".quillmark-lock". It is never removed (another
// process may be about to lock it).
wxString DatabaseLockFilePath(const wxString& databasePath);
