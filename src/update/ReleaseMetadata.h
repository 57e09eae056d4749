// The publisher's side of the update metadata: the document that announces a
// release, built from the packages and the release notes and accepted only
// when the program's own parser reads it back as the same release.
#pragma once

#include "update/AppUpdateMetadata.h"

#include <cstdint>
#include <string>
#include <vector>

namespace AppUpdate
{
struct ReleasePackage
{
    std::wstring url;
    uint64_t size = 0;
};

struct ReleaseDescription
{
    std::wstring version;
    std::string architecture = "x64";
    ReleasePackage installer; // the Debian package
    ReleasePackage portable;  // the portable ZIP archive
    // JSON: an array of releases, each {"version", "whats_new": {language: text}, "details_url"?},
    // one of them for this version.
    std::string releaseNotes;
    std::wstring updateHost; // the host the program's address rule allows
};

// The metadata document (UTF-8 JSON), or empty with the rule it breaks in
// error; warnings (when given) gets what the program accepts but the
// publisher may not mean.
std::string BuildReleaseMetadata(const ReleaseDescription& release, std::string& error,
                                 std::vector<std::string>* warnings = nullptr);
} // namespace AppUpdate
