// One HTTPS transfer of the updater with libcurl: https only, certificates
// checked, redirects followed here (at most 5) so that every address meets the
// address rule, size limits, one deadline for the whole transfer, progress and
// cancel through the job's atomic fields. Runs on a job's worker thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace AppUpdate
{
struct Job;

constexpr uint64_t kMaxMetadataTransferBytes = 65536;
constexpr int kMaxRedirects = 5;
constexpr size_t kTransferChunkBytes = 16384;

struct TransferRequest
{
    std::wstring url;
    uint64_t limit = kMaxMetadataTransferBytes; // most bytes accepted
    bool exact = false;                         // the body must have exactly limit bytes
    std::chrono::steady_clock::time_point deadline;
    std::string* memory = nullptr; // the body is collected here, or
    int fd = -1;                   // written to this file
    bool reportProgress = true;    // the running total goes to the job's receivedBytes
};

// For a redirect response: the address of the next request, built from the
// Location header and the current address.
std::wstring ResolveRedirect(const std::wstring& current, const std::wstring& location);

bool HttpsGet(Job& job, const TransferRequest& request);
} // namespace AppUpdate
