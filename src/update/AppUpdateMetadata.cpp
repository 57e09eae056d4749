/*
 * Turns the update server's JSON document into an UpdateInfo and orders version numbers.
 * ParseUpdateInfo bounds the size and nesting of the text, parses it, reads the two packages of
 * one architecture and then the release list; a broken required field refuses the whole document.
 * Texts taken from the document pass DecodeUtf8, and addresses also pass IsAllowedUpdateUrl.
 * Versions are compared through VersionKey, both while parsing and when BuildWhatsNewText later
 * picks the releases to show.
 */
#include "update/AppUpdateMetadata.h"

#include "common/ProgramVersion.h"

#include <algorithm>
#include <cmath>
#include <curl/curl.h>
#include <cwctype>
#include <picojson.h>
#include <tuple>

namespace AppUpdate
{
namespace
{
// The result points into object, so it is usable only while that value lives unchanged. Null
// covers both a value that is no object and a missing name.
const picojson::value* Member(const picojson::value& object, const char* name)
{
    if (!object.is<picojson::object>())
        return nullptr;
    const picojson::object& o = object.get<picojson::object>();
    const auto it = o.find(name);
    return it == o.end() ? nullptr : &it->second;
}

// A missing member, another type and malformed UTF-8 all give false, and out then keeps its old
// text.
bool StringMember(const picojson::value& object, const char* name, std::wstring& out)
{
    const picojson::value* v = Member(object, name);
    return v && v->is<std::string>() && DecodeUtf8(v->get<std::string>(), out);
}

// Depth of [ and { outside strings, before the parser sees the text.
bool NestingWithinLimit(const std::string& text)
{
    // picojson parses nested values by recursion, so the depth is bounded before it runs: with a
    // limit of 16, the seventeenth open bracket fails.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inString)
        {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and brackets after it still count as text.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > kMaxMetadataNesting)
                return false;
        }
        else if (c == ']' || c == '}')
            --depth;
    }
    // True does not mean that the brackets match; pairing them is left to the parser.
    return true;
}

// Only A to Z are folded, so the result does not depend on the locale.
bool EqualsIgnoringAsciiCase(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        wchar_t x = a[i], y = b[i];
        if (x >= L'A' && x <= L'Z')
            x = x - L'A' + L'a';
        if (y >= L'A' && y <= L'Z')
            y = y - L'A' + L'a';
        if (x != y)
            return false;
    }
    return true;
}

// Returns the part or an empty text; present tells whether the URL has it.
std::string UrlPart(CURLU* url, CURLUPart what, bool& present, unsigned flags = 0)
{
    // curl allocates the text it hands out, so it is copied into result before curl_free;
    // curl_free accepts the null left by a failed call.
    char* part = nullptr;
    present = curl_url_get(url, what, &part, flags) == CURLUE_OK && part;
    std::string result = present ? part : "";
    curl_free(part);
    return result;
}
} // namespace

bool DecodeUtf8(const std::string& bytes, std::wstring& out)
{
    std::wstring result;
    result.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;)
    {
        // The lead byte gives the length, the first payload bits and the smallest code point that
        // needs this length. E2 82 AC starts with cp 2 and len 3; the two following bytes make it
        // 0x82 and then 0x20AC.
        const unsigned c = p[i];
        unsigned cp = 0;
        size_t len = 0;
        unsigned min = 0;
        if (c < 0x80)
            cp = c, len = 1;
        else if ((c & 0xE0) == 0xC0)
            cp = c & 0x1F, len = 2, min = 0x80;
        else if ((c & 0xF0) == 0xE0)
            cp = c & 0x0F, len = 3, min = 0x800;
        else if ((c & 0xF8) == 0xF0)
            cp = c & 0x07, len = 4, min = 0x10000;
        else
            return false;
        // A sequence cut off by the end of the text must fail before its missing bytes are read.
        if (i + len > n)
            return false;
        for (size_t k = 1; k < len; ++k)
        {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms fail here: C0 AF would give 0x2F, below the minimum of 0x80 for two
        // bytes. NUL, surrogates and values above 0x10FFFF fail as well.
        if (cp == 0 || (len > 1 && cp < min) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        // One wchar_t takes a whole code point, which relies on the 32-bit wchar_t of Linux.
        result.push_back(static_cast<wchar_t>(cp));
        i += len;
    }
    // The swap comes last, so a failure anywhere above leaves out unchanged.
    out.swap(result);
    return true;
}

// Treats each wchar_t as one code point, the counterpart of DecodeUtf8: 0x20AC becomes E2 82 AC.
std::string EncodeUtf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (const wchar_t wc : text)
    {
        const auto cp = static_cast<uint32_t>(wc);
        if (cp < 0x80)
            out.push_back(static_cast<char>(cp));
        else if (cp < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        else if (cp < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

bool IsAllowedUpdateUrl(const std::wstring& url, const std::wstring& updateHost)
{
    if (url.empty() || url.size() > 2048 || updateHost.empty())
        return false;
    // These characters are refused in the raw text, before curl interprets it; a # would start a
    // fragment.
    if (url.find_first_of(L"\r\n\t\\\" #") != std::wstring::npos)
        return false;
    CURLU* parsed = curl_url();
    if (!parsed)
        return false;
    // With no flags set, curl does not guess a scheme, so an address without one fails here.
    bool ok = curl_url_set(parsed, CURLUPART_URL, EncodeUtf8(url).c_str(), 0) == CURLUE_OK;
    bool present = false;
    if (ok)
    {
        const std::string scheme = UrlPart(parsed, CURLUPART_SCHEME, present);
        ok = present && scheme == "https";
    }
    if (ok)
    {
        // CURLU_DEFAULT_PORT makes curl report 443 for an https address that names no port, so
        // that form passes while an explicit 8443 fails.
        const std::string port = UrlPart(parsed, CURLUPART_PORT, present, CURLU_DEFAULT_PORT);
        ok = present && port == "443";
    }
    if (ok)
    {
        // Each call overwrites present, so it is folded into ok before the next part is asked for.
        UrlPart(parsed, CURLUPART_USER, present);
        ok = !present;
        UrlPart(parsed, CURLUPART_PASSWORD, present);
        ok = ok && !present;
        UrlPart(parsed, CURLUPART_OPTIONS, present);
        ok = ok && !present;
    }
    if (ok)
    {
        std::wstring host;
        // UrlPart sets present while the left operand is evaluated, so present has to be tested
        // after it. The whole host must match: a further subdomain or a longer name with the same
        // ending is refused.
        ok = DecodeUtf8(UrlPart(parsed, CURLUPART_HOST, present), host) && present &&
             (EqualsIgnoringAsciiCase(host, updateHost) ||
              EqualsIgnoringAsciiCase(host, L"www." + updateHost));
    }
    // The checks above clear ok instead of returning, so the handle is freed on each path that
    // created it.
    curl_url_cleanup(parsed);
    return ok;
}

// Gives exactly four numbers on success, so callers may index parts 0 to 3: 2.10 becomes 2, 10, 0,
// 0. On failure parts is unchanged.
bool ParseVersion(const std::wstring& text, std::vector<uint32_t>& parts)
{
    if (text.empty() || text.size() > 48)
        return false;
    std::vector<uint32_t> result;
    uint32_t value = 0;
    bool partHasDigit = false;
    for (const wchar_t c : text)
    {
        if (c == L'.')
        {
            // A dot needs a digit before it and a fourth dot is too many, so .1, 1..2 and
            // 1.2.3.4.5 all fail.
            if (!partHasDigit || result.size() == 3)
                return false;
            result.push_back(value);
            value = 0;
            partHasDigit = false;
        }
        else if (c >= L'0' && c <= L'9')
        {
            value = value * 10 + static_cast<uint32_t>(c - L'0');
            // Testing after each digit also rules out overflow: the largest value reached is
            // 999999 * 10 + 9, which fits in 32 bits.
            if (value > 999999)
                return false;
            partHasDigit = true;
        }
        else
            return false;
    }
    // Refuses a text that ends in a dot, such as 1.2. with nothing after it.
    if (!partHasDigit)
        return false;
    result.push_back(value);
    result.resize(4, 0);
    parts.swap(result);
    return true;
}

// Does not validate the text; MakeVersionKey calls ParseVersion first. 4.90.1 gives 9, 4.05 gives
// 05, and both 4 and 4.0 give an empty text.
std::wstring GetVersionMinorPart(const std::wstring& text)
{
    const size_t dot = text.find(L'.');
    if (dot == std::wstring::npos)
        return std::wstring();
    const size_t end = text.find(L'.', dot + 1);
    std::wstring minor = text.substr(dot + 1, end == std::wstring::npos ? std::wstring::npos : end - dot - 1);
    while (!minor.empty() && minor.back() == L'0')
        minor.pop_back();
    return minor;
}

namespace
{
// What the comparison looks at: the first part, the second part as text without
// trailing zeros, then the third and fourth parts.
struct VersionKey
{
    uint32_t major = 0;
    std::wstring minor;
    uint32_t third = 0;
    uint32_t fourth = 0;

    bool operator<(const VersionKey& o) const
    {
        // minor is compared character by character, so 4.05 is older than 4.5, while 4.1 and 4.10
        // have equal keys. An empty minor sorts before all others.
        return std::tie(major, minor, third, fourth) < std::tie(o.major, o.minor, o.third, o.fourth);
    }
};

bool MakeVersionKey(const std::wstring& text, VersionKey& key)
{
    std::vector<uint32_t> parts;
    if (!ParseVersion(text, parts))
        return false;
    // parts[1] is left out because the second part is compared as text; ParseVersion has still
    // checked its digits and range.
    key = VersionKey{parts[0], GetVersionMinorPart(text), parts[2], parts[3]};
    return true;
}
} // namespace

// False also when either text is invalid, so a false result does not prove that a is the same or
// older.
bool IsNewerVersion(const std::wstring& a, const std::wstring& b)
{
    VersionKey ka, kb;
    return MakeVersionKey(a, ka) && MakeVersionKey(b, kb) && kb < ka;
}

bool IsSameVersion(const std::wstring& a, const std::wstring& b)
{
    VersionKey ka, kb;
    // Two keys are equal when neither is less, so 4.1 and 4.10.0 count as the same version
    // although their texts differ.
    return MakeVersionKey(a, ka) && MakeVersionKey(b, kb) && !(ka < kb) && !(kb < ka);
}

bool ParseUpdatePackage(const picojson::value& entry, std::wstring& url, uint32_t& size,
                        const std::wstring& updateHost)
{
    std::wstring address;
    if (!entry.is<picojson::object>() || !StringMember(entry, "url", address) ||
        !IsAllowedUpdateUrl(address, updateHost))
        return false;
    const picojson::value* sizeValue = Member(entry, "size");
    if (!sizeValue || !sizeValue->is<double>())
        return false;
    const double n = sizeValue->get<double>();
    // The negated range also refuses NaN, and its upper bound lets the value fit the 32-bit size
    // below. trunc refuses fractions such as 2048.5.
    if (!(n >= kMinPackageSize && n <= kMaxPackageSize) || n != std::trunc(n))
        return false;
    url = address;
    size = static_cast<uint32_t>(n);
    return true;
}

bool GetLocalizedWhatsNew(const picojson::value& whatsNew, const std::string& language, std::wstring& text)
{
    std::wstring fallback;
    // A non-empty English text is required even when the wanted language is there, since it is the
    // fallback for all others.
    if (!whatsNew.is<picojson::object>() || !StringMember(whatsNew, "en", fallback) || fallback.empty())
        return false;
    std::string tag = language;
    std::replace(tag.begin(), tag.end(), '_', '-');
    const picojson::value* member = tag.empty() ? nullptr : Member(whatsNew, tag.c_str());
    const size_t dash = tag.find('-');
    // The full tag is tried first and then the part before the dash: de_AT looks for de-AT, then
    // de, and at last takes the English text.
    if (!member && dash != std::string::npos)
        member = Member(whatsNew, tag.substr(0, dash).c_str());
    if (!member)
    {
        text = fallback;
        return true;
    }
    std::wstring localized;
    // A member of the wrong type or with malformed UTF-8 refuses the notes; only a missing member
    // or an empty text falls back to English.
    if (!member->is<std::string>() || !DecodeUtf8(member->get<std::string>(), localized))
        return false;
    text = localized.empty() ? fallback : localized;
    return true;
}

namespace
{
bool ParseUpdateInfoUnchecked(const std::string& document, const std::string& language, UpdateInfo& info,
                              const std::string& architecture, const std::wstring& updateHost)
{
    if ((architecture != "x86" && architecture != "x64") || document.empty() ||
        document.size() > kMaxMetadataBytes || !NestingWithinLimit(document))
        return false;
    size_t start = 0;
    // The parser would take a UTF-8 byte order mark for a syntax error, so parsing starts after
    // it.
    if (document.compare(0, 3, "\xEF\xBB\xBF") == 0)
        start = 3;
    picojson::value root;
    std::string error;
    const auto end =
        picojson::parse(root, document.begin() + static_cast<std::ptrdiff_t>(start), document.end(), &error);
    if (!error.empty() || !root.is<picojson::object>())
        return false;
    // The parser stops behind the root value, so the rest is checked here; only white space may
    // follow, and a second object fails.
    for (auto it = end; it != document.end(); ++it)
        if (*it != ' ' && *it != '\t' && *it != '\r' && *it != '\n')
            return false;

    // Everything is gathered in result and moved to info in the last step, which keeps info
    // unchanged on each early return.
    UpdateInfo result;
    const picojson::value* packages = Member(root, "packages");
    const picojson::value* package = packages ? Member(*packages, architecture.c_str()) : nullptr;
    if (!package || !package->is<picojson::object>())
        return false;
    VersionKey packageKey;
    if (!StringMember(*package, "version", result.version) || !MakeVersionKey(result.version, packageKey))
        return false;
    const picojson::value* installer = Member(*package, "installer");
    const picojson::value* portable = Member(*package, "portable");
    // Both packages are required; an architecture that offers only one of them refuses the
    // document.
    if (!installer ||
        !ParseUpdatePackage(*installer, result.installerUrl, result.installerSize, updateHost) || !portable ||
        !ParseUpdatePackage(*portable, result.portableUrl, result.portableSize, updateHost))
        return false;

    const picojson::value* releases = Member(root, "releases");
    if (!releases || !releases->is<picojson::array>())
        return false;
    const picojson::array& list = releases->get<picojson::array>();
    // The upper bound also keeps the pairwise duplicate search below small.
    if (list.empty() || list.size() > 100)
        return false;
    bool packageReleaseFound = false;
    std::vector<std::pair<VersionKey, UpdateRelease>> taken;
    for (const picojson::value& entry : list)
    {
        UpdateRelease release;
        VersionKey key;
        // No release may be newer than the package: with package 4.9, an entry for 5.0 refuses the
        // document.
        if (!entry.is<picojson::object>() || !StringMember(entry, "version", release.version) ||
            !MakeVersionKey(release.version, key) || packageKey < key)
            return false;
        const picojson::value* whatsNew = Member(entry, "whats_new");
        if (!whatsNew || !GetLocalizedWhatsNew(*whatsNew, language, release.whatsNew))
            return false;
        // Duplicates are found by key, not by text, so entries for 4.1 and 4.10 clash.
        for (const auto& other : taken)
            if (!(other.first < key) && !(key < other.first))
                return false;
        // Newer keys were refused above, so a key that is not older equals the package's own
        // version.
        if (!(key < packageKey))
        {
            std::wstring details;
            // The details address is optional: a missing or disallowed one leaves detailsUrl empty
            // and parsing goes on.
            if (StringMember(entry, "details_url", details) && IsAllowedUpdateUrl(details, updateHost))
                result.detailsUrl = details;
            packageReleaseFound = true;
        }
        // key and release are moved from here, so nothing after this may read them.
        taken.emplace_back(std::move(key), std::move(release));
    }
    if (!packageReleaseFound)
        return false;
    // The operands are swapped to sort newest first. The keys are distinct by now, so the order in
    // the document has no effect.
    std::stable_sort(taken.begin(), taken.end(),
                     [](const auto& a, const auto& b) { return b.first < a.first; });
    for (auto& entry : taken)
        result.releases.push_back(std::move(entry.second));
    info = std::move(result);
    return true;
}
} // namespace

bool ParseUpdateInfo(const std::string& document, const std::string& language, UpdateInfo& info,
                     const std::string& architecture, const std::wstring& updateHost)
{
    try
    {
        // An exception cannot leave info half filled, because it is assigned only after all
        // checks.
        return ParseUpdateInfoUnchecked(document, language, info, architecture, updateHost);
    }
    catch (const std::exception&)
    {
        return false; // picojson throws for numbers out of range
    }
}

std::wstring BuildWhatsNewText(const UpdateInfo& info, const std::wstring& runningVersion)
{
    std::wstring text;
    for (const UpdateRelease& release : info.releases)
    {
        // An invalid runningVersion makes this test fail for each release, so the text comes out
        // empty.
        if (!IsNewerVersion(release.version, runningVersion))
            continue;
        if (!text.empty())
            text += L"\n\n";
        text += L"Quillmark " + release.version + L"\n\n" + release.whatsNew;
    }
    return text;
}

std::wstring GetCurrentVersion()
{
    std::wstring version;
    // Widening char by char is exact only for ASCII text.
    for (const char* c = kQuillmarkVersion; *c; ++c)
        version.push_back(static_cast<wchar_t>(*c));
    return version;
}

std::string GetBuildArchitecture()
{
    // Has to be one of the two names that ParseUpdateInfo accepts, x86 or x64.
    return "x64";
}
} // namespace AppUpdate
