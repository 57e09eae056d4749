/*
 * Runs one request on a fresh libcurl easy handle and lets callbacks decide how far it gets.
 * Perform keeps a Transfer on its stack and hands its address to the header, body and progress
 * callbacks, which record what they see in the Response. The headers come first: they settle the
 * status and the announced length, and the body callback relies on that status. A callback ends
 * the transfer by returning a value that curl takes for an error, so transferOk is false even for
 * a redirect whose headers were read in full.
 */
#include "platform/CurlRequest.h"

#include <cctype>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace CurlRequest
{
namespace
{
using Clock = std::chrono::steady_clock;

// The state that the callbacks of one Perform call share. The pointers are borrowed and valid only
// during that call; curl runs the callbacks on the thread that called Perform, so no lock is
// needed.
struct Transfer
{
    const Request* request = nullptr;
    Response* response = nullptr;
    CURL* curl = nullptr;
    bool connected = false;
    Clock::time_point lastActivity;
    curl_off_t lastDown = 0, lastUp = 0;
};

// Without a stop function only the deadline counts. A deadline left at its default is the clock's
// epoch, which has already passed, so such a request is never sent.
bool Stopped(const Transfer& t)
{
    return (t.request->stop && t.request->stop()) || std::chrono::steady_clock::now() >= t.request->deadline;
}

// The prefix must be given in lower case, since only the text is folded. A text shorter than the
// prefix does not match.
bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    for (size_t i = 0; prefix[i]; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// Removes the line end that curl leaves on a header line as well as blanks. A line of nothing else
// becomes empty, which is how OnHeader recognises the end of the headers.
std::string Trimmed(const std::string& text)
{
    const size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    const size_t e = text.find_last_not_of(" \t\r\n");
    return text.substr(b, e - b + 1);
}

bool ParseDecimal(const std::string& text, uint64_t& value)
{
    // Nineteen digits are at most 9999999999999999999, which still fits in 64 bits, so the sum
    // below cannot overflow.
    if (text.empty() || text.size() > 19)
        return false;
    value = 0;
    for (const char c : text)
    {
        // Signs, inner blanks and lists fail here. The value may then be half written ("12x"
        // leaves 12), so it counts only when the result is true.
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

// Called by curl once per complete header line, which is not null-terminated. Returning anything
// but the line's byte count ends the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    Transfer& t = *static_cast<Transfer*>(user);
    Response& r = *t.response;
    const size_t bytes = size * count;
    t.lastActivity = Clock::now();
    const std::string line(data, bytes);
    if (StartsWithNoCase(line, "http/"))
    {
        // "HTTP/1.1 200 OK" has its first space at index 8, and the three characters after it give
        // 200. A code that cannot be read becomes 0 and ends the transfer at the blank line.
        const size_t space = line.find(' ');
        uint64_t code = 0;
        r.status = space != std::string::npos && ParseDecimal(line.substr(space + 1, 3), code)
                       ? static_cast<long>(code)
                       : 0;
        // A status line starts a new response, for example the real one after a 100, so the fields
        // of the previous one must not carry over.
        r.hasLocation = r.hasLength = false;
        r.location.clear();
    }
    else if (StartsWithNoCase(line, "location:"))
    {
        r.location = Trimmed(line.substr(9));
        r.hasLocation = true;
    }
    else if (StartsWithNoCase(line, "content-length:"))
    {
        r.hasLength = ParseDecimal(Trimmed(line.substr(15)), r.contentLength);
        if (!r.hasLength)
        {
            // A length that cannot be read could not be held against the limit, so the response is
            // refused at once.
            r.refused = true;
            return 0;
        }
    }
    else if (Trimmed(line).empty())
    {
        if (r.status >= 100 && r.status < 200)
            return bytes; // an interim response; the real one follows
        // Set before the early return below: a 301 ends with headersDone true and refused false,
        // so IsRedirect still holds although curl reports an error.
        r.headersDone = true;
        // Nothing but a 200 has a body we want; the length is checked before any byte is read.
        if (r.status != 200)
            return 0;
        const Request& q = *t.request;
        // With limit 1000 an announced 900 passes unless exact is set, and 1001 never does.
        // Without an announced length only the count in OnBody enforces the limit.
        if (r.hasLength && (r.contentLength > q.limit || (q.exact && r.contentLength != q.limit)))
        {
            r.refused = true;
            return 0;
        }
    }
    return bytes;
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    Transfer& t = *static_cast<Transfer*>(user);
    Response& r = *t.response;
    const size_t bytes = size * count;
    // The sink comes last, so it never sees a piece that breaks a rule. With limit 100 and 90
    // bytes received, a piece of 16 would make 106 and is refused whole, not cut.
    if (r.status != 200 || Stopped(t) || r.received + bytes > t.request->limit ||
        (t.request->body && !t.request->body(data, bytes)))
    {
        r.refused = true;
        return 0;
    }
    r.received += bytes;
    t.lastActivity = Clock::now();
    return bytes;
}

// Stops on request, at the deadline, and when a connected transfer has gone quiet.
int OnProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up)
{
    Transfer& t = *static_cast<Transfer*>(user);
    const Clock::time_point now = Clock::now();
    // The quiet time starts with the connection. Until then curl reports a connect time of 0, and
    // the connect time-out applies instead.
    if (!t.connected)
    {
        curl_off_t connectTime = 0;
        if (curl_easy_getinfo(t.curl, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK && connectTime > 0)
        {
            t.connected = true;
            t.lastActivity = now;
        }
    }
    // Movement in either direction since the previous call counts as activity, so a slow but
    // steady transfer is not taken for a stalled one.
    if (down != t.lastDown || up != t.lastUp)
    {
        t.lastDown = down;
        t.lastUp = up;
        t.lastActivity = now;
    }
    const bool quiet = t.connected && now - t.lastActivity >= std::chrono::milliseconds(t.request->stallMs);
    if (!quiet && !Stopped(t))
        return 0;
    // A non-zero return makes curl give up. Curl also calls this while no data flows, so a stop or
    // a passed deadline is noticed even when the server is silent.
    t.response->refused = true;
    return 1;
}

// Adds the test authority to the trust store curl has already set up.
CURLcode OnSslContext(CURL*, void* sslContext, void* user)
{
    // Points into the caller's Request, which outlives the transfer.
    const std::string& caFile = *static_cast<const std::string*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    // An error fails the connection, so an unusable file does not pass unnoticed.
    return store && X509_STORE_load_file(store, caFile.c_str()) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

// The once flag makes concurrent first callers wait until curl's global state has been set up.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Never returns 0, because curl reads a time-out of 0 as no limit; a deadline 0.4 ms away or
// already past gives 1.
long RemainingMs(const Request& r)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(r.deadline - std::chrono::steady_clock::now())
            .count();
    return left < 1 ? 1 : static_cast<long>(left);
}

struct SlistDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

bool Append(Slist& list, const std::string& item)
{
    // Returns the head of the list, or null on failure with the old list intact and still owned by
    // the caller's pointer.
    curl_slist* grown = curl_slist_append(list.get(), item.c_str());
    if (!grown)
        return false;
    // Appending to a non-empty list returns the same head, so the old pointer must be let go
    // first; reset alone would free the list just grown.
    list.release();
    list.reset(grown);
    return true;
}
} // namespace

Response Perform(const Request& request)
{
    GlobalInit();
    Response response;
    Transfer transfer;
    transfer.request = &request;
    transfer.response = &response;
    // This and the other early returns leave performed false, which tells the caller that nothing
    // was sent.
    if (Stopped(transfer))
        return response;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        return response;
    // Curl keeps only pointers to these lists, so they must live until the transfer is over.
    Slist headers, connectTo;
    for (const std::string& h : request.headers)
        if (!Append(headers, h))
            return response;
    if (!request.connectTo.empty() && !Append(connectTo, request.connectTo))
        return response;
    CURL* h = curl.get();
    transfer.curl = h;
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, request.protocols.c_str());
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, request.protocols.c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps curl from using signals for its time-outs, which would disturb a program with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    if (!request.userAgent.empty())
        curl_easy_setopt(h, CURLOPT_USERAGENT, request.userAgent.c_str());
    if (headers)
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    // Otherwise a proxy's reply to CONNECT would reach OnHeader, and its blank line would pass for
    // the end of the server's headers.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    // Curl's own limit on the whole transfer, worked out once from the deadline that the callbacks
    // also check.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, RemainingMs(request));
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(request.chunkBytes));
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    // Curl leaves progress calls off by default; without this OnProgress would never run.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    if (connectTo)
        curl_easy_setopt(h, CURLOPT_CONNECT_TO, connectTo.get());
    if (!request.extraCaFile.empty())
    {
        curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &OnSslContext);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &request.extraCaFile);
    }
    response.performed = true;
    response.transferOk = curl_easy_perform(h) == CURLE_OK;
    return response;
}
} // namespace CurlRequest
