// SVG checks and sizes, status texts, and the download bookkeeping of a note
// pane: budget, thread limit, collection, cancellation.
#include "markdown/ExternalImages.h"
#include "markdown/MarkdownImages.h"
#include "support/ExternalImagesTestServer.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace MarkdownImages;

// CheckSvgText returns the text it accepts and an empty string for text it refuses. Accepted text
// is unchanged apart from a removed DOCTYPE.
TEST(ExternalImagesSvgTest, TextChecks)
{
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>";
    const std::string doctype = "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x.dtd\">";
    EXPECT_EQ(svg, CheckSvgText(svg));
    EXPECT_EQ("<?xml version=\"1.0\"?>\n" + svg, CheckSvgText("<?xml version=\"1.0\"?>\n" + doctype + svg))
        << "a plain DOCTYPE declaration is removed";
    // A DOCTYPE passes only once and only without brackets, even if these hold nothing but a
    // space. An ENTITY declaration is refused before or after the picture, as are an unclosed
    // declaration, a zero byte and a text without an svg tag. A tag in capitals is refused too,
    // since XML names are case-sensitive.
    const std::string refused[] = {
        "<!DOCTYPE svg [<!ENTITY a \"b\">]>" + svg,
        "<!DOCTYPE svg [ ]>" + svg,
        doctype + doctype + svg,
        "<!ENTITY a \"b\">" + svg,
        svg + "<!ENTITY",
        "<!DOCTYPE svg <svg",
        std::string("<svg") + '\0' + "/>",
        "<html><body>no picture</body></html>",
        "<SVG width=\"4\" height=\"4\"/>",
        "",
    };
    for (const std::string& text : refused)
        EXPECT_TRUE(CheckSvgText(text).empty()) << text;
    // Trailing spaces pad the text to exactly kMaxSvgTextBytes. The limit itself is still
    // accepted, with the padding kept.
    std::string big = svg + std::string(kMaxSvgTextBytes - svg.size(), ' ');
    EXPECT_EQ(big, CheckSvgText(big)) << "2 MiB";
    EXPECT_TRUE(CheckSvgText(big + " ").empty()) << "one byte more";
}

TEST(ExternalImagesSvgTest, OwnAndRasterSizes)
{
    // Plain numbers and px count as pixels, and 72pt and 1in both give 96. Percentages give no
    // size of their own, so 100% by 50% falls back to the viewBox, 40 by 20. Attributes that
    // merely end in width or height are passed over. A size of 0 by 0 means that none was found,
    // even if only one of the two values is unreadable.
    const std::pair<const char*, wxSize> own[] = {
        {"<svg width=\"300\" height=\"150\">", wxSize(300, 150)},
        {"<svg height='150px' width = '300px'>", wxSize(300, 150)},
        {"<svg viewBox=\"0 0 8000 2000\">", wxSize(8000, 2000)},
        {"<svg width=\"100%\" height=\"50%\" viewBox=\"0,0,40,20\">", wxSize(40, 20)},
        {"<svg width=\"72pt\" height=\"1in\">", wxSize(96, 96)},
        {"<svg stroke-width=\"3\" data-height=\"2\" viewBox=\"0 0 5 6\">", wxSize(5, 6)},
        {"<svg>", wxSize(0, 0)},
        {"<svg width=\"abc\" height=\"4\">", wxSize(0, 0)},
    };
    for (const auto& [text, size] : own)
        EXPECT_EQ(size, GetSvgOwnSize(text)) << text;

    // A longer side above 2048 is scaled down in proportion: 8000 by 2000 shrinks by 2048/8000, so
    // 2000 becomes 512. In 8192 by 1 the short side would become 0.25 and is kept at 1. A side
    // above 8192 or of 0 gives 0 by 0, and small pictures are not enlarged.
    const std::pair<wxSize, wxSize> raster[] = {
        {wxSize(300, 150), wxSize(300, 150)},
        {wxSize(8000, 2000), wxSize(2048, 512)},
        {wxSize(2000, 8192), wxSize(500, 2048)},
        {wxSize(8192, 1), wxSize(2048, 1)},
        {wxSize(8193, 10), wxSize(0, 0)},
        {wxSize(10, 0), wxSize(0, 0)},
        {wxSize(3, 3), wxSize(3, 3)},
    };
    for (const auto& [size, expected] : raster)
        EXPECT_EQ(expected, GetSvgRasterSize(size)) << size.x << "x" << size.y;
}

TEST(ExternalImagesStatusTest, Texts)
{
    ExternalImageJob job;
    EXPECT_EQ("(External image loading disabled. Change this in Options -> Interface -> Markdown preview -> "
              "Images.)",
              GetExternalImageStatusText(0, &job));
    EXPECT_EQ("(External image unavailable)", GetExternalImageStatusText(1, nullptr));
    EXPECT_EQ("(Loading image...)", GetExternalImageStatusText(2, &job));
    job.collected = true;
    EXPECT_EQ("(Could not load external image)", GetExternalImageStatusText(1, &job));
    // collected stays set, so this shows that the budget text wins over the failure text.
    job.overBudget = true;
    EXPECT_EQ("(External image cache limit reached)", GetExternalImageStatusText(1, &job));
}

namespace
{
// Download threads that the test finishes by hand.
class FakeThreads
{
public:
    // The returned function keeps a pointer to this object, so a test declares its FakeThreads
    // before the ExternalImageDownloads that uses it. It does not touch running:
    // ExternalImageDownloads raises that count and Finish lowers it.
    ExternalImageDownloads::ThreadStarter Starter()
    {
        return [this](std::unique_ptr<ExternalImageThreadArgument> argument)
        {
            if (refuse)
                return false;
            started.push_back(std::move(argument));
            return true;
        };
    }
    // Ends the thread of address as RunExternalImageJob does.
    void Finish(const std::string& address, std::string image)
    {
        for (auto it = started.begin(); it != started.end(); ++it)
            if ((*it)->address == address)
            {
                // Moved out before erase, which would otherwise destroy the argument along with
                // its vector element.
                std::unique_ptr<ExternalImageThreadArgument> argument = std::move(*it);
                started.erase(it);
                argument->job->image = std::move(image);
                // finished is set after the image is stored, so whoever sees it set finds the
                // complete image. The count is lowered last, when the job needs nothing more from
                // the thread.
                argument->job->finished.store(true);
                argument->running->fetch_sub(1);
                return;
            }
        ADD_FAILURE() << "no thread for " << address;
    }
    std::vector<std::unique_ptr<ExternalImageThreadArgument>> started;
    bool refuse = false;
    // Passed to ExternalImageDownloads instead of the process-wide count, so that a test starts at
    // zero whatever ran before it.
    std::atomic<int> running{0};
};

std::string Bytes(size_t mib)
{
    return std::string(mib * 1048576, 'p');
}
} // namespace

TEST(ExternalImageDownloadsTest, AtMostThreeThreadsInTheProcess)
{
    FakeThreads threads;
    ExternalImageDownloads downloads({}, threads.Starter(), &threads.running);
    for (const char* address : {"http://a/1", "http://a/2", "http://a/3", "http://a/4"})
        EXPECT_TRUE(downloads.Request(address));
    EXPECT_FALSE(downloads.Request("http://a/1")) << "one job per address";

    // Request has only queued the jobs. This tick starts three threads and leaves the fourth job
    // waiting; nothing has finished, so collected stays false.
    ExternalImageDownloads::TickResult tick = downloads.Tick();
    EXPECT_TRUE(tick.pending);
    EXPECT_FALSE(tick.collected);
    ASSERT_EQ(3u, threads.started.size());
    EXPECT_EQ(3, threads.running.load());
    EXPECT_FALSE(downloads.Jobs().at("http://a/4")->started);
    EXPECT_EQ("(Loading image...)", downloads.GetStatus(1, "http://a/4"));

    // Another pane's bookkeeping shares the limit.
    ExternalImageDownloads other({}, threads.Starter(), &threads.running);
    // Both objects count in threads.running, which already stands at three, so the tick below
    // starts nothing and the job stays queued.
    other.Request("http://b/1");
    other.Tick();
    EXPECT_EQ(3u, threads.started.size());

    threads.Finish("http://a/2", Bytes(1));
    // One tick collects the finished job and gives its place to the waiting one. The other pane is
    // not ticked in between, so it cannot take the place first.
    tick = downloads.Tick();
    EXPECT_TRUE(tick.collected);
    EXPECT_TRUE(downloads.Jobs().at("http://a/4")->started) << "the fourth starts when one has ended";
    EXPECT_EQ(Bytes(1).size(), downloads.GetImage("http://a/2").GetDataLen());
    EXPECT_EQ(0u, downloads.GetImage("http://a/1").GetDataLen());

    threads.Finish("http://a/1", "");
    threads.Finish("http://a/3", "");
    threads.Finish("http://a/4", Bytes(1));
    downloads.Tick();
    tick = downloads.Tick();
    EXPECT_FALSE(tick.pending) << "every job collected: the pump may stop";
    EXPECT_EQ("(Could not load external image)", downloads.GetStatus(1, "http://a/1"));
    EXPECT_EQ((std::vector<wxString>{"http://a/2", "http://a/4"}),
              [&]
              {
                  std::vector<wxString> keys;
                  for (const auto& [address, bytes] : downloads.GetDownloaded())
                      keys.push_back(address);
                  return keys;
              }());
    // The count is back at zero, so the job still queued here now gets its thread.
    other.Tick();
    ASSERT_EQ(1u, threads.started.size());
    threads.Finish("http://b/1", "");
}

// The sizes bracket the budget: 60 MiB are held, 5 more would make 65 and are dropped, while 3
// more make 63 and fit. A dropped image does not count, or the last one would be refused as well,
// at 68.
TEST(ExternalImageDownloadsTest, BudgetOfAllCollectedImages)
{
    FakeThreads threads;
    ExternalImageDownloads downloads({}, threads.Starter(), &threads.running);
    downloads.Request("http://a/big");
    downloads.Tick();
    threads.Finish("http://a/big", Bytes(60));
    downloads.Tick();
    EXPECT_EQ(Bytes(60).size(), downloads.BudgetInUse());

    downloads.Request("http://a/five");
    downloads.Tick();
    threads.Finish("http://a/five", Bytes(5));
    downloads.Tick();
    EXPECT_TRUE(downloads.Jobs().at("http://a/five")->overBudget);
    EXPECT_EQ(0u, downloads.GetImage("http://a/five").GetDataLen());
    EXPECT_EQ("(External image cache limit reached)", downloads.GetStatus(1, "http://a/five"));

    downloads.Request("http://a/three");
    downloads.Tick();
    threads.Finish("http://a/three", Bytes(3));
    downloads.Tick();
    EXPECT_FALSE(downloads.Jobs().at("http://a/three")->overBudget);
    EXPECT_EQ(Bytes(3).size(), downloads.GetImage("http://a/three").GetDataLen());

    // The big image leaves the text: its budget is freed and the dropped one comes back.
    EXPECT_FALSE(downloads.DropJobsNotIn({"http://a/big", "http://a/five", "http://a/three", "http://x"}));
    // DropJobsNotIn returns true only if it removed a job. The call before kept all three, and the
    // address without a job in its list did no harm.
    EXPECT_TRUE(downloads.DropJobsNotIn({"http://a/five", "http://a/three"}));
    EXPECT_EQ(0u, downloads.Jobs().count("http://a/big"));
    // The bytes of the dropped image were not kept, so its job goes back to not started and the
    // next tick downloads it again. With 3 MiB held, the 5 now fit.
    EXPECT_TRUE(downloads.RequeueOverBudget());
    EXPECT_FALSE(downloads.Jobs().at("http://a/five")->started);
    EXPECT_TRUE(downloads.Tick().pending);
    threads.Finish("http://a/five", Bytes(5));
    downloads.Tick();
    EXPECT_EQ(Bytes(5).size(), downloads.GetImage("http://a/five").GetDataLen());
    EXPECT_FALSE(downloads.RequeueOverBudget());
}

TEST(ExternalImageDownloadsTest, FailedStartsSvgAndCancellation)
{
    FakeThreads threads;
    std::vector<std::string> rasterised;
    ExternalImageDownloads downloads(
        [&](const std::string& svg)
        {
            rasterised.push_back(svg);
            return std::string("PNG");
        },
        threads.Starter(), &threads.running);

    threads.refuse = true;
    downloads.Request("http://a/refused");
    // The tick that fails to start a thread still reports the job as pending, and the next one
    // collects it without an image. A job left unfinished here would keep the pump running for
    // ever.
    EXPECT_TRUE(downloads.Tick().pending);
    EXPECT_EQ(0, threads.running.load()) << "a thread that did not start is not counted";
    EXPECT_FALSE(downloads.Tick().pending) << "and is collected as a failed download";
    EXPECT_EQ("(Could not load external image)", downloads.GetStatus(1, "http://a/refused"));
    threads.refuse = false;

    downloads.Request("http://a/pic.svg");
    downloads.Tick();
    const std::shared_ptr<ExternalImageJob> job = downloads.Jobs().at("http://a/pic.svg");
    // Plays the download thread, which hands over an SVG as text and leaves the image empty. The
    // drawing happens later, inside Tick, on the thread that calls it.
    job->svg = "<svg/>";
    threads.Finish("http://a/pic.svg", "");
    downloads.Tick();
    EXPECT_EQ(std::vector<std::string>{"<svg/>"}, rasterised) << "rasterised once, on collection";
    EXPECT_EQ("PNG", job->image);
    EXPECT_TRUE(job->svg.empty());

    downloads.Request("http://a/late");
    downloads.Tick();
    // This shared pointer keeps the job readable after CancelAll has emptied the map.
    const std::shared_ptr<ExternalImageJob> late = downloads.Jobs().at("http://a/late");
    downloads.CancelAll();
    EXPECT_TRUE(late->cancelled.load());
    EXPECT_TRUE(downloads.Jobs().empty());
    // The thread argument still owns the job as well, so a late thread can write its result; the
    // job is just no longer in the map for Tick to find.
    threads.Finish("http://a/late", Bytes(1));
    EXPECT_FALSE(downloads.Tick().collected) << "a late result of a cancelled job never appears";
    EXPECT_EQ(0u, downloads.GetImage("http://a/late").GetDataLen());
}

TEST(ExternalImageDownloadsTest, RealThreadsAgainstALocalServer)
{
    ImageTest::HttpServer server;
    ASSERT_TRUE(server.IsRunning());
    const std::string png = ImageTest::PngBytes(5, 4);
    const std::string svg =
        "<!DOCTYPE svg><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"9\"/>";
    server.Serve("/1.png", png);
    server.Serve("/2.png", png);
    server.Serve("/3.png", png);
    server.Serve("/page.html", "<html><body>not an image</body></html>", "text/html");
    server.Serve("/pic.svg", svg, "image/svg+xml");
    // Promises 100 bytes but stalls for 8000 ms, longer than the five-second waits below, so those
    // pass only if cancelling ends the thread early.
    ImageTest::Reply stalled;
    stalled.head = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n";
    stalled.stallAfter = 0;
    stalled.stallMs = 8000;
    server.Set("/stalled.png", stalled);

    // Declared outside the block because the thread started last outlives downloads and still has
    // to lower this count.
    std::atomic<int> running{0};
    std::vector<std::string> rasterised;
    {
        ExternalImageDownloads downloads(
            [&](const std::string& text)
            {
                rasterised.push_back(text);
                return std::string();
            },
            &StartExternalImageThread, &running);
        for (const char* path : {"/1.png", "/2.png", "/3.png", "/page.html", "/pic.svg"})
            downloads.Request(wxString(server.Url(path)));
        for (int i = 0; i < 100 && downloads.Tick().pending; ++i)
        {
            EXPECT_LE(running.load(), kMaxExternalImageThreads);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The SVG is not among them because the rasteriser above returns an empty string, which
        // leaves its job without an image.
        EXPECT_EQ(3u, downloads.GetDownloaded().size());
        EXPECT_EQ(wxSize(5, 4), GetPngSize(downloads.GetImage(wxString(server.Url("/1.png")))));
        EXPECT_EQ(0u, downloads.GetImage(wxString(server.Url("/page.html"))).GetDataLen()) << "not an image";
        EXPECT_EQ(std::vector<std::string>{svg.substr(std::string("<!DOCTYPE svg>").size())}, rasterised);

        // Loading another note while a download hangs: the thread ends soon after.
        downloads.Request(wxString(server.Url("/stalled.png")));
        downloads.Tick();
        // The block ends with this thread still running, so the destructor of downloads has to
        // cancel it.
        EXPECT_EQ(1, running.load());
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (running.load() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(0, running.load());

    // The process-wide count, as shutdown waits for it.
    {
        // Default-constructed, it uses the real threads and the process-wide count. The exact 1
        // below holds only while no other download runs in this process.
        ExternalImageDownloads downloads;
        downloads.Request(wxString(server.Url("/stalled.png")));
        downloads.Tick();
        EXPECT_EQ(1, ExternalImageThreadsRunning().load());
    }
    EXPECT_TRUE(WaitForExternalImageThreads(std::chrono::seconds(5)));
}
