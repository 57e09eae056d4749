// Applying a portable update package: the program's helper mode. It checks the
// package, stages its files while the running program still runs, asks that
// program to save and end, waits for exactly that process, swaps the staged
// files in with a rollback journal, starts the new program and cleans up.
// Only the program, its resources, the libraries it carries (lib/), licence
// texts, translations and sounds are replaced; every other file in the program
// folder stays as it is, and none is ever removed.
#pragma once

#include "platform/PosixProcess.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <wx/string.h>

namespace AppUpdate
{
struct UpdateServerSettings;

extern const char kPortableUpdateSwitch[]; // first argument of the helper mode
constexpr size_t kMaxArchiveEntries = 5000;
constexpr uint64_t kMaxEntryBytes = 134217728;
constexpr uint64_t kMaxExpandedBytes = 268435456;
constexpr int kExitWaitMs = 60000;

struct PortableUpdateRequest
{
    std::wstring archive;        // Updates/qmuXXXX.tmp.zip in the program folder
    std::wstring targetFolder;   // the program folder
    std::wstring executableName; // the running program's file name, kept for the new one
    long sourceProcessId = 0;
    uint64_t sourceWindow = 0;
    std::string architecture;       // of the package
    std::string sourceArchitecture; // of the running program
    std::wstring failureTitle = L"Quillmark updates";
    std::wstring failureText = L"Could not apply the portable update. See the log for details:";
    std::string publicKey; // the publisher's key from the helper's own settings
};

// What the helper needs from the system; tests put their own in.
class PortableUpdateHost
{
public:
    virtual ~PortableUpdateHost() = default;
    // Takes hold of the running program's process; false when it is gone.
    virtual bool AttachToSource(long processId) = 0;
    // Asks the running program to save everything and end; true when it agreed.
    virtual bool RequestShutdown(const PortableUpdateRequest& request) = 0;
    // Waits for exactly the attached process to end.
    virtual bool WaitForSourceExit(int timeoutMs) = 0;
    virtual bool StartProgram(const std::vector<std::string>& argv, const std::string& workFolder) = 0;
    virtual void ShowFailure(const wxString& title, const wxString& text) = 0;
    // Called once the journal is written (0) and after each file swapped in.
    virtual void OnSwapStep(size_t /*replaced*/) {}
};

// The host of the real helper: the exact source process through a pidfd, new
// programs through posix_spawn. Asking the running program to end, and showing
// a failure, are handed in by the start-up code.
class SystemPortableUpdateHost : public PortableUpdateHost
{
public:
    using ShutdownRequest = std::function<bool(const PortableUpdateRequest&)>;
    using FailureReport = std::function<void(const wxString& title, const wxString& text)>;

    SystemPortableUpdateHost(ShutdownRequest requestShutdown, FailureReport showFailure);
    bool AttachToSource(long processId) override;
    bool RequestShutdown(const PortableUpdateRequest& request) override;
    bool WaitForSourceExit(int timeoutMs) override;
    bool StartProgram(const std::vector<std::string>& argv, const std::string& workFolder) override;
    void ShowFailure(const wxString& title, const wxString& text) override;

private:
    ShutdownRequest m_requestShutdown;
    FailureReport m_showFailure;
    PosixProcess::ProcessHandle m_source;
};

// Full path of relative below root, or throws std::runtime_error with the
// reason (absolute, invalid part, escaping, a link on the way).
std::string GetPortableTarget(const std::string& root, const std::wstring& relative);

// Whether the swap may replace the file at relative: the program (a bare
// name) or one of the program's resources, libraries, licence texts, catalogues
// or sounds.
bool IsReplaceablePortableFile(const std::wstring& relative, bool isProgram);

// Runs the whole update; 0 on success, 1 on failure (reported through the host).
int ApplyPortableUpdate(const PortableUpdateRequest& request, PortableUpdateHost& host);

// args[0] is the program, args[1] kPortableUpdateSwitch.
bool IsPortableUpdateInvocation(const std::vector<wxString>& args);
// Reads the named parameters (-Archive, -TargetFolder, -ExecutableName,
// -SourceProcessId, -SourceWindow, -Architecture, -SourceArchitecture,
// -FailureTitle, -FailureText); false for unknown or incomplete ones.
bool ParsePortableUpdateArguments(const std::vector<wxString>& args, PortableUpdateRequest& request);
// The helper mode's entry: the key comes from settings, never from arguments.
int RunPortableUpdateHelper(const std::vector<wxString>& args, const UpdateServerSettings& settings,
                            PortableUpdateHost& host);
} // namespace AppUpdate
