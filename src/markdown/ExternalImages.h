// Images of Markdown notes fetched from http and https addresses: the
// download with its limits, the body of a download thread, the checks of SVG
// text, the size an SVG is rasterised at, the status texts, and the
// bookkeeping a note pane keeps for its downloads (jobs by address, the
// 64 MiB budget, at most three download threads in the whole process).
// Nothing here touches a window; the rasteriser is handed in by the pane.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <wx/buffer.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

namespace MarkdownImages
{
constexpr int kMaxExternalImageThreads = 3;
constexpr size_t kMaxExternalImageAddressChars = 4096;
constexpr size_t kMaxExternalImageBytes = 8388608;
constexpr size_t kExternalImageReadBytes = 16384;
constexpr size_t kMaxSvgTextBytes = 2097152;
constexpr int kMaxSvgSide = 8192;
constexpr int kSvgRasterSide = 2048;
constexpr size_t kExternalImagesBudget = 67108864;

// Limits of one download. The defaults are the program's; tests shorten them.
struct ExternalImageLimits
{
    long stepTimeoutMs = 5000;   // each of name resolution, connection, sending, receiving
    long wholeTimeoutMs = 30000; // the whole download including redirects
    int maxRedirects = 5;
    size_t maxBodyBytes = kMaxExternalImageBytes;

    // For tests only; both add to the normal checks and switch none of them off.
    std::string extraCaFile; // PEM file trusted in addition to the system's authorities
    std::string connectTo;   // curl's "host:port:address:port" mapping
};

// The body of a 200 response to a GET of address (http or https, no user or
// password, at most 4,096 characters, fragment not sent), redirects followed
// here with every hop checked again and no step from https down to http.
// Empty on any failure, refusal, limit or when cancelled is set. Blocking.
std::string DownloadExternalImage(const wxString& address, const std::atomic<bool>& cancelled,
                                  const ExternalImageLimits& limits = ExternalImageLimits());
std::string DownloadExternalImageUtf8(const std::string& address, const std::atomic<bool>& cancelled,
                                      const ExternalImageLimits& limits = ExternalImageLimits());

// reference resolved against the absolute address base (RFC 3986, strict);
// empty when base has no scheme.
std::string ResolveUrlReference(const std::string& base, const std::string& reference);

// The text of a downloaded SVG picture when it may be rasterised: 1 byte to
// 2 MiB, "<svg" in it, no NUL, no internal DTD subset, no second DOCTYPE and
// no "<!ENTITY"; a plain DOCTYPE declaration is removed. Empty otherwise.
std::string CheckSvgText(const std::string& text);
// The width and height of an SVG's root element (its width and height, or
// its viewBox), 0 by 0 when unknown.
wxSize GetSvgOwnSize(const std::string& svg);
// The size an SVG of its own size is rasterised at: at most 2,048 a side,
// keeping the proportions; 0 by 0 when a side is outside 1 to 8,192.
wxSize GetSvgRasterSize(const wxSize& ownSize);

// One download as the note pane and its download thread share it. The GUI
// thread reads image and svg only after it has seen finished; the thread
// writes them only before it sets finished. The buffers are plain values:
// copying them copies the bytes, so whichever side drops the job last may
// free it.
struct ExternalImageJob
{
    std::atomic<bool> cancelled{false}; // set by the GUI thread
    std::atomic<bool> finished{false};  // set by the download thread as its last access
    bool started = false;               // GUI thread only
    bool collected = false;             // GUI thread only; the job is final from here on
    bool overBudget = false;            // GUI thread only
    std::string image;                  // PNG bytes of the result
    std::string svg;                    // SVG text still to be rasterised on the GUI thread
};

// What a download thread receives and owns.
struct ExternalImageThreadArgument
{
    std::string address; // UTF-8
    std::shared_ptr<ExternalImageJob> job;
    std::atomic<int>* running = nullptr; // decremented as the thread ends
    ExternalImageLimits limits;
};

// The body of a download thread: download, decode to PNG (or keep checked
// SVG text), set finished, drop the job, then decrement the running count.
void RunExternalImageJob(std::unique_ptr<ExternalImageThreadArgument> argument);

// The count of running download threads of the whole process.
std::atomic<int>& ExternalImageThreadsRunning();
// Starts a detached thread running RunExternalImageJob; false when none could be started.
bool StartExternalImageThread(std::unique_ptr<ExternalImageThreadArgument> argument);
// Waits until no download thread runs, at most timeout; true when none runs.
// Called at shutdown after every pane has cancelled its downloads.
bool WaitForExternalImageThreads(std::chrono::milliseconds timeout);

// The text the renderer shows in place of an external image that resolved to
// nothing: mode is the external-images mode, job the address's job or null.
wxString GetExternalImageStatusText(int mode, const ExternalImageJob* job);

// The download bookkeeping of one note pane, on the GUI thread only. The pane
// runs Tick from its 100 ms pump timer while Tick reports jobs pending.
class ExternalImageDownloads
{
public:
    using JobMap = std::map<wxString, std::shared_ptr<ExternalImageJob>>;
    using ThreadStarter = std::function<bool(std::unique_ptr<ExternalImageThreadArgument>)>;
    // Turns checked SVG text into PNG bytes (on the GUI thread); empty when it cannot.
    using SvgRasteriser = std::function<std::string(const std::string& svg)>;

    explicit ExternalImageDownloads(SvgRasteriser rasterise = SvgRasteriser(),
                                    ThreadStarter start = &StartExternalImageThread,
                                    std::atomic<int>* running = &ExternalImageThreadsRunning());
    ~ExternalImageDownloads(); // cancels every job
    ExternalImageDownloads(const ExternalImageDownloads&) = delete;
    ExternalImageDownloads& operator=(const ExternalImageDownloads&) = delete;

    // Creates the address's job unless it exists; true when it was created
    // (the pane then starts its pump timer unless it runs).
    bool Request(const wxString& address);
    // The collected image of the address (a copy), else empty.
    wxMemoryBuffer GetImage(const wxString& address) const;
    // The status text of the address for the given mode.
    wxString GetStatus(int mode, const wxString& address) const;
    // Address to PNG bytes of every collected job with an image.
    std::map<wxString, wxMemoryBuffer> GetDownloaded() const;
    // Whether some collected job has an image.
    bool HasDownloaded() const;

    struct TickResult
    {
        bool collected = false; // something was collected: save (mode 2) and render again
        bool pending = false;   // some job is not collected yet: keep the pump running
    };
    // One pump tick: collect finished jobs within the budget, start new ones
    // while fewer than three threads run in the process.
    TickResult Tick();

    // Sets cancelled on every job and forgets them all.
    void CancelAll();
    // Cancels and forgets every job whose address is not in addresses; true
    // when one of them held a collected image (budget was freed).
    bool DropJobsNotIn(const std::set<wxString>& addresses);
    // Returns every over-budget job to its initial state; true when there was
    // one (the pane then starts its pump timer unless it runs).
    bool RequeueOverBudget();

    const JobMap& Jobs() const { return m_jobs; }
    // Bytes of all collected images.
    size_t BudgetInUse() const;
    // Limits handed to the download threads (tests shorten them).
    void SetLimits(const ExternalImageLimits& limits) { m_limits = limits; }

private:
    JobMap m_jobs;
    SvgRasteriser m_rasterise;
    ThreadStarter m_start;
    std::atomic<int>* m_running;
    ExternalImageLimits m_limits;
};
} // namespace MarkdownImages
