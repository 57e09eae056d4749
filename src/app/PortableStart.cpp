/*
 * Decides at start-up whether to run portable and whether the folder allows it. CheckPortableStart
 * passes the program path to IsPortableStart and, only for a portable start, its folder to
 * PortableFolderRefusal; the caller has to look at refusal as well as portable.
 */
#include "app/PortableStart.h"

#include "app/AppStartup.h"

#include <climits>
#include <cstring>
#include <unistd.h>

std::string FindStartedProgramPath(const char* argv0)
{
    if (argv0 && std::strchr(argv0, '/'))
    {
        std::string path = argv0;
        // A relative path is completed from the current directory, so this must run before
        // anything changes that directory.
        if (path[0] != '/')
        {
            char cwd[PATH_MAX];
            if (::getcwd(cwd, sizeof cwd))
                path = std::string(cwd) + "/" + path;
        }
        if (::access(path.c_str(), F_OK) == 0)
            return path;
    }
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink adds no terminating zero, so the string is built from the returned length.
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

bool IsPortableStart(int argc, char** argv, const std::string& programPath)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-p") == 0 || std::strcmp(argv[i], "--portable") == 0)
            return true;
    const size_t slash = programPath.rfind('/');
    return IsPortableProgramName(
        wxString::FromUTF8(slash == std::string::npos ? programPath : programPath.substr(slash + 1)));
}

std::string PortableFolderRefusal(const std::string& programFolder)
{
    const char* const advice = " Start it without -p (--portable), or unpack the portable package into a "
                               "folder of your own.";
    // Tested before write access, so that even a user who may write there is refused. The closing
    // slash keeps "/usrdata/" from matching "/usr/".
    for (const char* system : {"/usr/", "/bin/", "/sbin/", "/lib/", "/lib64/", "/etc/"})
        if (programFolder.rfind(system, 0) == 0)
            return "Quillmark cannot run portable from " + programFolder +
                   ": it is a system install, kept up to date by the system's package manager." + advice;
    if (::access(programFolder.c_str(), W_OK) != 0)
        return "Quillmark cannot run portable from " + programFolder +
               ": portable mode keeps its notes, settings and updates in the program's folder, and this "
               "folder cannot be written to." +
               advice;
    return std::string();
}

PortableStartCheck CheckPortableStart(int argc, char** argv)
{
    PortableStartCheck check;
    const std::string program = FindStartedProgramPath(argc > 0 ? argv[0] : nullptr);
    check.portable = IsPortableStart(argc, argv, program);
    if (!check.portable)
        return check;
    // "/opt/q/app" gives "/opt/q/". Without a slash npos + 1 wraps to 0 and the folder is empty,
    // which the access test then refuses.
    check.programFolder = program.substr(0, program.rfind('/') + 1);
    check.refusal = PortableFolderRefusal(check.programFolder);
    return check;
}
