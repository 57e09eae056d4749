// Downloads of external images against local HTTP and HTTPS servers.
#include "UpdateTestServer.h"
#include "markdown/ExternalImages.h"
#include "markdown/MarkdownImageDecoding.h"
#include "markdown/MarkdownImages.h"
#include "support/ExternalImagesTestServer.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace MarkdownImages;
using ImageTest::HttpServer;
using ImageTest::Reply;

namespace
{
// Gives each test its own HTTP server and a small PNG. Get runs a download to its end on the
// calling thread and reports a failure as an empty string, so the tests tell causes apart by the
// server's request list and its count of hang-ups.
class ExternalImagesDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.IsRunning()); }

    std::string Get(const std::string& address, const ExternalImageLimits& limits = ExternalImageLimits())
    {
        // Stays false, so a download through Get can end only by itself or by its limits.
        const std::atomic<bool> cancelled{false};
        return DownloadExternalImage(wxString::FromUTF8(address), cancelled, limits);
    }

    // Both time-outs are one second. Tests raise one of them when they need to know which of the
    // two ended the download.
    static ExternalImageLimits Quick()
    {
        ExternalImageLimits limits;
        limits.stepTimeoutMs = 1000;
        limits.wholeTimeoutMs = 1000;
        return limits;
    }

    // 10 bytes of 1000, then silence for the given time; a client that stops
    // waiting before that is counted by the server as a hang-up.
    static Reply Stalled(int stallMs)
    {
        Reply stalled;
        stalled.head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n";
        stalled.body = std::string(1000, 'x');
        stalled.stallAfter = 10;
        stalled.stallMs = stallMs;
        return stalled;
    }

    HttpServer server;
    // Width and height differ, so swapped dimensions would be noticed.
    const std::string png = ImageTest::PngBytes(3, 2);
};
} // namespace

TEST_F(ExternalImagesDownloadTest, ImageIsFetchedAndDecoded)
{
    server.Serve("/pic.png", png);
    const std::string body = Get(server.Url("/pic.png"));
    ASSERT_EQ(png, body);
    const wxMemoryBuffer decoded = ConvertImageDataToPng(body.data(), body.size());
    EXPECT_EQ(wxSize(3, 2), GetPngSize(decoded));
    ASSERT_EQ(1u, server.Requests().size());
    EXPECT_EQ("/pic.png", server.Requests()[0]);

    server.Serve("/", png);
    EXPECT_EQ(png, Get(server.Url(""))) << "an empty path asks for /";
}

TEST_F(ExternalImagesDownloadTest, BodySizeLimit)
{
    // The limit is 8 * 1024 * 1024 = 8388608 bytes, and a body of exactly that size still passes.
    const std::string exact(8388608, 'x');
    const std::string over(8388609, 'x');
    // With false the length isn't announced, so the limit has to hold while the bytes arrive.
    server.Serve("/exact", exact, "image/png", false);
    EXPECT_EQ(exact.size(), Get(server.Url("/exact")).size()) << "8 MiB streamed";
    server.Serve("/exact", exact);
    EXPECT_EQ(exact.size(), Get(server.Url("/exact")).size()) << "8 MiB announced";
    server.Serve("/over", over, "image/png", false);
    // An oversized body gives nothing at all, not its first 8 MiB.
    EXPECT_TRUE(Get(server.Url("/over")).empty()) << "one byte more, streamed";

    // Announced too large: refused at the headers, while the server still has
    // far more than every time-out to stay quiet.
    Reply announced;
    announced.head = "HTTP/1.1 200 OK\r\nContent-Length: 8388609\r\n";
    announced.body = "xx";
    announced.stallAfter = 2;
    announced.stallMs = 50000;
    server.Set("/announced", announced);
    EXPECT_TRUE(Get(server.Url("/announced")).empty());
    EXPECT_TRUE(server.WaitForHangUps(1)) << "the client left during the stall";
}

TEST_F(ExternalImagesDownloadTest, SlowServersAreCutOff)
{
    // Quiet for 20 s against a receive time-out of 1 s and a whole one of 30 s:
    // only the receive time-out can end it before the server does.
    server.Set("/stalled", Stalled(20000));
    ExternalImageLimits stepOnly = Quick();
    stepOnly.wholeTimeoutMs = 30000;
    EXPECT_TRUE(Get(server.Url("/stalled"), stepOnly).empty());
    EXPECT_TRUE(server.WaitForHangUps(1)) << "the receive time-out ends a quiet server";

    // Bytes keep coming every 100 ms for some 5 s, but the whole download may take 1 s.
    Reply trickle;
    trickle.head = "HTTP/1.1 200 OK\r\n";
    trickle.body = png + std::string(400, 'x');
    // Ten bytes every 100 ms keep the gaps far below the one-second receive time-out, so that one
    // doesn't fire. The 400 padding bytes alone take about 4 s, well past the whole limit.
    trickle.trickleBytes = 10;
    trickle.trickleMs = 100;
    server.Set("/trickle", trickle);
    EXPECT_TRUE(Get(server.Url("/trickle"), Quick()).empty()) << "a whole body would be returned";
    // Hang-ups add up over the test, so the 2 includes the one from the stalled download.
    EXPECT_TRUE(server.WaitForHangUps(2)) << "the whole-download time-out";
}

TEST_F(ExternalImagesDownloadTest, RedirectsAreFollowedWithinTheRules)
{
    server.Serve("/img/final.png", png);
    // Builds n redirects from /hop0 to the image, with 307 and 302 in turn. The last one names a
    // full address and the others only a path: chain(2) goes from /hop0 to /hop1 and then to the
    // image.
    auto chain = [&](int n)
    {
        for (int i = 0; i < n; ++i)
            server.Redirect("/hop" + std::to_string(i), i % 2 ? 302 : 307,
                            i + 1 == n ? server.Url("/img/final.png") : "/hop" + std::to_string(i + 1));
        return Get(server.Url("/hop0"));
    };
    // Five redirects are followed and a sixth ends the download with nothing.
    EXPECT_EQ(png, chain(5));
    EXPECT_TRUE(chain(6).empty());

    for (const int status : {301, 303, 308})
    {
        // The reference replaces the last segment of /img/rel/start, and .. then removes rel,
        // which leaves /img/final.png?v=2.
        server.Redirect("/img/rel/start", status, "../final.png?v=2");
        server.ClearRequests();
        EXPECT_EQ(png, Get(server.Url("/img/rel/start"))) << status;
        EXPECT_EQ("/img/final.png?v=2", server.Requests().back()) << "resolved against the current address";
    }

    // Refused targets are never asked for.
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    for (const std::string& bad : std::vector<std::string>{
             "ftp://" + host + "/img/final.png", "http://user:pw@" + host + "/img/final.png",
             "javascript:alert(1)", "http://" + host + "/" + std::string(4097, 'a')})
    {
        server.Redirect("/bad", 302, bad);
        server.ClearRequests();
        EXPECT_TRUE(Get(server.Url("/bad")).empty()) << bad;
        // Only the redirecting address was requested, so the target was turned down before a
        // request rather than after a failed one.
        EXPECT_EQ(std::vector<std::string>{"/bad"}, server.Requests()) << bad;
    }
    Reply noLocation;
    noLocation.head = "HTTP/1.1 302 Found\r\nContent-Length: 0\r\n";
    server.Set("/nowhere", noLocation);
    EXPECT_TRUE(Get(server.Url("/nowhere")).empty());
}

TEST_F(ExternalImagesDownloadTest, AddressesAreCheckedBeforeAnyRequest)
{
    server.Serve("/a.png", png);
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    std::string longest = server.Url("/a.png?");
    // Pads the query until the whole address has exactly 4,096 characters; the same address with
    // one more q opens the refused list below.
    longest += std::string(4096 - longest.size(), 'q');
    EXPECT_EQ(png, Get(longest)) << "4,096 characters";
    // Drops the request of the accepted address, so the list must stay empty through all the
    // refused ones.
    server.ClearRequests();
    for (const std::string& bad : std::vector<std::string>{
             longest + "q", "http://user:pw@" + host + "/a.png", "http://user@" + host + "/a.png",
             "ftp://" + host + "/a.png", "file:///etc/passwd", "http:///a.png", "a.png"})
        EXPECT_TRUE(Get(bad).empty()) << bad;
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(ExternalImagesDownloadTest, QueryIsSentFragmentIsNot)
{
    server.Serve("/q.png", png);
    EXPECT_EQ(png, Get(server.Url("/q.png?a=1&b=2#part")));
    EXPECT_EQ(png, Get(server.Url("/q.png#only")));
    // The recorded requests keep the query but show neither #part nor #only.
    EXPECT_EQ((std::vector<std::string>{"/q.png?a=1&b=2", "/q.png"}), server.Requests());
}

TEST_F(ExternalImagesDownloadTest, OnlyA200GivesBytes)
{
    // Being a success code isn't enough: 204 gives nothing either, just like the error codes.
    for (const int status : {404, 304, 204, 500})
    {
        server.Status("/s", status);
        EXPECT_TRUE(Get(server.Url("/s")).empty()) << status;
    }
}

TEST_F(ExternalImagesDownloadTest, CancelEndsARunningDownload)
{
    // No time-out can end it before the server's 20 s are up: only the cancel.
    server.Set("/slow", Stalled(20000));
    ExternalImageLimits patient;
    // Both limits are twice the server's stall, so neither can be what ends the download.
    patient.stepTimeoutMs = 40000;
    patient.wholeTimeoutMs = 40000;
    std::atomic<bool> cancelled{false};
    std::string result = "unset";
    std::thread download(
        [&] { result = DownloadExternalImage(wxString(server.Url("/slow")), cancelled, patient); });
    // Waits up to 10 s for the request to arrive, so the cancel meets a download that is under way
    // and not one that hasn't started.
    for (int i = 0; i < 1000 && server.Requests().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // An ASSERT would return here with the thread still joinable, and destroying it then
    // terminates the program.
    EXPECT_EQ(server.Requests().size(), 1u);
    cancelled.store(true);
    // The thread writes result through a reference, so it may be read only after the join.
    download.join();
    EXPECT_TRUE(result.empty());
    EXPECT_TRUE(server.WaitForHangUps(1)) << "the client left while the server was quiet";
}

TEST_F(ExternalImagesDownloadTest, HttpsAndNoDowngrade)
{
    UpdateTest::HttpsServer https;
    ASSERT_TRUE(https.IsRunning()) << "openssl s_server did not start";
    const AppUpdate::UpdateServerSettings settings = https.Settings();
    ExternalImageLimits limits;
    limits.extraCaFile = settings.extraCaFile;
    // Builds a rule for this host and port 443 from the target part of the server's setting. The
    // search starts at index 1 to pass over a colon in first place, and the colon it finds is kept
    // as the separator.
    limits.connectTo =
        std::string(UpdateTest::kHost) + ":443" + settings.connectTo.substr(settings.connectTo.find(':', 1));
    const std::string base = std::string("https://") + UpdateTest::kHost;

    https.Serve("/s.png", png);
    EXPECT_EQ(png, Get(base + "/s.png", limits));
    // Differs from the working limits only in the missing CA file, so the empty result comes from
    // the certificate check.
    ExternalImageLimits untrusted = limits;
    untrusted.extraCaFile.clear();
    EXPECT_TRUE(Get(base + "/s.png", untrusted).empty()) << "certificates are checked";

    server.Serve("/plain.png", png);
    // The target exists on the plain server, so an empty result can't be blamed on a missing
    // image.
    https.Redirect("/down", 302, server.Url("/plain.png"));
    EXPECT_TRUE(Get(base + "/down", limits).empty());
    EXPECT_TRUE(server.Requests().empty()) << "no step down from https to http";

    server.Redirect("/up", 301, base + "/s.png");
    // The opposite direction is allowed: a redirect from http may lead to https.
    EXPECT_EQ(png, Get(server.Url("/up"), limits));
}

TEST(ExternalImagesUrlTest, ReferenceResolution)
{
    // The base has a parameter and a query after its last slash, so the table shows when they are
    // kept. A relative path replaces all of "d;p?q", "?y" replaces only the query, and "#s" keeps
    // both.
    const std::string base = "http://a/b/c/d;p?q";
    const std::pair<const char*, const char*> cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"http:g", "http:g"}, // strict: a scheme makes the reference absolute
    };
    for (const auto& [reference, expected] : cases)
        EXPECT_EQ(expected, ResolveUrlReference(base, reference)) << reference;
    EXPECT_EQ("https://h/x", ResolveUrlReference("https://h", "x"));
}
