/*
 * Fetches one body over https and follows redirects in its own loop. HttpsGet checks the current
 * address, PerformHop sends a single request for it, and ResolveRedirect turns a Location into the
 * address of the next round. The job supplies the server settings and the cancel flag and takes
 * the progress figure.
 */
#include "update/HttpsTransfer.h"

#include "update/AppUpdateMetadata.h"
#include "update/UpdateJob.h"

#include "platform/CurlRequest.h"
#include "platform/PosixFiles.h"

#include <curl/curl.h>

namespace AppUpdate
{
namespace
{
constexpr size_t kMaxLocationChars = 4098;

// One request; the body goes to memory or the file, the running total to the job.
CurlRequest::Response PerformHop(Job& job, const TransferRequest& request, const std::string& url)
{
    CurlRequest::Request r;
    r.url = url;
    r.protocols = "https";
    r.userAgent = "Quillmark updater";
    r.headers = {"Cache-Control: no-cache"};
    r.connectTimeoutMs = 16000; // name resolution and connect, 8 s each
    r.stallMs = 15000;
    r.deadline = request.deadline;
    r.chunkBytes = kTransferChunkBytes;
    r.limit = request.limit;
    r.exact = request.exact;
    r.extraCaFile = job.server.extraCaFile;
    r.connectTo = job.server.connectTo;
    r.stop = [&job] { return job.cancel.load(); };
    uint64_t total = 0;
    r.body = [&](const char* data, size_t size)
    {
        if (request.memory)
            request.memory->append(data, size);
        else if (!PosixFiles::WriteAll(request.fd, data, size))
            return false;
        // total starts at zero for each hop, so receivedBytes shows the current request and not a
        // sum over redirects.
        total += size;
        if (request.reportProgress)
            job.receivedBytes.store(static_cast<uint32_t>(total));
        return true;
    };
    return CurlRequest::Perform(r);
}
} // namespace

std::wstring ResolveRedirect(const std::wstring& current, const std::wstring& location)
{
    // Only a path with a single leading slash is completed here. Other forms go back unchanged and
    // have to pass the address rule in HttpsGet by themselves.
    if (location.size() < 1 || location[0] != L'/' || (location.size() > 1 && location[1] == L'/'))
        return location;
    std::wstring host;
    CURLU* parsed = curl_url();
    char* part = nullptr;
    if (parsed && curl_url_set(parsed, CURLUPART_URL, EncodeUtf8(current).c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK && part)
        DecodeUtf8(part, host);
    curl_free(part);
    curl_url_cleanup(parsed);
    // The port of current is not carried over; the address rule allows only 443, the default for
    // https.
    return L"https://" + host + location;
}

bool HttpsGet(Job& job, const TransferRequest& request)
{
    // Exactly one destination must be set: the two tests agree when both or neither of memory and
    // fd are given.
    if ((request.memory == nullptr) == (request.fd < 0))
        return false;
    std::wstring url = request.url;
    for (int redirects = 0;; ++redirects)
    {
        // Standing at the top of the loop, these checks cover the first address and each redirect
        // target before a request goes out.
        if (job.cancel.load() || std::chrono::steady_clock::now() >= request.deadline ||
            !IsAllowedUpdateUrl(url, job.server.host))
            return false;
        const CurlRequest::Response hop = PerformHop(job, request, EncodeUtf8(url));
        if (!hop.performed)
            return false;
        if (hop.IsRedirect())
        {
            std::wstring location;
            // redirects counts those already followed, so with a limit of 5 the sixth redirect
            // fails.
            if (!hop.hasLocation || hop.location.size() > kMaxLocationChars ||
                !DecodeUtf8(hop.location, location) || redirects + 1 > kMaxRedirects)
                return false;
            url = ResolveRedirect(url, location);
            continue;
        }
        return hop.Succeeded() && (!request.exact || hop.received == request.limit);
    }
}
} // namespace AppUpdate
