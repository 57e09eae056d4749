// Update checks and downloads against a local HTTPS server with a throwaway
// certificate authority.
#include "UpdateTestServer.h"
#include "common/FileIdentity.h"
#include "update/HttpsTransfer.h"
#include "update/PackageVerifier.h"
#include "update/UpdateJob.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <wx/dir.h>
#include <wx/filename.h>

using namespace AppUpdate;
using UpdateTest::HttpsServer;

namespace
{
// The test for a certificate of another name spells this path out again, so the two must be
// changed together.
const char kMetadataPath[] = "/download/quillmark-update.json";

// Each test has its own server, signing key and base folder, so responses and downloaded files
// cannot leak from one test into another.
class UpdateTransferTest : public ::testing::Test
{
protected:
    // A fatal failure here makes the test framework skip the test body, so no test runs against a
    // server without a port.
    void SetUp() override { ASSERT_TRUE(server.IsRunning()) << "openssl s_server did not start"; }

    // Builds a new environment at each call, which lets a test spoil one field without affecting
    // later runs. The key is replaced by the fixture's own, so what it signs can be accepted.
    JobEnvironment Environment(bool portable = true) const
    {
        JobEnvironment env;
        env.metadataUrl = server.Url(kMetadataPath);
        env.baseFolder = dir.Path().ToStdWstring();
        env.language = "en";
        env.portable = portable;
        env.server = server.Settings();
        env.server.publicKey = key.PublicKey();
        return env;
    }

    // Describes both package kinds with different sizes, 4096 and 2048, so that a mix-up of the
    // two would show.
    std::string Metadata(const std::string& version = "4.90") const
    {
        const std::string base = std::string("https://") + UpdateTest::kHost;
        return "{\"packages\":{\"x64\":{\"version\":\"" + version + "\",\"installer\":{\"url\":\"" + base +
               "/q.bin\",\"size\":4096},\"portable\":{\"url\":\"" + base +
               "/q.zip\",\"size\":2048}}},\"releases\":[{\"version\":\"" + version +
               "\",\"whats_new\":{\"en\":\"Faster\"}}]}";
    }

    std::shared_ptr<Job> RunCheck(const JobEnvironment& env)
    {
        std::shared_ptr<Job> job = MakeUpdateJob(JobKind::Check, UpdateInfo(), "x64", env);
        // Runs on the calling thread, so the job is finished on return and needs no waiting.
        RunUpdateJob(job);
        EXPECT_TRUE(job->done.load());
        return job;
    }

    // A download of body served at path (with its signature unless sig is null).
    std::shared_ptr<Job> RunDownload(const std::string& path, const std::string& body, const std::string* sig,
                                     bool portable, uint32_t expectedSize = 0)
    {
        server.Serve(path, body);
        // With no signature given, whatever already lies at the .sig path stays there; a caller
        // that wants it missing must remove it first.
        if (sig)
            server.Serve(path + ".sig", *sig);
        // The conditional expressions select the field to assign, so only the kind being tested is
        // filled in. An expected size of 0 stands for the body's real size.
        UpdateInfo info;
        (portable ? info.portableUrl : info.installerUrl) = server.Url(path);
        (portable ? info.portableSize : info.installerSize) = expectedSize ? expectedSize : body.size();
        std::shared_ptr<Job> job = MakeUpdateJob(JobKind::Download, info, "x64", Environment(portable));
        RunUpdateJob(job);
        return job;
    }

    size_t FilesInUpdates() const
    {
        wxArrayString files;
        const wxString folder = dir.Path() + "/Updates";
        // The folder may not exist yet, and that counts as no files.
        return wxDirExists(folder) ? wxDir::GetAllFiles(folder, &files) : 0;
    }

    TestSupport::TempDir dir;
    HttpsServer server;
    UpdateTest::SigningKey key;
};
} // namespace

TEST_F(UpdateTransferTest, CheckOnItsThreadFindsNewerVersion)
{
    server.Serve(kMetadataPath, Metadata());
    std::shared_ptr<Job> job = StartUpdateJob(JobKind::Check, UpdateInfo(), "x64", Environment());
    // Polls for up to 300 rounds of 100 ms, about 30 seconds, so a stuck thread fails the test
    // instead of hanging it.
    for (int i = 0; i < 300 && !job->done.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The job's plain fields are read only once this atomic flag is seen set, because the worker
    // thread writes them.
    ASSERT_TRUE(job->done.load());
    ASSERT_TRUE(job->succeeded);
    EXPECT_EQ(L"4.90", job->info.version);
    EXPECT_TRUE(IsNewerVersion(job->info.version, GetCurrentVersion()));
    EXPECT_EQ(2048u, job->info.portableSize);
    EXPECT_GT(job->receivedBytes.load(), 0u);
    // A check fetches only the document, so there is no package to name.
    EXPECT_TRUE(job->packagePath.empty());
}

TEST_F(UpdateTransferTest, CheckFailsWithoutTrustOrOnBadResponses)
{
    // The document is good in the first two cases, so a failure must come from the certificate and
    // not from the content.
    server.Serve(kMetadataPath, Metadata());
    JobEnvironment untrusted = Environment();
    untrusted.server.extraCaFile.clear();
    EXPECT_FALSE(RunCheck(untrusted)->succeeded) << "the test authority is not trusted by default";

    // The configured host and the URL change together, so they agree with each other and only the
    // certificate has the wrong name. The connection still ends at this server.
    JobEnvironment otherName = Environment();
    otherName.server.host = L"other.quillmark.test";
    otherName.metadataUrl = L"https://other.quillmark.test/download/quillmark-update.json";
    EXPECT_FALSE(RunCheck(otherName)->succeeded) << "certificate for another name";

    // Spaces after the document keep it valid JSON, so its size, one byte over 64 KiB, is the only
    // reason to refuse it.
    const std::string big = Metadata() + std::string(65537 - Metadata().size(), ' ');
    server.Serve(kMetadataPath, big);
    EXPECT_FALSE(RunCheck(Environment())->succeeded) << "65537 bytes announced";
    // With no length announced, the excess can be noticed only by counting the bytes as they
    // arrive.
    server.Serve(kMetadataPath, big, false);
    EXPECT_FALSE(RunCheck(Environment())->succeeded) << "65537 bytes unannounced";
    // One space fewer is exactly 65536 bytes and passes: the limit is inclusive.
    server.Serve(kMetadataPath, big.substr(0, 65536), false);
    EXPECT_TRUE(RunCheck(Environment())->succeeded) << "65536 bytes";

    server.ServeRaw(kMetadataPath, "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno");
    EXPECT_FALSE(RunCheck(Environment())->succeeded);
    // The body is a complete document shorter than 900 bytes, so it would parse; the failure must
    // come from the connection ending early.
    server.ServeRaw(kMetadataPath, "HTTP/1.1 200 OK\r\nContent-Length: 900\r\n\r\n" + Metadata());
    EXPECT_FALSE(RunCheck(Environment())->succeeded) << "body shorter than its length";
    server.Serve(kMetadataPath, "{\"packages\":{}}");
    EXPECT_FALSE(RunCheck(Environment())->succeeded) << "invalid document";
}

TEST_F(UpdateTransferTest, RedirectsAreFollowedOnlyWithinTheRule)
{
    // Stays in place for the whole test as the common target, so an accepted redirect leads to a
    // good document.
    server.Serve("/final.json", Metadata());
    server.Redirect(kMetadataPath, 302, "/final.json");
    EXPECT_TRUE(RunCheck(Environment())->succeeded) << "absolute path on the same host";
    server.Redirect(kMetadataPath, 301, std::string("https://www.") + UpdateTest::kHost + "/final.json");
    EXPECT_TRUE(RunCheck(Environment())->succeeded) << "www. form of the host";

    // In turn: another host, plain HTTP, an address without a scheme, another port and an empty
    // one. The third names the right host and is refused for its form.
    for (const std::string& bad :
         {std::string("https://evil.quillmark.test/final.json"),
          std::string("http://") + UpdateTest::kHost + "/final.json",
          std::string("//") + UpdateTest::kHost + "/final.json",
          std::string("https://") + UpdateTest::kHost + ":8443/final.json", std::string("")})
    {
        server.Redirect(kMetadataPath, 307, bad);
        EXPECT_FALSE(RunCheck(Environment())->succeeded) << bad;
    }
    server.ServeRaw(kMetadataPath, "HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n");
    EXPECT_FALSE(RunCheck(Environment())->succeeded) << "no Location";

    // A chain of n redirects ending at the document.
    auto chain = [&](int n)
    {
        // For n = 3 the path is metadata, /hop1, /hop2, /final.json. The last redirect is the one
        // with i + 1 == n.
        for (int i = 0; i < n; ++i)
            server.Redirect(i == 0 ? std::string(kMetadataPath) : "/hop" + std::to_string(i), 308,
                            i + 1 == n ? "/final.json" : "/hop" + std::to_string(i + 1));
        return RunCheck(Environment())->succeeded;
    };
    // Five redirects are followed and a sixth is refused. The second call overwrites the hops of
    // the first.
    EXPECT_TRUE(chain(5));
    EXPECT_FALSE(chain(6));
}

TEST_F(UpdateTransferTest, DownloadWithGoodSignatureIsAccepted)
{
    for (const bool portable : {true, false})
    {
        const std::string body = portable ? UpdateTest::ZipBytes(2048) : UpdateTest::ElfBytes(4096);
        const std::string sig = key.Sign(body);
        std::shared_ptr<Job> job = RunDownload(portable ? "/q.zip" : "/q.bin", body, &sig, portable);
        ASSERT_TRUE(job->succeeded) << portable;
        const wxString path(job->packagePath);
        // The extension depends on the package kind, and the four wildcards stand for the part
        // that varies between downloads.
        EXPECT_TRUE(wxFileName(path).GetFullName().Matches(portable ? "qmu????.tmp.zip" : "qmu????.tmp.exe"))
            << path;
        EXPECT_EQ(body, TestSupport::ReadBinary(path));
        EXPECT_EQ(sig, TestSupport::ReadBinary(path + ".sig"));
        // Equal to the body alone, so the bytes of the signature are not counted.
        EXPECT_EQ(body.size(), job->receivedBytes.load());
        EXPECT_TRUE(VerifyPackage(ToFsPath(path), portable ? PackageKind::Portable : PackageKind::Installer,
                                  "x64", body.size(), key.PublicKey()));
        // Drops the last reference to the job, which takes the package and its .sig file with it.
        // The file checks above therefore have to come first.
        job.reset();
        EXPECT_EQ(0u, FilesInUpdates()) << "an unlaunched package goes with its job";
    }
}

TEST_F(UpdateTransferTest, DownloadIsRefusedOnAnyFailedCheck)
{
    const std::string zip = UpdateTest::ZipBytes(2048);
    const std::string goodSig = key.Sign(zip);
    std::string badSig = goodSig;
    // A single flipped bit keeps the length right, so the signature fails on its value and not on
    // its size.
    badSig[10] ^= 1;
    UpdateTest::SigningKey otherKey;
    const std::string otherSig = otherKey.Sign(zip);
    std::string wrongType = zip;
    // Signed after this change, like the ELF body, so the signature is good and only the type
    // check can refuse it.
    wrongType[2] = 'x';
    const std::string elf = UpdateTest::ElfBytes(2048);
    const std::string elfSig = key.Sign(elf);
    const std::string wrongTypeSig = key.Sign(wrongType);

    struct Case
    {
        const char* name;
        // Refers to the strings above without copying them; they outlive the table.
        const std::string& body;
        const std::string* sig;
        bool portable;
        uint32_t expectedSize;
    };
    const Case cases[] = {
        {"bad signature", zip, &badSig, true, 0},
        {"signature of another key", zip, &otherSig, true, 0},
        {"missing signature", zip, nullptr, true, 0},
        {"one byte fewer than expected", zip, &goodSig, true, 2049},
        {"one byte more than expected", zip, &goodSig, true, 2047},
        {"ZIP magic broken", wrongType, &wrongTypeSig, true, 0},
        {"ELF where a ZIP is expected", elf, &elfSig, true, 0},
        {"ZIP where an installer is expected", zip, &goodSig, false, 0},
    };
    for (const Case& c : cases)
    {
        // All rows use the same path, so without this the row for a missing signature would find
        // the one left by the row before it.
        server.Remove("/p.sig");
        std::shared_ptr<Job> job = RunDownload("/p", c.body, c.sig, c.portable, c.expectedSize);
        EXPECT_TRUE(job->done.load()) << c.name;
        EXPECT_FALSE(job->succeeded) << c.name;
        // The job is released before counting, so the count shows what a refused download leaves
        // behind for good.
        job.reset();
        EXPECT_EQ(0u, FilesInUpdates()) << c.name;
    }

    // Without Content-Length a body one byte short or long fails as well.
    for (const size_t size : {2047u, 2049u})
    {
        // The body is signed as it is, so its signature is good and the difference from the
        // expected 2048 bytes is the only fault.
        const std::string body = UpdateTest::ZipBytes(size);
        const std::string sig = key.Sign(body);
        server.Serve("/n.zip", body, false);
        server.Serve("/n.zip.sig", sig);
        UpdateInfo info;
        info.portableUrl = server.Url("/n.zip");
        info.portableSize = 2048;
        std::shared_ptr<Job> job = MakeUpdateJob(JobKind::Download, info, "x64", Environment());
        RunUpdateJob(job);
        EXPECT_FALSE(job->succeeded) << size;
    }
}

TEST_F(UpdateTransferTest, CancelStopsTheJobAndLeavesNoFile)
{
    const std::string zip = UpdateTest::ZipBytes(2048);
    server.Serve("/c.zip", zip);
    server.Serve("/c.zip.sig", key.Sign(zip));
    UpdateInfo info;
    info.portableUrl = server.Url("/c.zip");
    info.portableSize = 2048;
    std::shared_ptr<Job> job = MakeUpdateJob(JobKind::Download, info, "x64", Environment());
    // Set before the job runs, so the outcome does not depend on timing. Everything served here
    // would otherwise be accepted.
    job->cancel.store(true);
    RunUpdateJob(job);
    EXPECT_TRUE(job->done.load());
    EXPECT_FALSE(job->succeeded);
    job.reset();
    EXPECT_EQ(0u, FilesInUpdates());
}

TEST(UpdateRedirectTest, LocationResolution)
{
    // A path on the same host takes over the scheme and host of the base, and the default port 443
    // is left out. The other two forms come back unchanged; the one with two slashes must not be
    // mistaken for a path, since it names another host.
    EXPECT_EQ(L"https://quillmark.org/b?x=1", ResolveRedirect(L"https://quillmark.org:443/a", L"/b?x=1"));
    EXPECT_EQ(L"//evil.org/b", ResolveRedirect(L"https://quillmark.org/a", L"//evil.org/b"));
    EXPECT_EQ(L"b", ResolveRedirect(L"https://quillmark.org/a", L"b"));
}
