/*
 * Downloads one HTTPS resource into memory or a file descriptor, within a size limit and a
 * deadline. HttpsGet follows redirects itself, one request at a time, so that every new address
 * passes the same URL check as the first. For each request PerformHop sets up a curl handle whose
 * callbacks record status, headers and byte count in a Hop, and HttpsGet judges that record
 * afterwards. Cancelling the job or passing the deadline stops the transfer from within the
 * callbacks.
 */
#include "updater/HttpsTransfer.h"

#include "updater/AppUpdateMetadata.h"
#include "updater/UpdateJob.h"

#include <cerrno>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>

namespace AppUpdate
{
namespace
{
// Compared with the raw header value in bytes, before decoding. A longer one fails the download
// and is not cut.
constexpr size_t kMaxLocationChars = 4098;

// The record of a single request, made afresh for each redirect so that nothing carries over.
// contentLength means something only while hasLength is true.
struct Hop
{
    Job* job = nullptr;
    const TransferRequest* request = nullptr;
    long status = 0;
    bool headersDone = false;
    bool hasLocation = false;
    std::string location;
    bool hasLength = false;
    uint64_t contentLength = 0;
    uint64_t total = 0;
    bool refused = false; // one of our own checks stopped the transfer
};

// Uses the steady clock, so changing the system time neither shortens nor extends the deadline.
bool Expired(const Hop& hop)
{
    return hop.job->cancel.load() || std::chrono::steady_clock::now() >= hop.request->deadline;
}

// Only text is lowered, so prefix must be given in lower case.
bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    for (size_t i = 0; prefix[i]; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

std::string Trimmed(const std::string& text)
{
    const size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    const size_t e = text.find_last_not_of(" \t\r\n");
    return text.substr(b, e - b + 1);
}

// Takes digits only, with no sign or space. Nineteen digits at most reach 9999999999999999999,
// which still fits in 64 bits, so the multiplication can't overflow. On failure value may hold a
// partial number.
bool ParseDecimal(const std::string& text, uint64_t& value)
{
    if (text.empty() || text.size() > 19)
        return false;
    value = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

bool IsRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// curl calls this once per header line. Returning anything but the line's byte count makes curl
// abort the transfer, which is how unwanted responses are cut short.
size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    Hop& hop = *static_cast<Hop*>(user);
    const size_t bytes = size * count;
    const std::string line(data, bytes);
    if (StartsWithNoCase(line, "http/"))
    {
        const size_t space = line.find(' ');
        uint64_t code = 0;
        // In "HTTP/1.1 200 OK" the three characters after the first space give 200. A malformed
        // line gives 0, which HttpsGet rejects.
        hop.status = space != std::string::npos && ParseDecimal(line.substr(space + 1, 3), code)
                         ? static_cast<long>(code)
                         : 0;
        // A status line begins a new response, so fields from an interim one before it must not
        // survive.
        hop.hasLocation = hop.hasLength = false;
        hop.location.clear();
    }
    else if (StartsWithNoCase(line, "location:"))
    {
        hop.location = Trimmed(line.substr(9));
        hop.hasLocation = true;
    }
    else if (StartsWithNoCase(line, "content-length:"))
    {
        hop.hasLength = ParseDecimal(Trimmed(line.substr(15)), hop.contentLength);
        if (!hop.hasLength)
        {
            hop.refused = true;
            return 0;
        }
    }
    else if (Trimmed(line).empty())
    {
        if (hop.status >= 100 && hop.status < 200)
            return bytes; // an interim response; the real one follows
        // Set before the early returns below, because HttpsGet must still recognise a redirect
        // after curl was told to abort.
        hop.headersDone = true;
        // Nothing but a 200 has a body we want; the length is checked before any byte is read.
        if (hop.status != 200)
            return 0;
        const TransferRequest& r = *hop.request;
        // With exact set, limit is the required size: for a limit of 1000, a declared 999 is
        // refused. Without it 999 passes and 1001 doesn't.
        if (hop.hasLength && (hop.contentLength > r.limit || (r.exact && hop.contentLength != r.limit)))
        {
            hop.refused = true;
            return 0;
        }
    }
    return bytes;
}

// write may accept only part of the data or be interrupted by a signal, so it repeats until
// everything is written. A result of zero counts as failure, which avoids an endless loop.
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    Hop& hop = *static_cast<Hop*>(user);
    const size_t bytes = size * count;
    const TransferRequest& r = *hop.request;
    // Counts the bytes really received, so the limit also holds when the server declared no
    // length. The test comes before storing, so nothing past the limit is kept.
    if (hop.status != 200 || Expired(hop) || hop.total + bytes > r.limit)
    {
        hop.refused = true;
        return 0;
    }
    if (r.memory)
        r.memory->append(data, bytes);
    else if (!WriteAll(r.fd, data, bytes))
    {
        hop.refused = true;
        return 0;
    }
    hop.total += bytes;
    if (r.reportProgress)
        hop.job->receivedBytes.store(static_cast<uint32_t>(hop.total));
    return bytes;
}

// A nonzero result aborts the transfer. curl also calls this while no data arrives, so cancelling
// works on a stalled connection.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return Expired(*static_cast<Hop*>(user)) ? 1 : 0;
}

// Adds the test authority to the trust store curl has already set up.
CURLcode OnSslContext(CURL*, void* sslContext, void* user)
{
    const std::string& caFile = *static_cast<const std::string*>(user);
    // The context owns this store, so it isn't freed here. Adding to it leaves the authorities
    // already loaded in force.
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    return store && X509_STORE_load_file(store, caFile.c_str()) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

// Runs curl's process-wide setup once, even if several threads start downloads together.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

long RemainingMs(const TransferRequest& r)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(r.deadline - std::chrono::steady_clock::now())
            .count();
    // Never returns 0, because curl takes a time-out of 0 as no limit at all.
    return left < 1 ? 1 : static_cast<long>(left);
}

// One request; false when it failed outright (no status to act on).
bool PerformHop(Job& job, const TransferRequest& request, const std::string& url, Hop& hop, CURLcode& result)
{
    hop.job = &job;
    hop.request = &request;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        return false;
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    curl_slist* connectTo = nullptr;
    // Redirects the connection to another address, while the certificate is still checked against
    // the host in the URL.
    if (!job.server.connectTo.empty())
        connectTo = curl_slist_append(nullptr, job.server.connectTo.c_str());
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // Left off so that curl can't follow a redirect that HttpsGet hasn't checked.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps curl from using signals for time-outs, which would be unsuitable in a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Quillmark updater");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    // Without this, a proxy's own reply to CONNECT would reach OnHeader and be taken for the
    // server's status.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 16000L); // name resolution and connect, 8 s each
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);       // receive time-out
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 15L);
    // Each hop gets only the time left, so a chain of redirects shares one deadline.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, RemainingMs(request));
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(kTransferChunkBytes));
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &hop);
    if (connectTo)
        curl_easy_setopt(h, CURLOPT_CONNECT_TO, connectTo);
    if (!job.server.extraCaFile.empty())
    {
        curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &OnSslContext);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &job.server.extraCaFile);
    }
    result = curl_easy_perform(h);
    // curl keeps pointers to the two lists without copying them, so the handle goes first.
    curl.reset();
    curl_slist_free_all(headers);
    curl_slist_free_all(connectTo);
    // True only means that the request was tried. Whether curl succeeded is in result.
    return true;
}
} // namespace

// Joins a path such as "/files/a" to the current host, dropping the old path, query and port.
// Anything else, including "//host/a", is returned unchanged for HttpsGet to check.
std::wstring ResolveRedirect(const std::wstring& current, const std::wstring& location)
{
    if (location.size() < 1 || location[0] != L'/' || (location.size() > 1 && location[1] == L'/'))
        return location;
    std::wstring host;
    CURLU* parsed = curl_url();
    char* part = nullptr;
    // If parsing fails, host stays empty and the result names no host. Both cleanup calls below
    // accept null.
    if (parsed && curl_url_set(parsed, CURLUPART_URL, EncodeUtf8(current).c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK && part)
        DecodeUtf8(part, host);
    curl_free(part);
    curl_url_cleanup(parsed);
    return L"https://" + host + location;
}

// Returns true only for a complete 200 response. On failure, part of the body may already be in
// request.memory or the descriptor, so the caller must discard it.
bool HttpsGet(Job& job, const TransferRequest& request)
{
    GlobalInit();
    // Exactly one destination must be given; both or neither fails.
    if ((request.memory == nullptr) == (request.fd < 0))
        return false;
    std::wstring url = request.url;
    for (int redirects = 0;; ++redirects)
    {
        if (job.cancel.load() || std::chrono::steady_clock::now() >= request.deadline ||
            !IsAllowedUpdateUrl(url, job.server.host))
            return false;
        Hop hop;
        CURLcode result = CURLE_OK;
        if (!PerformHop(job, request, EncodeUtf8(url), hop, result))
            return false;
        // Tested before result, since OnHeader aborts every final response other than 200 and curl
        // then reports an error even for a good redirect.
        if (hop.headersDone && IsRedirect(hop.status))
        {
            std::wstring location;
            // With a kMaxRedirects of 3, the third redirect has redirects at 2 and passes, and the
            // fourth fails.
            if (!hop.hasLocation || hop.location.size() > kMaxLocationChars ||
                !DecodeUtf8(hop.location, location) || redirects + 1 > kMaxRedirects)
                return false;
            url = ResolveRedirect(url, location);
            continue;
        }
        if (result != CURLE_OK || hop.refused || hop.status != 200)
            return false;
        // Catches a body that ended before its declared length.
        if (hop.hasLength && hop.total != hop.contentLength)
            return false;
        return !request.exact || hop.total == request.limit;
    }
}
} // namespace AppUpdate
