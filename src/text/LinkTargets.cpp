/*
 * Classifies a path by its stat result first and, for a regular file, by its permission bits, its
 * name and finally its first bytes. The file is opened only when the cheaper tests have not
 * settled the matter.
 */
#include "text/LinkTargets.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LinkTargets
{
namespace
{
bool EndsWithNoCase(const wxString& text, const wxString& suffix)
{
    return text.length() >= suffix.length() && text.Right(suffix.length()).IsSameAs(suffix, false);
}

// A desktop entry is launched by the desktop whatever its name says.
bool LooksLikeDesktopEntry(const char* path)
{
    // O_NONBLOCK keeps the open from waiting should the path have become a FIFO since the stat.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    char head[512];
    const ssize_t n = ::read(fd, head, sizeof head - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    // strstr needs the terminator, hence one byte less is read: the group header must lie within
    // the first 511 bytes.
    head[n] = '\0';
    return std::strstr(head, "[Desktop Entry]") != nullptr;
}
} // namespace

PathKind ClassifyPath(const wxString& path)
{
    if (path.empty())
        return PathKind::Missing;
    const wxScopedCharBuffer bytes = path.fn_str();
    struct stat info;
    // stat follows symbolic links, so a dangling link counts as missing.
    if (!bytes.data() || ::stat(bytes.data(), &info) != 0)
        return PathKind::Missing;
    if (S_ISDIR(info.st_mode))
        return PathKind::Folder;
    // Devices, sockets and FIFOs are refused too.
    if (!S_ISREG(info.st_mode))
        return PathKind::Program;
    if ((info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 || EndsWithNoCase(path, ".desktop") ||
        LooksLikeDesktopEntry(bytes.data()))
        return PathKind::Program;
    return PathKind::Document;
}
} // namespace LinkTargets
