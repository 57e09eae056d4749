// Version vectors of synchronised databases and the strict number forms used
// in replica tables, manifests and recorded states.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <wx/string.h>

// Device id -> number of publications of that device (at least 1), ordered by
// device id in UTF-16 unit order (ids are ASCII, so plain order agrees).
using VersionVector = std::map<wxString, int64_t>;

// Some device of a is missing from b or has a greater revision in a.
bool HasNewerVersion(const VersionVector& a, const VersionVector& b);
// How a stands to b.
enum class VersionOrder
{
    Same,
    Older,    // b holds every edit of a and more
    Newer,    // a holds every edit of b and more
    Conflict, // each holds edits the other lacks
};
VersionOrder CompareVersionVectors(const VersionVector& a, const VersionVector& b);
// Raises every revision of target to at least the one in source.
void MergeVersionVectors(VersionVector& target, const VersionVector& source);

// Exactly 32 characters of 0-9 and a-f.
bool IsValidDeviceId(const wxString& text);

// Strict parsers: digits only, no sign, blanks or overflow; false otherwise.
bool ParseUnsignedDecimal(const wxString& text, uint64_t& value);
// Hexadecimal digits of either case, within 64 bits.
bool ParseUnsignedHex(const wxString& text, uint64_t& value);
// An optional '-' followed by digits, within the signed 64-bit range.
bool ParseSignedDecimal(const wxString& text, int64_t& value);
