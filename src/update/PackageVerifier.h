// Checks of a downloaded update package before anything uses it: its exact
// size, its file type (ELF installer or ZIP portable package) and its detached
// Ed25519 signature by the publisher. Stateless; safe on any thread.
//
// The signature is the raw 64-byte Ed25519 signature (RFC 8032, pure mode) of
// the whole package file, published beside it as "<package url>.sig" and kept
// beside the downloaded package as "<package path>.sig". The publisher makes it
// with: openssl pkeyutl -sign -rawin -inkey publisher.pem -in package -out package.sig
#pragma once

#include <cstdint>
#include <string>

namespace AppUpdate
{
constexpr size_t kSignatureBytes = 64;
constexpr size_t kPublicKeyBytes = 32;
extern const char kSignatureSuffix[]; // ".sig"

enum class PackageKind
{
    Installer,
    Portable,
};

// Empty when the first bytes are an ELF executable header of this architecture
// ("x86" or "x64"), else the reason.
std::string CheckElfHeader(const unsigned char* bytes, size_t size, const std::string& architecture);
// The same for the start of a file.
std::string CheckElfFile(const std::string& path, const std::string& architecture);
bool IsElfExecutableFile(const std::string& path, const std::string& architecture);
// The file starts with a ZIP local file header (50 4B 03 04).
bool IsZipFile(const std::string& path);

// signature: 64 raw bytes; publicKey: 32 raw bytes.
bool VerifyDetachedSignature(const std::string& path, const std::string& signature,
                             const std::string& publicKey);

// The whole check of a package file and its ".sig" beside it. expectedSize 0
// accepts any size between the metadata limits.
bool VerifyPackage(const std::string& path, PackageKind kind, const std::string& architecture,
                   uint64_t expectedSize, const std::string& publicKey);
} // namespace AppUpdate
