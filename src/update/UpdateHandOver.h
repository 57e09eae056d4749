// Handing a verified package over: the installer, or our own program in its
// portable-update helper mode. Builds argument arrays (no shell, no quoting),
// checks the package again right before it is started, and removes a package
// left over from an earlier hand-over.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

class wxConfigBase;

namespace AppUpdate
{
struct Job;

struct HandOverContext
{
    std::wstring programFolder;  // folder of the running program
    std::wstring selfExecutable; // full path of the running program
    long processId = 0;
    uint64_t window = 0; // the main window's id, passed on to the installer
    std::wstring failureTitle = L"Quillmark updates";
    std::wstring failureText = L"Could not apply the portable update. See the log for details:";
};

// Trailing separators removed; the root folder keeps its one.
std::wstring TrimTargetFolder(const std::wstring& folder);

// package /S /UPDATEPID=<pid> /UPDATEHWND=<window> /D=<folder>, the folder last.
std::vector<std::string> BuildInstallerArguments(const std::wstring& package, long processId, uint64_t window,
                                                 const std::wstring& targetFolder);
// The running program in its helper mode, with the package and the program folder.
std::vector<std::string> BuildPortableUpdateArguments(const Job& job, const HandOverContext& context);

// A finished, successful download whose package still lies in the Updates
// folder under its own name and passes size, type and signature checks.
bool VerifyDownloadedPackage(const Job& job);

using Spawner = std::function<pid_t(const std::vector<std::string>& argv, const std::string& workFolder)>;
// Verifies the package, starts the installer or the helper through spawn and
// marks the job launched; returns the process id, or -1 with nothing started.
pid_t HandOverPackage(Job& job, const HandOverContext& context, const Spawner& spawn);

// Deletes the package named by "/updates/PendingPackage" (and its signature)
// when it lies in updatesFolder and is named qmu*.tmp.exe or qmu*.tmp.zip; the
// key goes once the file is gone.
void CleanupPendingUpdatePackage(wxConfigBase& config, const std::wstring& updatesFolder);
} // namespace AppUpdate
