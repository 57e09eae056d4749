// The update metadata document, the address rule and the version rule. Pure
// logic: no windows, no network, no state; safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace picojson
{
class value;
}

namespace AppUpdate
{
struct UpdateRelease
{
    std::wstring version;
    std::wstring whatsNew;
};

// One architecture's update. Empty (texts empty, sizes 0) before a check.
struct UpdateInfo
{
    std::wstring version;
    std::wstring installerUrl;
    std::wstring portableUrl;
    std::wstring detailsUrl;
    uint32_t installerSize = 0;
    uint32_t portableSize = 0;
    std::vector<UpdateRelease> releases; // newest first
};

constexpr size_t kMaxMetadataBytes = 65536;
constexpr int kMaxMetadataNesting = 16;
constexpr double kMinPackageSize = 1024;
constexpr double kMaxPackageSize = 104857600;

// Fills info and returns true only for a valid document; leaves info unchanged
// otherwise. updateHost is the update server's host name (a setting).
bool ParseUpdateInfo(const std::string& document, const std::string& language, UpdateInfo& info,
                     const std::string& architecture, const std::wstring& updateHost);
bool ParseUpdatePackage(const picojson::value& entry, std::wstring& url, uint32_t& size,
                        const std::wstring& updateHost);
bool GetLocalizedWhatsNew(const picojson::value& whatsNew, const std::string& language, std::wstring& text);

// The address rule: https on port 443 to the update host (or www. in front),
// no credentials, no fragment, no blanks, quotes or backslashes.
bool IsAllowedUpdateUrl(const std::wstring& url, const std::wstring& updateHost);

// 1 to 4 dot-separated decimal parts, each at most 999999; missing parts are 0.
bool ParseVersion(const std::wstring& text, std::vector<uint32_t>& parts);
// a newer than b; false for equal or invalid versions. The second part compares
// as text without trailing zeros, so 4.9 is newer than 4.83.
bool IsNewerVersion(const std::wstring& a, const std::wstring& b);
bool IsSameVersion(const std::wstring& a, const std::wstring& b);
std::wstring GetVersionMinorPart(const std::wstring& text);
// The notes of every release newer than runningVersion, newest first.
std::wstring BuildWhatsNewText(const UpdateInfo& info, const std::wstring& runningVersion);

std::wstring GetCurrentVersion();
std::string GetBuildArchitecture();

// Strict UTF-8 decoding; false for malformed input or a NUL character.
bool DecodeUtf8(const std::string& bytes, std::wstring& out);
std::string EncodeUtf8(const std::wstring& text);
} // namespace AppUpdate
