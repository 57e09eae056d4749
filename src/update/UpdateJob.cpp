/*
 * Builds update jobs and runs them on a detached thread: a check fetches and parses metadata, a
 * download fetches a package and its signature, verifies them and gives the package its final
 * name. MakeUpdateJob copies all the worker needs into the Job, and RunUpdateJob picks the branch
 * and publishes the outcome through done. Caller and worker share the Job by shared_ptr, so
 * whichever lets go last runs the destructor that cleans up.
 */
#include "update/UpdateJob.h"

#include "common/FileIdentity.h"
#include "platform/PosixFiles.h"
#include "update/HttpsTransfer.h"
#include "update/PackageVerifier.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <wx/filename.h>
#include <wx/intl.h>

namespace AppUpdate
{
namespace
{
// A new empty file "qmuXXXX.tmp" (XXXX hexadecimal) in folder, open for writing.
int CreateUniquePackageFile(const std::wstring& folder, std::wstring& path)
{
    // Four hex digits give 65536 names, so a clash with a leftover file is possible and simply
    // draws again, up to 256 times.
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 256; ++attempt)
    {
        wchar_t name[16];
        std::swprintf(name, 16, L"qmu%04X.tmp", static_cast<unsigned>(random() & 0xFFFF));
        const std::wstring candidate = folder + L"/" + name;
        // O_EXCL makes creation and the test for an existing name one step, so a file or link
        // already there is never opened or truncated.
        const int fd =
            ::open(ToFsPath(candidate).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0)
        {
            path = candidate;
            return fd;
        }
        // Only a taken name is worth another draw; an error such as a missing folder would repeat
        // each time.
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// Fails when path already exists and leaves that file alone: the unlink is reached only after this
// call created the file itself. A short write counts as failure.
bool WriteNewFile(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    const bool ok =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok)
        ::unlink(path.c_str());
    return ok;
}

bool RunCheck(Job& job)
{
    std::string body;
    TransferRequest request;
    request.url = job.metadataUrl;
    request.limit = kMaxMetadataTransferBytes;
    request.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCheckDeadlineMs);
    request.memory = &body;
    // cancel is tested after the transfer too, so a cancelled check never parses into job.info.
    return HttpsGet(job, request) && !job.cancel.load() &&
           ParseUpdateInfo(body, job.language, job.info, GetBuildArchitecture(), job.server.host);
}

bool RunDownload(Job& job)
{
    // With wxPATH_MKDIR_FULL missing parents are created and an existing folder counts as success.
    if (!wxFileName::Mkdir(job.updatesFolder, 0700, wxPATH_MKDIR_FULL))
        return false;
    std::wstring path;
    const int fd = CreateUniquePackageFile(job.updatesFolder, path);
    if (fd < 0)
        return false;
    // Set before the transfer starts, so the destructor finds the partial file whichever later
    // step fails.
    job.packagePath = path;
    const std::string fsPath = ToFsPath(path);
    const PackageKind kind = job.portable ? PackageKind::Portable : PackageKind::Installer;
    const uint32_t expected = job.ExpectedSize();

    TransferRequest request;
    request.url = job.portable ? job.info.portableUrl : job.info.installerUrl;
    request.limit = expected;
    request.exact = true;
    request.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDownloadDeadlineMs);
    request.fd = fd;
    // A size of 0 in the metadata fails here without any request being sent.
    bool ok = expected > 0 && HttpsGet(job, request) && !job.cancel.load() && ::fsync(fd) == 0;

    // The detached signature, within the same deadline.
    std::string signature;
    if (ok)
    {
        // The copy keeps the deadline already computed, so the signature gets only what the
        // package left of the 600 seconds. The fd is cleared because these bytes go to memory, not
        // into the package.
        TransferRequest sigRequest = request;
        sigRequest.url = request.url + L".sig";
        sigRequest.limit = kSignatureBytes;
        sigRequest.fd = -1;
        sigRequest.memory = &signature;
        sigRequest.reportProgress = false;
        ok = HttpsGet(job, sigRequest) && !job.cancel.load();
    }
    // The short circuit matters: the file is examined only after both transfers succeeded, and the
    // signature only after the format fits the package kind.
    ok =
        ok &&
        (kind == PackageKind::Portable ? IsZipFile(fsPath) : IsElfExecutableFile(fsPath, job.architecture)) &&
        VerifyDetachedSignature(fsPath, signature, job.server.publicKey);
    // The file was created with mode 0600 and becomes executable only once its signature has been
    // verified.
    if (ok && kind == PackageKind::Installer)
        ok = ::fchmod(fd, 0700) == 0;
    if (ok)
    {
        // The suffix is appended, not exchanged: qmu1A2B.tmp becomes qmu1A2B.tmp.zip or
        // qmu1A2B.tmp.exe.
        const std::wstring finalPath = path + (job.portable ? L".zip" : L".exe");
        ok = PosixFiles::DurableRename(fd, fsPath, ToFsPath(finalPath), true);
        if (ok)
        {
            // Follows the rename before the signature is written; if that write fails, the
            // destructor still deletes the package under its new name.
            job.packagePath = finalPath;
            ok = WriteNewFile(ToFsPath(finalPath) + kSignatureSuffix, signature);
        }
    }
    ::close(fd);
    return ok;
}
} // namespace

Job::~Job()
{
    // A check leaves packagePath empty and deletes nothing. After a failed download the signature
    // may not exist; its unlink then fails without consequence.
    if (!packagePath.empty() && !launched)
    {
        const std::string path = ToFsPath(packagePath);
        ::unlink(path.c_str());
        ::unlink((path + kSignatureSuffix).c_str());
    }
}

std::wstring UpdatesFolderFor(const std::wstring& baseFolder)
{
    std::wstring base = baseFolder;
    // "/home/a//" gives "/home/a/Updates"; the size test keeps a lone "/" from being stripped to
    // nothing.
    while (base.size() > 1 && base.back() == L'/')
        base.pop_back();
    return base + L"/Updates";
}

std::shared_ptr<Job> MakeUpdateJob(JobKind kind, const UpdateInfo& info, const std::string& architecture,
                                   const JobEnvironment& environment)
{
    auto job = std::make_shared<Job>();
    job->language = environment.language;
    if (job->language.empty())
    {
        // wxGetLocale returns null when no locale object has been set up.
        const wxLocale* locale = wxGetLocale();
        job->language = locale ? std::string(locale->GetCanonicalName().utf8_str()) : std::string();
        if (job->language.empty())
            job->language = "en";
    }
    job->metadataUrl = environment.metadataUrl;
    job->updatesFolder = UpdatesFolderFor(environment.baseFolder);
    job->portable = environment.portable;
    job->isDownload = kind == JobKind::Download;
    job->info = info;
    job->architecture = architecture;
    job->server = environment.server;
    return job;
}

void RunUpdateJob(const std::shared_ptr<Job>& job)
{
    bool ok = false;
    // An exception leaving a thread's function would end the whole program, and done would never
    // be set for the polling side.
    try
    {
        ok = job->isDownload ? RunDownload(*job) : RunCheck(*job);
    }
    catch (...)
    {
        ok = false;
    }
    // succeeded is a plain bool, so it must be written before the atomic store: whoever sees done
    // as true then also sees this value.
    job->succeeded = ok;
    job->done.store(true);
}

std::shared_ptr<Job> StartUpdateJob(JobKind kind, const UpdateInfo& info, const std::string& architecture,
                                    const JobEnvironment& environment)
{
    std::shared_ptr<Job> job = MakeUpdateJob(kind, info, architecture, environment);
    try
    {
        // The lambda holds its own shared_ptr, which keeps the Job alive if the caller drops it
        // while the worker runs.
        std::thread([job] { RunUpdateJob(job); }).detach();
    }
    catch (const std::system_error&)
    {
        job->succeeded = false;
        job->done.store(true);
    }
    return job;
}
} // namespace AppUpdate
