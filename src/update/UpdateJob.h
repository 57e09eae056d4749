// An update job: one check (metadata into memory, parsed) or one download
// (package into the Updates folder, checked) on its own worker thread. The
// GUI side polls done and receivedBytes and may set cancel; it reads the other
// results only after it has seen done.
#pragma once

#include "update/AppUpdateMetadata.h"
#include "update/UpdateSettings.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace AppUpdate
{
struct Job
{
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
    std::atomic<uint32_t> receivedBytes{0};
    UpdateInfo info;
    std::string language;
    std::wstring metadataUrl;
    std::wstring updatesFolder;
    std::wstring packagePath; // the package; its signature lies beside it with ".sig"
    bool isDownload = false;
    bool succeeded = false;
    bool portable = false;
    bool launched = false; // handed over: the package outlives the job
    std::string architecture;
    UpdateServerSettings server;

    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    // Deletes a package (and its signature) that was not handed over.
    ~Job();

    // The size the download must have, from info.
    uint32_t ExpectedSize() const { return portable ? info.portableSize : info.installerSize; }
};

enum class JobKind
{
    Check,
    Download,
};

// What the application provides to every job.
struct JobEnvironment
{
    std::wstring metadataUrl;
    std::wstring baseFolder; // the program folder in portable mode, else the data folder
    std::string language;    // empty: the current locale's canonical name, or "en"
    bool portable = false;
    // An installer package can be started here. A system install is updated
    // by the system's package manager, so the program offers only the portable
    // package.
    bool installerRunsHere = true;
    UpdateServerSettings server;
};

constexpr int kCheckDeadlineMs = 60000;
constexpr int kDownloadDeadlineMs = 600000;

// baseFolder + "/Updates".
std::wstring UpdatesFolderFor(const std::wstring& baseFolder);

// Creates the job and starts its detached worker thread; when no thread can be
// started the job comes back done and failed.
std::shared_ptr<Job> StartUpdateJob(JobKind kind, const UpdateInfo& info, const std::string& architecture,
                                    const JobEnvironment& environment);
// Fills a job without starting it.
std::shared_ptr<Job> MakeUpdateJob(JobKind kind, const UpdateInfo& info, const std::string& architecture,
                                   const JobEnvironment& environment);
// The worker's body; sets done last.
void RunUpdateJob(const std::shared_ptr<Job>& job);
} // namespace AppUpdate
