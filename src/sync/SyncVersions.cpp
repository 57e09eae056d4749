/*
 * Decides how two version vectors relate, merges them and parses strict numbers. The comparison
 * runs a one-sided test in both directions, and signed parsing builds on the unsigned parser.
 * Parsers collect the result in a local and assign the output only on success, so a failed parse
 * leaves the caller's value as it was.
 */
#include "sync/SyncVersions.h"

#include <limits>

bool HasNewerVersion(const VersionVector& a, const VersionVector& b)
{
    for (const auto& [device, revision] : a)
    {
        const auto it = b.find(device);
        if (it == b.end() || revision > it->second)
            return true;
    }
    return false;
}

// {A:3, B:1} against {A:2, B:2} is a Conflict, as each side leads on one device; two empty vectors
// are Same.
VersionOrder CompareVersionVectors(const VersionVector& a, const VersionVector& b)
{
    const bool aNewer = HasNewerVersion(a, b);
    const bool bNewer = HasNewerVersion(b, a);
    if (aNewer)
        return bNewer ? VersionOrder::Conflict : VersionOrder::Newer;
    return bNewer ? VersionOrder::Older : VersionOrder::Same;
}

void MergeVersionVectors(VersionVector& target, const VersionVector& source)
{
    for (const auto& [device, revision] : source)
    {
        // emplace leaves an existing entry alone, so {A:3} merged with {A:2, B:1} becomes {A:3,
        // B:1}.
        auto [it, inserted] = target.emplace(device, revision);
        if (!inserted && it->second < revision)
            it->second = revision;
    }
}

bool IsValidDeviceId(const wxString& text)
{
    if (text.length() != 32)
        return false;
    for (const wxUniChar c : text)
    {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

bool ParseUnsignedDecimal(const wxString& text, uint64_t& value)
{
    if (text.empty())
        return false;
    uint64_t result = 0;
    for (const wxUniChar c : text)
    {
        if (c < '0' || c > '9')
            return false;
        const uint64_t digit = static_cast<uint64_t>(c.GetValue() - '0');
        // Tested before multiplying, as unsigned overflow wraps silently. After
        // 1844674407370955161 a digit 5 reaches the 64-bit maximum and passes, while 6 is refused.
        if (result > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return false;
        result = result * 10 + digit;
    }
    value = result;
    return true;
}

bool ParseUnsignedHex(const wxString& text, uint64_t& value)
{
    if (text.empty())
        return false;
    uint64_t result = 0;
    for (const wxUniChar c : text)
    {
        uint64_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = c.GetValue() - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c.GetValue() - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c.GetValue() - 'A' + 10;
        else
            return false;
        // The shift would drop a digit held in the top four bits. Leading zeros leave them clear,
        // so longer text can still pass.
        if (result >> 60)
            return false;
        result = (result << 4) | digit;
    }
    value = result;
    return true;
}

bool ParseSignedDecimal(const wxString& text, int64_t& value)
{
    const bool negative = text.StartsWith("-");
    uint64_t magnitude = 0;
    if (!ParseUnsignedDecimal(negative ? text.Mid(1) : text, magnitude))
        return false;
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
    if (magnitude > limit)
        return false;
    // Negated while unsigned, because the magnitude 2^63 of the lowest value has no positive
    // int64_t form.
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}
