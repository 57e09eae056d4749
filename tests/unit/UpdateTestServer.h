// A local HTTPS server for the updater's tests: a throwaway certificate
// authority and server certificate made with the openssl command, and
// "openssl s_server -HTTP" on 127.0.0.1 serving complete responses from a
// temporary folder. The server stops with the object, or by itself after two
// minutes.
#pragma once

#include "support/TestSupport.h"
#include "update/UpdateSettings.h"

#include <string>
#include <sys/types.h>

namespace UpdateTest
{
extern const char kHost[]; // the update host the certificate is made for

class HttpsServer
{
public:
    HttpsServer();
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    bool IsRunning() const { return m_port != 0; }
    // Server settings that reach this server through the test CA; trustCa false
    // leaves the test authority out.
    AppUpdate::UpdateServerSettings Settings(bool trustCa = true) const;
    std::wstring Url(const std::string& path) const; // https://<host><path>

    // A 200 response; withLength adds Content-Length.
    void Serve(const std::string& path, const std::string& body, bool withLength = true);
    void Redirect(const std::string& path, int status, const std::string& location);
    void ServeRaw(const std::string& path, const std::string& response);
    void Remove(const std::string& path);

private:
    TestSupport::TempDir m_dir;
    std::string m_root;
    pid_t m_pid = -1;
    int m_port = 0;
};

// A throwaway Ed25519 key pair.
class SigningKey
{
public:
    SigningKey();
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;
    std::string PublicKey() const;                      // 32 raw bytes
    std::string Sign(const std::string& message) const; // 64 raw bytes

private:
    void* m_key = nullptr;
};

// Package bodies of a given size that pass the type checks.
std::string ZipBytes(size_t size);
std::string ElfBytes(size_t size, bool x64 = true);

// Writes ZIP archives byte by byte (stored entries), so that tests can put in
// any name, links and folders exactly as a hostile archive would.
class ZipBuilder
{
public:
    void Add(const std::string& name, const std::string& data, unsigned mode = 0100644);
    void AddFolder(const std::string& name) { Add(name, std::string(), 040755); }
    void AddLink(const std::string& name, const std::string& target) { Add(name, target, 0120777); }
    std::string Bytes() const;

private:
    std::string m_local;
    std::string m_central;
    unsigned m_count = 0;
};
} // namespace UpdateTest
