/*
 * Derives the lock file's path from the database's real path and holds an exclusive lock on that
 * file for as long as the DatabaseLock object lives.
 */
#include "store/DatabaseLock.h"

#include "common/FileIdentity.h"
#include "platform/PosixFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

wxString DatabaseLockFilePath(const wxString& databasePath)
{
    const std::string real = PosixFiles::ResolveLinks(ToFsPath(databasePath));
    const size_t slash = real.find_last_of('/');
    // The folder keeps its slash: a resolved "/data/notes.db" gives
    // "/data/.notes.db.quillmark-lock". Without a slash the folder is empty and the result is
    // relative.
    const std::string folder = slash == std::string::npos ? std::string() : real.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? real : real.substr(slash + 1);
    return wxString((folder + "." + name + ".quillmark-lock").c_str(), wxConvFile);
}

DatabaseLock::~DatabaseLock()
{
    // Closing the descriptor also releases the lock, so there is no separate unlock.
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<DatabaseLock> DatabaseLock::TryLock(const wxString& databasePath, Outcome* outcome)
{
    auto report = [outcome](Outcome value)
    {
        if (outcome)
            *outcome = value;
        return nullptr;
    };
    const std::string path = ToFsPath(DatabaseLockFilePath(databasePath));
    if (ToFsPath(databasePath).empty())
        return report(Outcome::Unavailable);
    // O_CLOEXEC matters for the lock too: a descriptor inherited by a started program would keep
    // it held.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return report(Outcome::Unavailable);
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(fd);
        return report(Outcome::Unavailable);
    }
    // Zeroed because open file description locks require l_pid to be 0. A length of 0 covers the
    // file to its end, even when empty.
    struct flock lock
    {
    };
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0)
    {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return report(error == EAGAIN || error == EACCES ? Outcome::HeldElsewhere : Outcome::Unavailable);
    }
    if (outcome)
        *outcome = Outcome::Locked;
    return std::unique_ptr<DatabaseLock>(new DatabaseLock(databasePath, fd));
}
