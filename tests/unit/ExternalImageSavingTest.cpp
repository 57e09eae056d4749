/*
 * Checks how downloaded external images are turned into edits of a note's Markdown. The plan pairs
 * text edits with the images to store, taking the finished jobs and an id generator as input. Edit
 * offsets count UTF-8 bytes and ascend, and the position mapping relies on the same list to move a
 * caret along.
 */
#include "markdown/ExternalImageSaving.h"

#include <gtest/gtest.h>

namespace
{
// An empty image with collected set stands for a failed download. With collected false the job
// counts as still loading, even if it has bytes.
std::shared_ptr<MarkdownImages::ExternalImageJob> Job(const std::string& image, bool collected = true)
{
    auto job = std::make_shared<MarkdownImages::ExternalImageJob>();
    job->started = job->collected = collected;
    job->finished = collected;
    job->image = image;
    return job;
}

std::function<wxString()> Ids()
{
    // The counter is shared, so copies of the returned function go on with the same sequence: id1,
    // id2 and so on.
    auto next = std::make_shared<int>(0);
    return [next] { return wxString::Format("id%d", ++*next); };
}
} // namespace

TEST(ExternalImageSaving, PlanReplacesCollectedDownloadsOnly)
{
    const wxString text =
        wxString::FromUTF8("\xC3\xA4 ![a](https://x.test/a.png) ![b](https://x.test/b.png \"t\")\n"
                           "![c](https://x.test/c.png) ![a again](https://x.test/a.png)\n"
                           "`![code](https://x.test/b.png)`");
    MarkdownImages::ExternalImageDownloads::JobMap jobs;
    jobs["https://x.test/a.png"] = Job("PNGA");
    jobs["https://x.test/b.png"] = Job("PNGB");
    jobs["https://x.test/c.png"] = Job("");            // failed
    jobs["https://x.test/d.png"] = Job("PNGD");        // not in the text
    jobs["https://x.test/e.png"] = Job("PNGE", false); // still loading

    auto plan = MarkdownImages::PlanExternalImageSave(text, jobs, nullptr, Ids());
    ASSERT_EQ(plan.edits.size(), 3u); // both uses of a, b outside the code span
    // Both uses of a.png share one stored image, so three edits need only two images.
    EXPECT_EQ(plan.images.size(), 2u);
    const std::string utf8 = text.utf8_string();
    std::string result = utf8;
    // Applied from the back, so a replacement of another length doesn't shift the offsets of edits
    // still to come.
    for (auto edit = plan.edits.rbegin(); edit != plan.edits.rend(); ++edit)
        result.replace(edit->begin, edit->end - edit->begin, edit->replacement.utf8_string());
    const wxString rewritten = wxString::FromUTF8(result);
    EXPECT_EQ(MarkdownHtml::CollectExternalImageUrls(rewritten),
              (std::set<wxString>{"https://x.test/c.png"}));
    EXPECT_NE(rewritten.Find("\"t\")"), wxNOT_FOUND); // the title stays
    EXPECT_NE(rewritten.Find("`![code](https://x.test/b.png)`"), wxNOT_FOUND);
    for (const auto& [id, bytes] : plan.images)
        EXPECT_NE(rewritten.Find(id), wxNOT_FOUND) << id;

    const std::set<wxString> suppressed = {"https://x.test/a.png"};
    plan = MarkdownImages::PlanExternalImageSave(text, jobs, &suppressed, Ids());
    ASSERT_EQ(plan.edits.size(), 1u);
    EXPECT_EQ(plan.edits[0].source, "https://x.test/b.png");

    // An id that cannot be made stops everything.
    plan = MarkdownImages::PlanExternalImageSave(text, jobs, nullptr, [] { return wxString(); });
    // No edits may remain without their images, so the plan is empty rather than partial.
    EXPECT_TRUE(plan.edits.empty());
    EXPECT_TRUE(plan.images.empty());
}

TEST(ExternalImageSaving, PositionsFollowTheEdits)
{
    std::vector<MarkdownHtml::ImageReferenceEdit> edits(2);
    edits[0].begin = 10;
    edits[0].end = 20;
    edits[0].replacement = "abc"; // 10 bytes become 3
    edits[1].begin = 30;
    edits[1].end = 32;
    edits[1].replacement = wxString::FromUTF8("\xC3\xA4\xC3\xA4xx"); // 2 bytes become 6
    // A position from an edit's begin through its end lands after the replacement: 10, 15 and 20
    // all give 13. Later ones shift by the sum of the changes: 25 - 7 = 18, and 40 - 7 + 4 = 37.
    // The second edit begins at 30 - 7 = 23, so its positions land at 23 + 6 = 29.
    const std::vector<std::pair<size_t, size_t>> cases = {{0, 0},   {9, 9},   {10, 13}, {15, 13},
                                                          {19, 13}, {20, 13}, {25, 18}, {30, 29},
                                                          {31, 29}, {32, 29}, {40, 37}};
    for (const auto& [before, after] : cases)
        EXPECT_EQ(MarkdownImages::MapPositionThroughEdits(before, edits), after) << before;
}
