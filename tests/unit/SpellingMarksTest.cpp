#include "spelling/SpellingMarks.h"

#include <gtest/gtest.h>

using MarkdownSpelling::Range;

TEST(SpellingMarks, ByteRangesBecomeUtf16Ranges)
{
    // "ä" two bytes and one unit, "中" three bytes and one unit, an emoji four bytes and two units.
    const std::string text = "\xC3\xA4 wrng \xE4\xB8\xAD \xF0\x9F\x98\x80 tpyo\n\xF0\x9F\x98\x80x";
    const std::vector<Range> bytes = {{3, 4}, {17, 4}, {22, 5}, {2, 1}, {25, 9}};
    // The range overlapping an earlier one and the one past the end are dropped.
    EXPECT_EQ(MarkdownSpelling::ToUtf16Ranges(text, bytes), (std::vector<Range>{{2, 4}, {12, 4}, {17, 3}}));
    EXPECT_TRUE(MarkdownSpelling::ToUtf16Ranges("", {{0, 1}}).empty());
}

TEST(SpellingMarks, RangeAtAPositionIncludesItsEnd)
{
    const std::vector<Range> ranges = {{2, 3}, {10, 4}};
    const std::vector<std::pair<int32_t, int>> cases = {{-1, -1}, {0, -1}, {2, 0},  {4, 0},  {5, 0},
                                                        {6, -1},  {10, 1}, {14, 1}, {15, -1}};
    for (const auto& [position, index] : cases)
        EXPECT_EQ(MarkdownSpelling::FindRangeAt(ranges, position), index) << position;
    EXPECT_EQ(MarkdownSpelling::FindRangeAt({}, 0), -1);
}

TEST(SpellingMarks, BackgroundCheckOwnsItsCopiesAndStopsWhenCancelled)
{
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    std::string text = "This sentense has a tpyo.";
    auto check = MarkdownSpelling::BackgroundCheck::Start(text, {L"en-US"}, false, cancel);
    text.assign(text.size(), 'x'); // the check works on its own copy
    ASSERT_TRUE(MarkdownSpelling::WaitForSpellCheckThreads(std::chrono::seconds(20)));
    ASSERT_TRUE(check->IsReady());
    EXPECT_EQ(check->TakeResult(), (std::vector<Range>{{5, 8}, {20, 4}}));

    // A long text: a cancelled check begins no further chunk, and dropping the
    // state before the thread ends is harmless.
    std::string big;
    while (big.size() < 4'000'000)
        big += "Wrds wthout vowls r hrd t chck qckly. ";
    for (const bool keep : {true, false})
    {
        SCOPED_TRACE(keep);
        cancel = std::make_shared<std::atomic<bool>>(false);
        check = MarkdownSpelling::BackgroundCheck::Start(big, {L"en-US", L"de-DE"}, false, cancel);
        for (int i = 0; i < 20000 && check->ChunksBegun() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GT(check->ChunksBegun(), 0u);
        cancel->store(true);
        const size_t begun = check->ChunksBegun();
        const std::shared_ptr<MarkdownSpelling::BackgroundCheck> held = keep ? check : nullptr;
        check.reset();
        ASSERT_TRUE(MarkdownSpelling::WaitForSpellCheckThreads(std::chrono::seconds(60)));
        if (held)
        {
            ASSERT_TRUE(held->IsReady());
            // Some 2,000 chunks of 2 KiB: at most the one begun while the flag was set.
            EXPECT_LE(held->ChunksBegun(), begun + 1) << "of " << begun;
        }
    }
}
