/*
 * Decides whether an update package may be used. VerifyPackage compares the size, looks at the
 * leading bytes for the package kind, and then checks an Ed25519 signature kept beside the package
 * under the same path plus the suffix. The cheap checks run first, since only the signature needs
 * the whole file. Each step opens the path through its own Fd.
 */
#include "update/PackageVerifier.h"

#include "update/AppUpdateMetadata.h"

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AppUpdate
{
const char kSignatureSuffix[] = ".sig";

namespace
{
class Fd
{
public:
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link. A failed
    // open leaves -1, which RegularFileSize reports as false.
    explicit Fd(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor twice.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Reads up to size bytes from the start; returns the count read.
size_t ReadHead(int fd, unsigned char* buffer, size_t size)
{
    size_t total = 0;
    while (total < size)
    {
        const ssize_t n = ::pread(fd, buffer + total, size - total, static_cast<off_t>(total));
        // pread may deliver less than asked, so the loop goes on until the buffer is full. End of
        // file and an error both end it, and callers see only a short count.
        if (n <= 0)
            break;
        total += static_cast<size_t>(n);
    }
    return total;
}

bool RegularFileSize(int fd, uint64_t& size)
{
    struct stat st
    {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

unsigned Le16(const unsigned char* p)
{
    // Puts the low byte first whatever the host's byte order: 3E 00 gives 62.
    return p[0] | (p[1] << 8);
}
} // namespace

// An empty result means the header is accepted; otherwise it is the message.
std::string CheckElfHeader(const unsigned char* bytes, size_t size, const std::string& architecture)
{
    if (size < 64 || std::memcmp(bytes,
                                 "\x7F"
                                 "ELF",
                                 4) != 0)
        return "Portable executable header is invalid.";
    const unsigned type = Le16(bytes + 16);
    // Bytes 5 and 6 must state little-endian data and ELF version 1, which is the byte order Le16
    // assumes. Type 2 is a fixed-address executable; type 3 is a shared object, the type
    // position-independent executables carry.
    if (bytes[5] != 1 || bytes[6] != 1 || (type != 2 && type != 3))
        return "Portable executable header is invalid.";
    if (architecture.empty())
        return "Missing expected architecture.";
    const bool x64 = architecture == "x64";
    // The class byte and the machine number must both fit: 2 and 62 for x64, 1 and 3 for x86. An
    // unknown architecture name ends here too.
    if ((!x64 && architecture != "x86") || bytes[4] != (x64 ? 2 : 1) || Le16(bytes + 18) != (x64 ? 62u : 3u))
        return "Portable executable architecture must be " + architecture + ".";
    return std::string();
}

std::string CheckElfFile(const std::string& path, const std::string& architecture)
{
    Fd fd(path);
    unsigned char head[64];
    uint64_t size = 0;
    if (!RegularFileSize(fd.Get(), size))
        return "Portable executable header is invalid.";
    // The count read is passed as the size, so a file under 64 bytes is refused before any
    // unfilled part of head is looked at.
    return CheckElfHeader(head, ReadHead(fd.Get(), head, sizeof head), architecture);
}

bool IsElfExecutableFile(const std::string& path, const std::string& architecture)
{
    return CheckElfFile(path, architecture).empty();
}

bool IsZipFile(const std::string& path)
{
    Fd fd(path);
    unsigned char head[4];
    uint64_t size = 0;
    // These bytes open the first entry of an archive; an archive without entries starts
    // differently and is refused.
    return RegularFileSize(fd.Get(), size) && ReadHead(fd.Get(), head, 4) == 4 &&
           std::memcmp(head, "PK\x03\x04", 4) == 0;
}

bool VerifyDetachedSignature(const std::string& path, const std::string& signature,
                             const std::string& publicKey)
{
    if (signature.size() != kSignatureBytes || publicKey.size() != kPublicKeyBytes)
        return false;
    Fd fd(path);
    uint64_t size = 0;
    // An empty file is refused before mmap, which fails for a length of zero.
    if (!RegularFileSize(fd.Get(), size) || size == 0 || size > kMaxPackageSize)
        return false;
    // Ed25519 signs the message as a whole: map the file instead of reading it into memory.
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.Get(), 0);
    if (mapped == MAP_FAILED)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.data()),
                                    publicKey.size()),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, so the digest argument is null and the message goes in
    // with one call. Only 1 means a match; 0 and negative results are failures.
    const bool ok = key && ctx &&
                    EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
                    EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                     signature.size(), static_cast<const unsigned char*>(mapped), size) == 1;
    ::munmap(mapped, size);
    return ok;
}

bool VerifyPackage(const std::string& path, PackageKind kind, const std::string& architecture,
                   uint64_t expectedSize, const std::string& publicKey)
{
    uint64_t size = 0;
    {
        Fd fd(path);
        if (!RegularFileSize(fd.Get(), size))
            return false;
    }
    // An expectedSize of 0 means that no size is known, and then only the general range applies.
    if (expectedSize != 0 ? size != expectedSize : (size < kMinPackageSize || size > kMaxPackageSize))
        return false;
    // architecture matters only for packages other than Portable, which must be ELF files.
    if (kind == PackageKind::Portable ? !IsZipFile(path) : !IsElfExecutableFile(path, architecture))
        return false;
    // The spare byte lets ReadHead return one more than kSignatureBytes if the file is longer than
    // its reported size, and the comparison below then fails.
    std::string signature(kSignatureBytes + 1, '\0');
    {
        Fd fd(path + kSignatureSuffix);
        uint64_t sigSize = 0;
        if (!RegularFileSize(fd.Get(), sigSize) || sigSize != kSignatureBytes ||
            ReadHead(fd.Get(), reinterpret_cast<unsigned char*>(signature.data()), signature.size()) !=
                kSignatureBytes)
            return false;
        // Drops the spare byte, because VerifyDetachedSignature insists on the exact length.
        signature.resize(kSignatureBytes);
    }
    return VerifyDetachedSignature(path, signature, publicKey);
}
} // namespace AppUpdate
