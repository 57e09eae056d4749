/*
 * Fetches web pictures on detached threads and hands them to the GUI thread as PNG bytes. Request
 * only records a job; Tick starts its thread, which follows redirects, decodes the body and sets
 * finished, and a later Tick rasterises any SVG text, applies the budget and marks the job
 * collected. Pane and thread share the job through shared_ptr, so a pane may forget it while its
 * thread still runs. The image and svg strings have no lock: finished hands them from the thread
 * to the GUI thread, and the readers here wait for collected.
 */
#include "markdown/ExternalImages.h"

#include "markdown/MarkdownHtml.h"
#include "markdown/MarkdownImageDecoding.h"
#include "markdown/MarkdownImages.h"
#include "markdown/MarkdownUtf8.h"
#include "platform/CurlRequest.h"
#include "text/EditorPositions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <curl/curl.h>
#include <mutex>
#include <thread>
#include <wx/image.h>
#include <wx/intl.h>

namespace MarkdownImages
{
namespace
{
// Characters as UTF-16 units, the way addresses are counted.
size_t Utf16Units(const std::string& text)
{
    return static_cast<size_t>(EditorPositions::CountUtf16(text.data(), text.size()));
}

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    for (size_t i = 0; prefix[i]; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// The five components of a URI reference (RFC 3986, appendix B).
struct UrlParts
{
    bool hasScheme = false;
    std::string scheme;
    bool hasAuthority = false;
    std::string authority;
    std::string path;
    bool hasQuery = false;
    std::string query;
    bool hasFragment = false;
    std::string fragment;
};

// Cuts text from left to right, with at as the start of what is left; nothing is decoded or
// rejected. "//h:8/a?b=1#c" gives authority h:8, path /a, query b=1 and fragment c.
UrlParts SplitUrl(const std::string& text)
{
    UrlParts p;
    size_t at = 0;
    const size_t colon = text.find_first_of(":/?#");
    // A colon ends a scheme only when it comes before any slash, question mark or hash: "a/b:c" is
    // all path.
    if (colon != std::string::npos && colon > 0 && text[colon] == ':')
    {
        p.hasScheme = true;
        p.scheme = text.substr(0, colon);
        at = colon + 1;
    }
    if (text.compare(at, 2, "//") == 0)
    {
        const size_t end = std::min(text.find_first_of("/?#", at + 2), text.size());
        p.hasAuthority = true;
        p.authority = text.substr(at + 2, end - at - 2);
        at = end;
    }
    const size_t pathEnd = std::min(text.find_first_of("?#", at), text.size());
    p.path = text.substr(at, pathEnd - at);
    at = pathEnd;
    if (at < text.size() && text[at] == '?')
    {
        const size_t end = std::min(text.find('#', at), text.size());
        p.hasQuery = true;
        p.query = text.substr(at + 1, end - at - 1);
        at = end;
    }
    if (at < text.size() && text[at] == '#')
    {
        p.hasFragment = true;
        p.fragment = text.substr(at + 1);
    }
    return p;
}

// Moves input to output one segment at a time, and a "/../" takes the last segment back off
// output. "/a/b/../c" puts "/a" and "/b" in output, drops "/b" and ends as "/a/c". Every branch
// shortens input, so the loop ends.
std::string RemoveDotSegments(std::string input)
{
    std::string output;
    while (!input.empty())
    {
        if (input.compare(0, 3, "../") == 0)
            input.erase(0, 3);
        else if (input.compare(0, 2, "./") == 0)
            input.erase(0, 2);
        else if (input.compare(0, 3, "/./") == 0)
            input.erase(0, 2);
        else if (input == "/.")
            input = "/";
        else if (input.compare(0, 4, "/../") == 0 || input == "/..")
        {
            // The slash of the next segment stays, so "/../c" becomes "/c". When output is already
            // empty there is nothing to take off, and surplus ".." segments have no effect.
            input = input.size() == 3 ? std::string("/") : input.substr(3);
            const size_t slash = output.rfind('/');
            output.erase(slash == std::string::npos ? 0 : slash);
        }
        else if (input == "." || input == "..")
            input.clear();
        else
        {
            const size_t end = input.find('/', input[0] == '/' ? 1 : 0);
            output += input.substr(0, end);
            input.erase(0, end == std::string::npos ? input.size() : end);
        }
    }
    return output;
}

std::string JoinUrl(const UrlParts& p)
{
    std::string out;
    if (p.hasScheme)
        out += p.scheme + ":";
    if (p.hasAuthority)
        out += "//" + p.authority;
    out += p.path;
    if (p.hasQuery)
        out += "?" + p.query;
    if (p.hasFragment)
        out += "#" + p.fragment;
    return out;
}

// The address as it is requested: without fragment; empty when it is refused.
std::string RequestAddress(const std::string& address)
{
    UrlParts p = SplitUrl(address);
    std::string scheme = p.scheme;
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!p.hasAuthority || (scheme != "http" && scheme != "https") ||
        p.authority.find('@') != std::string::npos)
        return std::string();
    // The host and port must be what curl understands them to be.
    CURLU* url = curl_url();
    if (!url)
        return std::string();
    char* host = nullptr;
    char* user = nullptr;
    // curl must find a non-empty host and report that there is no user: CURLUE_NO_USER is the
    // wanted answer here, not an error. What curl parsed serves only as a check; the result is
    // joined from p.
    const bool ok = curl_url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK &&
                    curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host &&
                    curl_url_get(url, CURLUPART_USER, &user, 0) == CURLUE_NO_USER;
    curl_free(host);
    curl_free(user);
    curl_url_cleanup(url);
    if (!ok)
        return std::string();
    p.hasFragment = false;
    if (p.path.empty())
        p.path = "/";
    return JoinUrl(p);
}

// The callbacks keep references to cancelled and body, so both must outlive the request.
CurlRequest::Request MakeRequest(const std::string& url, const std::atomic<bool>& cancelled,
                                 const ExternalImageLimits& limits,
                                 std::chrono::steady_clock::time_point deadline, std::string& body)
{
    CurlRequest::Request r;
    r.url = url;
    r.protocols = "http,https";
    r.userAgent = "Quillmark Markdown images";
    r.connectTimeoutMs = 2 * limits.stepTimeoutMs; // name resolution, then connection
    r.stallMs = limits.stepTimeoutMs;              // sending and receiving
    r.deadline = deadline;
    r.chunkBytes = kExternalImageReadBytes;
    r.limit = limits.maxBodyBytes;
    r.extraCaFile = limits.extraCaFile;
    r.connectTo = limits.connectTo;
    r.stop = [&cancelled] { return cancelled.load(); };
    r.body = [&body](const char* data, size_t size)
    {
        body.append(data, size);
        return true;
    };
    return r;
}

// Accepts a number followed directly by an absolute unit in lower case, or by none, and converts
// it at 96 pixels an inch: 12pt is 12 * 96 / 72 = 16 pixels. On false, pixels is left untouched.
bool ReadSvgLength(const std::string& value, double& pixels)
{
    size_t b = value.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return false;
    const char* first = value.data() + b;
    const char* last = value.data() + value.size();
    double number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || !std::isfinite(number))
        return false;
    std::string unit(end, last);
    // When only blanks are left the search gives npos, and npos + 1 is 0, so the erase empties
    // unit and the number counts as pixels.
    unit.erase(unit.find_last_not_of(" \t\r\n") + 1);
    static const std::pair<const char*, double> units[] = {
        {"", 1.0},           {"px", 1.0},         {"pt", 96.0 / 72.0}, {"pc", 16.0},
        {"mm", 96.0 / 25.4}, {"cm", 96.0 / 2.54}, {"in", 96.0}};
    for (const auto& [name, factor] : units)
        if (unit == name)
        {
            pixels = number * factor;
            return true;
        }
    return false; // percentages and font-relative units: the viewBox decides
}

// The value of attribute name in the attribute text of a tag.
bool FindAttribute(const std::string& tag, const char* name, std::string& value)
{
    const std::string n(name);
    for (size_t at = tag.find(n); at != std::string::npos; at = tag.find(n, at + 1))
    {
        // The blank before the name is required so that width does not match inside stroke-width;
        // the search then goes on to the next hit.
        if (at == 0 || !std::isspace(static_cast<unsigned char>(tag[at - 1])))
            continue;
        size_t i = at + n.size();
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i])))
            ++i;
        if (i >= tag.size() || tag[i] != '=')
            continue;
        ++i;
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i])))
            ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\''))
            continue;
        const size_t close = tag.find(tag[i], i + 1);
        if (close == std::string::npos)
            return false;
        value = tag.substr(i + 1, close - i - 1);
        return true;
    }
    return false;
}

int RoundSide(double value)
{
    // The negated test also catches NaN, and the upper bound keeps the rounded value well within
    // int. 0.5 gives 1, while 0.4 gives 0, which callers take as unknown.
    if (!(value >= 0.5) || value > 1e6)
        return 0;
    return static_cast<int>(std::lround(value));
}

// Makes sure the image handlers are registered before download threads decode.
void PrepareDecoders()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       wxImage pixel(1, 1);
                       const wxMemoryBuffer png = EncodePng(pixel);
                       ConvertImageDataToPng(png);
                   });
}
} // namespace

// The leftmost component present in the reference decides how much is inherited from base. With a
// base path /a/b and query x, "?y" gives /a/b?y, "../c" gives /c, and "//k/z" keeps only the
// scheme. The fragment of base is not inherited.
std::string ResolveUrlReference(const std::string& base, const std::string& reference)
{
    const UrlParts b = SplitUrl(base);
    if (!b.hasScheme)
        return std::string();
    const UrlParts r = SplitUrl(reference);
    UrlParts t;
    if (r.hasScheme)
    {
        t = r;
        t.path = RemoveDotSegments(r.path);
    }
    else
    {
        if (r.hasAuthority)
        {
            t.hasAuthority = true;
            t.authority = r.authority;
            t.path = RemoveDotSegments(r.path);
            t.hasQuery = r.hasQuery;
            t.query = r.query;
        }
        else
        {
            if (r.path.empty())
            {
                t.path = b.path;
                t.hasQuery = r.hasQuery || b.hasQuery;
                t.query = r.hasQuery ? r.query : b.query;
            }
            else
            {
                if (r.path[0] == '/')
                    t.path = RemoveDotSegments(r.path);
                else
                {
                    std::string merged;
                    // Without the added slash, host h and reference c would join to hc.
                    if (b.hasAuthority && b.path.empty())
                        merged = "/" + r.path;
                    else
                    {
                        const size_t slash = b.path.rfind('/');
                        merged = (slash == std::string::npos ? std::string() : b.path.substr(0, slash + 1)) +
                                 r.path;
                    }
                    t.path = RemoveDotSegments(merged);
                }
                t.hasQuery = r.hasQuery;
                t.query = r.query;
            }
            t.hasAuthority = b.hasAuthority;
            t.authority = b.authority;
        }
        t.hasScheme = true;
        t.scheme = b.scheme;
    }
    t.hasFragment = r.hasFragment;
    t.fragment = r.fragment;
    return JoinUrl(t);
}

std::string DownloadExternalImage(const wxString& address, const std::atomic<bool>& cancelled,
                                  const ExternalImageLimits& limits)
{
    return DownloadExternalImageUtf8(MarkdownUtf8::FromWx(address), cancelled, limits);
}

std::string DownloadExternalImageUtf8(const std::string& address, const std::atomic<bool>& cancelled,
                                      const ExternalImageLimits& limits)
{
    // Taken once before the loop, so that all hops share one time allowance.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.wholeTimeoutMs);
    std::string current = address;
    for (int redirects = 0;;)
    {
        if (cancelled.load() || std::chrono::steady_clock::now() >= deadline ||
            Utf16Units(current) > kMaxExternalImageAddressChars || !MarkdownHtml::IsWebUrlUtf8(current))
            return std::string();
        const std::string url = RequestAddress(current);
        if (url.empty())
            return std::string();
        // Declared inside the loop, so that the body of a redirect does not end up in front of the
        // picture's bytes.
        std::string body;
        const CurlRequest::Response response =
            CurlRequest::Perform(MakeRequest(url, cancelled, limits, deadline, body));
        if (!response.performed)
            return std::string();
        if (response.IsRedirect())
        {
            if (!response.hasLocation || Utf16Units(response.location) > kMaxExternalImageAddressChars)
                return std::string();
            // A relative location refers to the address that gave this answer, so it is resolved
            // against current and not against the first address.
            const std::string next = ResolveUrlReference(current, response.location);
            if (next.empty() || (StartsWithNoCase(current, "https:") && !StartsWithNoCase(next, "https://")))
                return std::string();
            // With the default of 5, the fifth redirect is followed and the sixth ends the
            // download, so at most six requests are made.
            if (++redirects > limits.maxRedirects)
                return std::string();
            current = next;
            continue;
        }
        if (!response.Succeeded() || cancelled.load())
            return std::string();
        return body;
    }
}

std::string CheckSvgText(const std::string& source)
{
    if (source.empty() || source.size() > kMaxSvgTextBytes)
        return std::string();
    std::string text = source;
    const size_t doctype = text.find("<!DOCTYPE");
    if (doctype != std::string::npos)
    {
        // A '[' before the first '>' means an internal subset, which is refused; one further on in
        // the picture is ignored.
        const size_t close = text.find('>', doctype);
        const size_t subset = text.find('[', doctype);
        if (close == std::string::npos || (subset != std::string::npos && subset < close))
            return std::string();
        text.erase(doctype, close - doctype + 1);
    }
    // Tested after the removal, so that text joined by the cut is tested too and a second DOCTYPE
    // shows up here.
    if (text.find("<svg") == std::string::npos || text.find('\0') != std::string::npos ||
        text.find("<!DOCTYPE") != std::string::npos || text.find("<!ENTITY") != std::string::npos)
        return std::string();
    return text;
}

// Width and height fall back to the viewBox separately. A viewBox of "0 0 24 12" without the other
// two attributes gives 24 by 12; a width of 100% is turned down by ReadSvgLength and becomes 24 as
// well.
wxSize GetSvgOwnSize(const std::string& svg)
{
    const size_t open = svg.find("<svg");
    if (open == std::string::npos)
        return wxSize(0, 0);
    const size_t close = svg.find('>', open);
    const std::string tag =
        svg.substr(open + 4, close == std::string::npos ? std::string::npos : close - open - 4);
    double viewBox[4] = {0, 0, 0, 0};
    std::string value;
    bool hasViewBox = false;
    if (FindAttribute(tag, "viewBox", value))
    {
        std::replace(value.begin(), value.end(), ',', ' ');
        const char* p = value.data();
        const char* end = value.data() + value.size();
        int n = 0;
        for (; n < 4; ++n)
        {
            while (p < end && std::isspace(static_cast<unsigned char>(*p)))
                ++p;
            const auto [next, error] = std::from_chars(p, end, viewBox[n]);
            if (error != std::errc())
                break;
            p = next;
        }
        hasViewBox = n == 4;
    }
    double width = 0, height = 0;
    if (!FindAttribute(tag, "width", value) || !ReadSvgLength(value, width))
        width = hasViewBox ? viewBox[2] : 0;
    if (!FindAttribute(tag, "height", value) || !ReadSvgLength(value, height))
        height = hasViewBox ? viewBox[3] : 0;
    const int w = RoundSide(width), h = RoundSide(height);
    return w > 0 && h > 0 ? wxSize(w, h) : wxSize(0, 0);
}

wxSize GetSvgRasterSize(const wxSize& own)
{
    const int w = own.GetWidth(), h = own.GetHeight();
    if (w < 1 || w > kMaxSvgSide || h < 1 || h > kMaxSvgSide)
        return wxSize(0, 0);
    // One factor for both sides keeps the proportions, and the 1.0 prevents enlargement: 4096 by
    // 1024 gives f = 0.5 and so 2048 by 512. The lower bound of 1 matters for thin pictures: with
    // 8192 by 1 the height comes to 0.25, rounds to 0 and is raised to 1.
    const double f = std::min({1.0, double(kSvgRasterSide) / w, double(kSvgRasterSide) / h});
    return wxSize(std::max(1, static_cast<int>(std::lround(w * f))),
                  std::max(1, static_cast<int>(std::lround(h * f))));
}

void RunExternalImageJob(std::unique_ptr<ExternalImageThreadArgument> argument)
{
    std::shared_ptr<ExternalImageJob> job = std::move(argument->job);
    std::atomic<int>* running = argument->running;
    if (!job)
    {
        argument.reset();
        if (running)
            running->fetch_sub(1);
        return;
    }
    // An exception leaving a thread's function would end the process, so it is swallowed. The
    // steps after the block still have to run, or the job would stay pending and its place among
    // the running threads would stay taken.
    try
    {
        const std::string bytes =
            DownloadExternalImageUtf8(argument->address, job->cancelled, argument->limits);
        if (!job->cancelled.load() && !bytes.empty())
        {
            const wxMemoryBuffer png = ConvertImageDataToPng(bytes.data(), bytes.size());
            if (png.GetDataLen() > 0)
                job->image.assign(static_cast<const char*>(png.GetData()), png.GetDataLen());
            else
                job->svg = CheckSvgText(bytes);
        }
    }
    catch (...)
    {
    }
    // The order matters. finished is set after the last write to image and svg, because Tick reads
    // them once it sees the flag. The job is dropped before the count falls, so that a count of
    // zero means no thread still holds a job.
    argument.reset();
    job->finished.store(true);
    job.reset();
    if (running)
        running->fetch_sub(1);
}

std::atomic<int>& ExternalImageThreadsRunning()
{
    static std::atomic<int> running{0};
    return running;
}

// The std::thread constructor throws when no thread can be created. The argument is then freed
// without touching the running count, so a caller that raised the count must lower it again, as
// Tick does.
bool StartExternalImageThread(std::unique_ptr<ExternalImageThreadArgument> argument)
{
    try
    {
        std::thread(&RunExternalImageJob, std::move(argument)).detach();
        return true;
    }
    catch (...)
    {
        return false;
    }
}

// Detached threads cannot be joined, so their count is polled. A zero timeout tests it once
// without sleeping.
bool WaitForExternalImageThreads(std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (ExternalImageThreadsRunning().load() > 0)
    {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// An over-budget job is also collected, so overBudget has to be asked first. collected is taken as
// failure without a look at image.
wxString GetExternalImageStatusText(int mode, const ExternalImageJob* job)
{
    if (mode == 0)
        return wxGetTranslation("(External image loading disabled. Change this in Options -> Interface -> "
                                "Markdown preview -> Images.)");
    if (!job)
        return wxGetTranslation("(External image unavailable)");
    if (job->overBudget)
        return wxGetTranslation("(External image cache limit reached)");
    if (job->collected)
        return wxGetTranslation("(Could not load external image)");
    return wxGetTranslation("(Loading image...)");
}

ExternalImageDownloads::ExternalImageDownloads(SvgRasteriser rasterise, ThreadStarter start,
                                               std::atomic<int>* running)
    : m_rasterise(std::move(rasterise)), m_start(std::move(start)), m_running(running)
{
    PrepareDecoders();
}

ExternalImageDownloads::~ExternalImageDownloads()
{
    CancelAll();
}

// An existing job counts whatever its state, so a failed address is not tried again until its job
// has been dropped.
bool ExternalImageDownloads::Request(const wxString& address)
{
    if (m_jobs.count(address))
        return false;
    m_jobs.emplace(address, std::make_shared<ExternalImageJob>());
    return true;
}

wxMemoryBuffer ExternalImageDownloads::GetImage(const wxString& address) const
{
    wxMemoryBuffer out;
    const auto it = m_jobs.find(address);
    // The image may be read only once the job is collected, as its thread could still be writing
    // it before that.
    if (it != m_jobs.end() && it->second->collected && !it->second->image.empty())
        out.AppendData(it->second->image.data(), it->second->image.size());
    return out;
}

wxString ExternalImageDownloads::GetStatus(int mode, const wxString& address) const
{
    const auto it = m_jobs.find(address);
    return GetExternalImageStatusText(mode, it == m_jobs.end() ? nullptr : it->second.get());
}

std::map<wxString, wxMemoryBuffer> ExternalImageDownloads::GetDownloaded() const
{
    std::map<wxString, wxMemoryBuffer> out;
    for (const auto& [address, job] : m_jobs)
        if (job->collected && !job->image.empty())
            out[address].AppendData(job->image.data(), job->image.size());
    return out;
}

bool ExternalImageDownloads::HasDownloaded() const
{
    for (const auto& [address, job] : m_jobs)
        if (job->collected && !job->image.empty())
            return true;
    return false;
}

size_t ExternalImageDownloads::BudgetInUse() const
{
    size_t used = 0;
    for (const auto& [address, job] : m_jobs)
        if (job->collected)
            used += job->image.size();
    return used;
}

// A job goes from requested to started to collected over several ticks, in address order.
// Collecting is tried before starting, so a job whose thread could not start is collected by the
// next tick with an empty image and then reads as failed.
ExternalImageDownloads::TickResult ExternalImageDownloads::Tick()
{
    TickResult result;
    size_t used = BudgetInUse();
    for (const auto& [address, job] : m_jobs)
    {
        if (job->started && !job->collected && job->finished.load())
        {
            if (job->image.empty() && !job->svg.empty())
            {
                if (m_rasterise)
                {
                    std::string png = m_rasterise(job->svg);
                    // A missing rasteriser, an empty result and a PNG that is too large all leave
                    // image empty, and the job ends as failed.
                    if (png.size() <= kMaxPngBytes)
                        job->image = std::move(png);
                }
                std::string().swap(job->svg);
            }
            // With 60 MiB in use, a 5 MiB image would make 65, more than the 64 MiB budget, and is
            // dropped, while 4 MiB just fits. An empty image adds nothing, so a failed job is not
            // marked over budget even when the budget is full.
            const size_t counted = std::min(used, kExternalImagesBudget);
            if (counted + job->image.size() > kExternalImagesBudget)
            {
                std::string().swap(job->image);
                job->overBudget = true;
            }
            used += job->image.size();
            job->collected = true;
            result.collected = true;
        }
        if (!job->started && m_running->load() < kMaxExternalImageThreads)
        {
            job->started = true;
            // Raised before the start, since the thread may end and lower the count before m_start
            // returns.
            m_running->fetch_add(1);
            auto argument = std::make_unique<ExternalImageThreadArgument>();
            argument->address = MarkdownUtf8::FromWx(address);
            argument->job = job;
            argument->running = m_running;
            argument->limits = m_limits;
            if (!m_start(std::move(argument)))
            {
                // No thread will do these two steps, so they are done here. Setting finished lets
                // the next tick collect the job instead of leaving it pending.
                m_running->fetch_sub(1);
                job->finished.store(true);
            }
        }
        if (!job->collected)
            result.pending = true;
    }
    return result;
}

// Asks the threads to stop but does not wait for them. A running thread keeps its own reference,
// so clearing the map frees only jobs that no thread holds.
void ExternalImageDownloads::CancelAll()
{
    for (const auto& [address, job] : m_jobs)
        job->cancelled.store(true);
    m_jobs.clear();
}

bool ExternalImageDownloads::DropJobsNotIn(const std::set<wxString>& addresses)
{
    bool freed = false;
    for (auto it = m_jobs.begin(); it != m_jobs.end();)
    {
        if (addresses.count(it->first))
        {
            ++it;
            continue;
        }
        it->second->cancelled.store(true);
        // A download still running has taken nothing from the budget yet, so cancelling it does
        // not count as freeing any.
        freed = freed || (it->second->collected && !it->second->image.empty());
        it = m_jobs.erase(it);
    }
    return freed;
}

// The same job object is used again. That works because a collected job has finished set, after
// which its thread no longer touches it, and because Tick has emptied image and svg. The address
// is then downloaded afresh by later ticks.
bool ExternalImageDownloads::RequeueOverBudget()
{
    bool any = false;
    for (const auto& [address, job] : m_jobs)
        if (job->overBudget)
        {
            job->finished.store(false);
            job->collected = job->overBudget = job->started = false;
            any = true;
        }
    return any;
}
} // namespace MarkdownImages
