// One HTTP GET with libcurl, without following redirects: time-outs, a body
// limit, a stop check polled during the transfer, and the status code,
// Location and Content-Length of the response handed back. Callers loop over
// redirects themselves so that their address rules apply to every hop.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace CurlRequest
{
struct Request
{
    std::string url;                 // absolute; checked by the caller
    std::string protocols = "https"; // curl's protocol list, e.g. "http,https"
    std::string userAgent;
    std::vector<std::string> headers;
    long connectTimeoutMs = 10000; // name resolution and connection together
    long stallMs = 5000;           // once connected: fails when nothing moves for this long
    std::chrono::steady_clock::time_point deadline;
    size_t chunkBytes = 16384;
    uint64_t limit = 0; // most body bytes, announced or received
    bool exact = false; // an announced length must equal limit
    // Polled before every piece of the body and while waiting; true ends the request.
    std::function<bool()> stop;
    // Receives the body of a 200 response piece by piece; false ends the request.
    std::function<bool(const char* data, size_t size)> body;

    // For tests only; both add to the normal checks and switch none of them off.
    std::string extraCaFile; // PEM file trusted in addition to the system's authorities
    std::string connectTo;   // curl's "host:port:address:port" mapping
};

struct Response
{
    bool performed = false;  // the request was sent (it may still have failed)
    bool transferOk = false; // curl finished without error
    bool refused = false;    // a limit, the stop check or the body sink ended it
    bool headersDone = false;
    long status = 0;
    bool hasLocation = false;
    std::string location;
    bool hasLength = false;
    uint64_t contentLength = 0;
    uint64_t received = 0; // body bytes handed to the sink

    bool IsRedirect() const
    {
        return headersDone &&
               (status == 301 || status == 302 || status == 303 || status == 307 || status == 308);
    }
    // A complete 200 response within the limits.
    bool Succeeded() const
    {
        return transferOk && !refused && status == 200 && (!hasLength || received == contentLength);
    }
};

Response Perform(const Request& request);
} // namespace CurlRequest
