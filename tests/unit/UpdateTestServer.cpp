/*
 * Makes throwaway certificates, runs an HTTPS server as a child process and produces the
 * responses, signatures and package bytes the updater tests feed it. The server constructor works
 * in a strict order: certificates, pipe, fork, then reading the chosen port from the child's
 * output. A step that fails leaves the port at 0, which is how the tests learn that the server is
 * not running. Afterwards the two processes share only a folder: serving writes a complete HTTP
 * response into a file, so a response can be replaced between requests without a restart.
 */
#include "UpdateTestServer.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/filename.h>

namespace UpdateTest
{
// Names under .test are reserved and do not resolve publicly, so the address has to come from the
// connection override in Settings.
const char kHost[] = "updates.quillmark.test";

namespace
{
bool Openssl(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    return TestSupport::RunCommand(argv, &out) == 0;
}
} // namespace

HttpsServer::HttpsServer()
{
    const std::string d = std::string(m_dir.Path().utf8_str());
    m_root = d + "/www";
    wxFileName::Mkdir(m_root, 0700);
    // Shared by both requests. The -nodes option leaves the keys unencrypted, so no step stops to
    // ask for a passphrase.
    const std::vector<std::string> ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    std::vector<std::string> ca{"req", "-x509"};
    ca.insert(ca.end(), ec.begin(), ec.end());
    ca.insert(ca.end(), {"-keyout", d + "/ca.key", "-out", d + "/ca.pem", "-subj", "/CN=Quillmark Test CA",
                         "-days", "2", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                         "keyUsage=critical,keyCertSign,cRLSign"});
    std::vector<std::string> csr{"req"};
    csr.insert(csr.end(), ec.begin(), ec.end());
    csr.insert(csr.end(),
               {"-keyout", d + "/srv.key", "-out", d + "/srv.csr", "-subj", std::string("/CN=") + kHost});
    TestSupport::WriteBinary(d + "/ext.cnf",
                             std::string("subjectAltName=DNS:") + kHost + ",DNS:www." + kHost +
                                 "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    // The order matters: signing the server certificate needs the authority's key and the request
    // made by the first two commands. The first failure skips the rest.
    if (!Openssl(ca) || !Openssl(csr) ||
        !Openssl({"x509", "-req", "-in", d + "/srv.csr", "-CA", d + "/ca.pem", "-CAkey", d + "/ca.key",
                  "-CAcreateserial", "-out", d + "/srv.pem", "-days", "2", "-extfile", d + "/ext.cnf"}))
        return;

    int out[2];
    if (::pipe(out) != 0)
        return;
    // If fork fails, m_pid is -1: the parent finds the pipe at its end, the port stays 0 and the
    // destructor has no process to stop.
    m_pid = ::fork();
    if (m_pid == 0)
    {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 2);
        // In -HTTP mode the server looks up request paths from its working folder. The child
        // leaves through _exit so that it does not run the parent's exit handlers.
        if (::chdir(m_root.c_str()) != 0)
            ::_exit(126);
        ::alarm(120); // survives exec: the server never outlives a hung test run
        // Port 0 lets the system pick a free port, so parallel runs do not collide; the parent
        // learns the number from the ACCEPT line.
        const std::string cert = d + "/srv.pem", key = d + "/srv.key";
        ::execlp("openssl", "openssl", "s_server", "-HTTP", "-accept", "127.0.0.1:0", "-cert", cert.c_str(),
                 "-key", key.c_str(), "-no_dhe", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buf[256];
    // Waits at most 100 rounds of 100 ms, about ten seconds, for a complete ACCEPT line, since a
    // partial one could cut the port short. While ACCEPT is absent, the inner find gives npos and
    // the outer one then fails too. The parent has closed its write end, so a child that dies ends
    // the read with 0 and the loop stops early.
    for (int waited = 0; waited < 100 && text.find('\n', text.find("ACCEPT")) == std::string::npos; ++waited)
    {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 100) > 0)
        {
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0)
                break;
            text.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(out[0]); // later output goes nowhere; the server writes little in this mode
    const size_t accept = text.find("ACCEPT 127.0.0.1:");
    if (accept != std::string::npos)
        m_port = std::atoi(text.c_str() + accept + std::strlen("ACCEPT 127.0.0.1:"));
}

HttpsServer::~HttpsServer()
{
    // Waiting reaps the child and makes sure it is gone before the members, including its folder,
    // are destroyed.
    if (m_pid > 0)
    {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

AppUpdate::UpdateServerSettings HttpsServer::Settings(bool trustCa) const
{
    // Starts from the defaults, so the built-in public key stays unless the caller replaces it.
    AppUpdate::UpdateServerSettings s = AppUpdate::DefaultUpdateServerSettings();
    s.host = wxString(kHost).ToStdWstring();
    if (trustCa)
        s.extraCaFile = std::string(m_dir.Path().utf8_str()) + "/ca.pem";
    // Both the host and its www. form lead here.
    s.connectTo = "::127.0.0.1:" + std::to_string(m_port);
    return s;
}

std::wstring HttpsServer::Url(const std::string& path) const
{
    return wxString("https://" + std::string(kHost) + path).ToStdWstring();
}

void HttpsServer::ServeRaw(const std::string& path, const std::string& response)
{
    // The path must begin with a slash, as it is joined directly to the root. Missing folders are
    // created and an earlier response is overwritten.
    const wxString file = m_root + path;
    wxFileName::Mkdir(wxFileName(file).GetPath(), 0700, wxPATH_MKDIR_FULL);
    TestSupport::WriteBinary(file, response);
}

void HttpsServer::Serve(const std::string& path, const std::string& body, bool withLength)
{
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    // Without this header the client learns the size only when the connection closes.
    if (withLength)
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    ServeRaw(path, head + "Connection: close\r\n\r\n" + body);
}

void HttpsServer::Redirect(const std::string& path, int status, const std::string& location)
{
    ServeRaw(path, "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + location +
                       "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

void HttpsServer::Remove(const std::string& path)
{
    ::unlink((m_root + path).c_str());
}

SigningKey::SigningKey()
{
    m_key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
}

SigningKey::~SigningKey()
{
    EVP_PKEY_free(static_cast<EVP_PKEY*>(m_key));
}

std::string SigningKey::PublicKey() const
{
    std::string raw(32, '\0');
    size_t len = raw.size();
    EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY*>(m_key), reinterpret_cast<unsigned char*>(raw.data()),
                                &len);
    raw.resize(len);
    return raw;
}

// Ed25519 signs the whole message in one call and takes no separate digest, hence the null digest
// and the absence of update calls.
std::string SigningKey::Sign(const std::string& message) const
{
    std::string sig(64, '\0');
    size_t len = sig.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(m_key));
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(ctx);
    sig.resize(len);
    return sig;
}

std::string ZipBytes(size_t size)
{
    // Only the four leading bytes are real; the rest is filler, so this passes a type check but is
    // no usable archive. A size below 4 cuts the magic itself.
    std::string bytes("PK\x03\x04", 4);
    bytes.resize(size, 'z');
    return bytes;
}

std::string ElfBytes(size_t size, bool x64)
{
    std::string bytes(64, '\0');
    // The literal is split because E is a hex digit and would be taken into the \x7F escape.
    std::memcpy(bytes.data(),
                "\x7F"
                "ELF\x02\x01\x01",
                7);
    // Byte 4 is the class, 2 for 64-bit and 1 for 32-bit. The later fields are little-endian, so
    // setting the low byte is enough.
    bytes[4] = x64 ? 2 : 1;
    bytes[16] = 3;            // ET_DYN
    bytes[18] = x64 ? 62 : 3; // x86-64 or i386
    bytes.resize(size, 'e');
    return bytes;
}

namespace
{
uint32_t Crc32(const std::string& data)
{
    uint32_t crc = 0xFFFFFFFF;
    for (const unsigned char c : data)
    {
        crc ^= c;
        // The subtraction yields a mask: all ones when the low bit is set, so the polynomial is
        // applied, and zero otherwise.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

void Put(std::string& out, uint32_t value, int bytes)
{
    // Lowest byte first, as ZIP requires: 0x04034b50 becomes 50 4B 03 04, the letters PK followed
    // by 3 and 4.
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
} // namespace

void ZipBuilder::Add(const std::string& name, const std::string& data, unsigned mode)
{
    const uint32_t crc = Crc32(data);
    // Taken before anything is appended, so it is where this entry's local header starts. It holds
    // in the final archive because the local part comes first there.
    const auto offset = static_cast<uint32_t>(m_local.size());
    Put(m_local, 0x04034b50, 4);
    Put(m_local, 20, 2);
    Put(m_local, 0x0800, 2); // names in UTF-8
    Put(m_local, 0, 2);      // stored
    Put(m_local, 0, 4);      // time and date
    Put(m_local, crc, 4);
    // Compressed and original size, equal because the data is stored as it is.
    Put(m_local, static_cast<uint32_t>(data.size()), 4);
    Put(m_local, static_cast<uint32_t>(data.size()), 4);
    Put(m_local, static_cast<uint32_t>(name.size()), 2);
    Put(m_local, 0, 2);
    m_local += name + data;

    Put(m_central, 0x02014b50, 4);
    Put(m_central, (3 << 8) | 30, 2); // made on Unix
    Put(m_central, 20, 2);
    Put(m_central, 0x0800, 2);
    Put(m_central, 0, 2);
    Put(m_central, 0, 4);
    Put(m_central, crc, 4);
    Put(m_central, static_cast<uint32_t>(data.size()), 4);
    Put(m_central, static_cast<uint32_t>(data.size()), 4);
    Put(m_central, static_cast<uint32_t>(name.size()), 2);
    Put(m_central, 0, 2); // extra
    Put(m_central, 0, 2); // comment
    Put(m_central, 0, 2); // disk
    Put(m_central, 0, 2); // internal attributes
    // The upper 16 bits carry the Unix mode, which is how a link (0120777) is told from a file.
    // For a folder, 040755 masked with 0170000 gives 040000, and the DOS folder bit 0x10 is added.
    Put(m_central, (mode << 16) | ((mode & 0170000) == 040000 ? 0x10 : 0), 4);
    Put(m_central, offset, 4);
    m_central += name;
    ++m_count;
}

std::string ZipBuilder::Bytes() const
{
    // The central directory follows the local entries, so its offset in the end record is the size
    // of the local part. With no entries the result is just the 22-byte end record, an empty
    // archive.
    std::string out = m_local + m_central;
    Put(out, 0x06054b50, 4);
    Put(out, 0, 4);
    Put(out, m_count, 2);
    Put(out, m_count, 2);
    Put(out, static_cast<uint32_t>(m_central.size()), 4);
    Put(out, static_cast<uint32_t>(m_local.size()), 4);
    Put(out, 0, 2);
    return out;
}
} // namespace UpdateTest
