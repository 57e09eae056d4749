/*
 * Starts a downloaded package and later clears it away. HandOverPackage verifies the job, builds
 * an argument array for the installer or the portable helper, and passes it to the caller's spawn
 * function with the program folder as working directory. At a later start,
 * CleanupPendingUpdatePackage deletes the package recorded in the configuration. Both paths accept
 * only a file directly in the updates folder whose name passes IsPackageName.
 */
#include "update/UpdateHandOver.h"

#include "common/FileIdentity.h"
#include "update/PackageVerifier.h"
#include "update/PortableUpdate.h"
#include "update/UpdateJob.h"

#include <cerrno>
#include <unistd.h>
#include <wx/config.h>
#include <wx/string.h>

namespace AppUpdate
{
namespace
{
// Folder and file name of a path.
void SplitPath(const std::wstring& path, std::wstring& folder, std::wstring& name)
{
    const size_t slash = path.rfind(L'/');
    // "/a/b.zip" splits into "/a" and "b.zip". A bare name and a file in the root both give an
    // empty folder.
    folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
    name = slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool IsPackageName(const std::wstring& name)
{
    // "qmu" has 3 characters and each ending 8, so a name needs at least 12: "qmu1.tmp.zip" passes
    // and "qmu.tmp.zip" does not.
    return name.size() > 3 + 8 && name.compare(0, 3, L"qmu") == 0 &&
           (name.ends_with(L".tmp.exe") || name.ends_with(L".tmp.zip"));
}
} // namespace

std::wstring TrimTargetFolder(const std::wstring& folder)
{
    std::wstring trimmed = folder;
    while (trimmed.size() > 1 && trimmed.back() == L'/')
        trimmed.pop_back();
    return trimmed;
}

std::vector<std::string> BuildInstallerArguments(const std::wstring& package, long processId, uint64_t window,
                                                 const std::wstring& targetFolder)
{
    return {ToFsPath(package), "/S", "/UPDATEPID=" + std::to_string(processId),
            "/UPDATEHWND=" + std::to_string(window), "/D=" + ToFsPath(TrimTargetFolder(targetFolder))};
}

std::vector<std::string> BuildPortableUpdateArguments(const Job& job, const HandOverContext& context)
{
    std::wstring folder, exeName;
    SplitPath(context.selfExecutable, folder, exeName);
    // The program path comes first as argv[0], then the helper switch, then pairs of option and
    // value. The package's architecture and that of the running build are passed separately.
    return {ToFsPath(context.selfExecutable),
            kPortableUpdateSwitch,
            "-Archive",
            ToFsPath(job.packagePath),
            "-TargetFolder",
            ToFsPath(TrimTargetFolder(context.programFolder)),
            "-ExecutableName",
            ToFsPath(exeName),
            "-SourceProcessId",
            std::to_string(context.processId),
            "-SourceWindow",
            std::to_string(context.window),
            "-Architecture",
            job.architecture,
            "-SourceArchitecture",
            GetBuildArchitecture(),
            "-FailureTitle",
            std::string(wxString(context.failureTitle).utf8_str()),
            "-FailureText",
            std::string(wxString(context.failureText).utf8_str())};
}

bool VerifyDownloadedPackage(const Job& job)
{
    // done is read first, so the result fields are looked at only after the job has finished.
    if (!job.done.load() || !job.succeeded || !job.isDownload)
        return false;
    std::wstring folder, name;
    SplitPath(job.packagePath, folder, name);
    // The folder is compared as plain text, so updatesFolder must carry no trailing slash. The
    // ending must also fit the job: .tmp.zip for portable, .tmp.exe otherwise.
    if (folder != job.updatesFolder || !IsPackageName(name) || name.ends_with(L".tmp.zip") != job.portable)
        return false;
    return VerifyPackage(ToFsPath(job.packagePath),
                         job.portable ? PackageKind::Portable : PackageKind::Installer, job.architecture,
                         job.ExpectedSize(), job.server.publicKey);
}

pid_t HandOverPackage(Job& job, const HandOverContext& context, const Spawner& spawn)
{
    // Calling an empty std::function would throw, so it is refused here like a failed check.
    if (!VerifyDownloadedPackage(job) || !spawn)
        return -1;
    const std::wstring target = TrimTargetFolder(context.programFolder);
    const std::vector<std::string> argv =
        job.portable ? BuildPortableUpdateArguments(job, context)
                     : BuildInstallerArguments(job.packagePath, context.processId, context.window, target);
    const pid_t pid = spawn(argv, ToFsPath(target));
    if (pid <= 0)
        return -1;
    // Set only after a successful start; on every failure above the job stays as it was.
    job.launched = true;
    return pid;
}

void CleanupPendingUpdatePackage(wxConfigBase& config, const std::wstring& updatesFolder)
{
    // A missing key reads as an empty string, which ends the cleanup below.
    const std::wstring path = config.Read(kPendingPackageKey, wxString()).ToStdWstring();
    std::wstring folder, name;
    SplitPath(path, folder, name);
    if (path.empty() || folder != TrimTargetFolder(updatesFolder) || !IsPackageName(name))
        return;
    const std::string fsPath = ToFsPath(path);
    // A file that is already gone counts as deleted; otherwise its key would stay in the
    // configuration for good.
    if (::unlink(fsPath.c_str()) != 0 && errno != ENOENT)
        return; // still in use: the next start tries again
    ::unlink((fsPath + kSignatureSuffix).c_str());
    config.DeleteEntry(kPendingPackageKey);
    config.Flush();
}
} // namespace AppUpdate
