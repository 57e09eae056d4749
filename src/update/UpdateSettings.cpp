/*
 * Reads and writes the updater's configuration values. Server settings start from the built-in
 * defaults, take over each configured value that passes its check, and go through
 * AdjustUpdateServerSettings last. Time stamps are kept as decimal text and parsed here by hand.
 */
#include "update/UpdateSettings.h"

#include "update/UpdateServerHook.h"

#include <wx/base64.h>
#include <wx/config.h>

namespace AppUpdate
{
const wchar_t kDefaultUpdateHost[] = L"quillmark.org";
const unsigned char kDefaultPublisherKey[32] = {
    0x3d, 0x40, 0x17, 0xc3, 0xe8, 0x43, 0x89, 0x5a, 0x92, 0xb7, 0x0a, 0xa7, 0x4d, 0x1b, 0x7e, 0xbc,
    0x9c, 0x98, 0x2c, 0xcf, 0x2e, 0xc4, 0x96, 0x8c, 0xc0, 0xcd, 0x55, 0xf1, 0x2a, 0xf4, 0x66, 0x0c,
};

// These strings are the stored names; changing one orphans the values users have already saved
// under it.
const char kCheckForUpdatesKey[] = "/updates/CCheckForUpdates";
const char kLastAttemptKey[] = "/updates/LastAttempt";
const char kLastCheckKey[] = "/updates/LastCheck";
const char kLastOfferedKey[] = "/updates/LastOffered";
const char kSkippedVersionKey[] = "/updates/SkippedVersion";
const char kPendingPackageKey[] = "/updates/PendingPackage";

namespace
{
const char kHostKey[] = "/updates/Host";
const char kPublicKeyKey[] = "/updates/PublicKey";
} // namespace

UpdateServerSettings DefaultUpdateServerSettings()
{
    UpdateServerSettings settings;
    settings.host = kDefaultUpdateHost;
    // The length is passed explicitly because raw key bytes may include zero, which would end a C
    // string.
    settings.publicKey.assign(reinterpret_cast<const char*>(kDefaultPublisherKey),
                              sizeof kDefaultPublisherKey);
    return settings;
}

UpdateServerSettings LoadUpdateServerSettings(wxConfigBase& config)
{
    UpdateServerSettings settings = DefaultUpdateServerSettings();
    wxString host;
    if (config.Read(kHostKey, &host))
    {
        host.Trim().Trim(false);
        // Only a bare host name is accepted: "localhost:8443" or anything with a path or user part
        // keeps the default.
        if (!host.empty() && host.find_first_of(" /\\:@?#\"") == wxString::npos)
            settings.host = host.ToStdWstring();
    }
    wxString key;
    if (config.Read(kPublicKeyKey, &key))
    {
        const wxMemoryBuffer raw = wxBase64Decode(key.Trim().Trim(false));
        // Undecodable base64 or a key of another length fails this size test, and the default key
        // stays.
        if (raw.GetDataLen() == sizeof kDefaultPublisherKey)
            settings.publicKey.assign(static_cast<const char*>(raw.GetData()), raw.GetDataLen());
    }
    AdjustUpdateServerSettings(settings);
    return settings;
}

bool IsAutoUpdateCheckEnabled(wxConfigBase& config, bool defaultValue)
{
    return config.ReadBool(kCheckForUpdatesKey, defaultValue);
}

void SetAutoUpdateCheckEnabled(wxConfigBase& config, bool enabled)
{
    config.Write(kCheckForUpdatesKey, enabled);
    config.Flush();
}

int64_t ReadUpdateTime(wxConfigBase& config, const wxString& key)
{
    // Blanks, one sign and then digits are taken, up to the first other character: " 12ab" reads
    // as 12 and "abc" as 0.
    const wxString text = config.Read(key, "0");
    size_t i = 0;
    bool negative = false;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        const int digit = static_cast<int>(text[i].GetValue() - '0');
        // Tests before multiplying, since signed overflow is undefined. After 922337203685477580 a
        // digit 7 still fits and gives INT64_MAX; an 8 saturates.
        if (value > (INT64_MAX - digit) / 10)
            return negative ? INT64_MIN : INT64_MAX; // saturate like strtoll
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

void WriteUpdateTime(wxConfigBase& config, const wxString& key, int64_t now)
{
    // Text keeps all 64 bits even where long, wxConfig's integer type, has only 32.
    config.Write(key, wxString::Format("%lld", static_cast<long long>(now)));
    config.Flush();
}
} // namespace AppUpdate
