// The updater's settings: the update server, the publisher's signing key, the
// automatic-check switch and the time stamps of the "/updates/" group.
#pragma once

#include <cstdint>
#include <string>
#include <wx/string.h>

class wxConfigBase;

namespace AppUpdate
{
// Host name of the update server when "/updates/Host" is not set.
extern const wchar_t kDefaultUpdateHost[];
// Ed25519 public key used when "/updates/PublicKey" is not set. It is a
// placeholder that no one holds the private key for: the publisher replaces it
// with the key that signs the release packages.
extern const unsigned char kDefaultPublisherKey[32];

struct UpdateServerSettings
{
    std::wstring host;     // the only host the updater talks to (www. in front allowed)
    std::string publicKey; // 32 raw bytes of the publisher's Ed25519 public key

    // For tests only; never read from the configuration. Both add to the
    // production checks and switch none of them off.
    std::string extraCaFile; // PEM file trusted in addition to the system's authorities
    std::string connectTo;   // "host:443:address:port": where to connect for host:443
};

// Reads "/updates/Host" and "/updates/PublicKey" (base64 of the 32 key bytes);
// an unset or malformed value gives the built-in default.
UpdateServerSettings LoadUpdateServerSettings(wxConfigBase& config);
UpdateServerSettings DefaultUpdateServerSettings();

extern const char kCheckForUpdatesKey[];
extern const char kLastAttemptKey[];
extern const char kLastCheckKey[];
extern const char kLastOfferedKey[];
extern const char kSkippedVersionKey[];
extern const char kPendingPackageKey[];

bool IsAutoUpdateCheckEnabled(wxConfigBase& config, bool defaultValue = true);
// Writes and flushes at once.
void SetAutoUpdateCheckEnabled(wxConfigBase& config, bool enabled);
// Seconds since 1970; leading decimal digits count, anything else reads as 0.
int64_t ReadUpdateTime(wxConfigBase& config, const wxString& key);
// Stores now as decimal text and flushes at once.
void WriteUpdateTime(wxConfigBase& config, const wxString& key, int64_t now);
} // namespace AppUpdate
