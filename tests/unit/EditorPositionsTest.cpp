/*
 * Checks the mapping between UTF-8 byte offsets and UTF-16 positions against a plain scan of the
 * whole text. The map reads from a source and is told of each edit after the source has changed,
 * so a wrong update shows up as a difference from the scan. One test uses a fixed text with known
 * answers, the other a long run of random edits.
 */
#include "text/EditorPositions.h"

#include <gtest/gtest.h>
#include <random>

using namespace EditorPositions;

namespace
{
// Reference answers by scanning the whole text.
int64_t ScanToUtf16(const std::string& text, int64_t position)
{
    position = std::clamp<int64_t>(position, 0, static_cast<int64_t>(text.size()));
    // Steps back from continuation bytes (10xxxxxx) to the lead byte, so an offset inside a
    // character counts as its start. The end of the text has no byte to test and is left alone.
    while (position > 0 && position < static_cast<int64_t>(text.size()) &&
           (static_cast<unsigned char>(text[position]) & 0xC0) == 0x80)
        --position;
    return CountUtf16(text.data(), static_cast<size_t>(position));
}

int64_t ScanToBytes(const std::string& text, int64_t utf16)
{
    if (utf16 < 1)
        return 0;
    int64_t units = 0;
    size_t i = 0;
    while (i < text.size())
    {
        const auto c = static_cast<unsigned char>(text[i]);
        // The width comes from the lead byte, so i has to stand on a character start and the text
        // has to be valid UTF-8.
        const size_t width = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        const int64_t add = width == 4 ? 2 : 1;
        // A four-byte character takes two units. If only one of them fits, the position lies
        // inside the pair and the answer is the character's start.
        if (units + add > utf16)
            return static_cast<int64_t>(i);
        units += add;
        i += width;
        if (units == utf16)
            return static_cast<int64_t>(i);
    }
    return static_cast<int64_t>(text.size());
}

void ExpectMatchesScan(EditorPositionMap& map, const std::string& text)
{
    for (int64_t b = 0; b <= static_cast<int64_t>(text.size()); ++b)
        ASSERT_EQ(map.ToUtf16(b), ScanToUtf16(text, b)) << "byte " << b;
    const int64_t units = CountUtf16(text.data(), text.size());
    ASSERT_EQ(map.Utf16Length(), units);
    // Starts below zero and runs past the end to cover clamping at both sides.
    for (int64_t u = -1; u <= units + 2; ++u)
        ASSERT_EQ(map.ToBytes(u), ScanToBytes(text, u)) << "unit " << u;
}
} // namespace

TEST(EditorPositionsTest, MapsBothWaysAcrossLinesAndSurrogates)
{
    // "a", e-acute, CJK, an emoji (two UTF-16 units), line ends.
    StringSource source("a\xC3\xA9\n\xE4\xB8\xAD\xF0\x9F\x98\x80x\n\n\xF0\x9F\x98\x80");
    EditorPositionMap map(source);
    map.Reset();
    ExpectMatchesScan(map, source.Text());
    // Inside the pair: the start of its character; inside a multi-byte
    // character counting back to its start.
    EXPECT_EQ(map.ToBytes(5), 7);
    EXPECT_EQ(map.ToUtf16(9), 4);
    // A UTF-16 position past the units but below the byte length is the end.
    StringSource cjk("\xE4\xB8\xAD\xE4\xB8\xAD");
    EditorPositionMap cjkMap(cjk);
    cjkMap.Reset();
    EXPECT_EQ(cjkMap.ToBytes(3), 6);
    EXPECT_EQ(cjkMap.ToBytes(2), 6);
    EXPECT_EQ(cjkMap.ToBytes(1), 3);
}

TEST(EditorPositionsTest, StaysCorrectAcrossRandomEdits)
{
    const char* const pieces[] = {"a", "\n", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "xy\nz", "\n\n"};
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(7);
    StringSource source;
    EditorPositionMap map(source);
    map.Reset();
    for (int round = 0; round < 300; ++round)
    {
        const std::string& text = source.Text();
        // Character starts only, as the editor edits.
        std::vector<int64_t> starts;
        for (size_t i = 0; i <= text.size(); ++i)
            if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
                starts.push_back(static_cast<int64_t>(i));
        const int64_t at = starts[random() % starts.size()];
        // About two rounds in three insert, so the text tends to grow, and an empty text always
        // gets an insertion.
        if (random() % 3 != 0 || text.empty())
        {
            const int64_t added = source.Insert(at, pieces[random() % std::size(pieces)]);
            map.OnTextChanged(at, added);
        }
        else
        {
            // The first start after the chosen one ends a deletion of one character. Up to three
            // more steps, capped at the last start, delete at most four. At the end of the text
            // nothing is deleted, which tests a change of zero.
            const auto later = std::upper_bound(starts.begin(), starts.end(), at);
            const int64_t end = later == starts.end()
                                    ? at
                                    : *(later + std::min<long>(random() % 4, starts.end() - later - 1));
            const int64_t removed = source.Delete(at, end - at);
            map.OnTextChanged(at, removed);
        }
        if (round % 10 == 0)
            ExpectMatchesScan(map, source.Text());
        // A failed ASSERT in the helper leaves only the helper, so the loop has to stop itself.
        if (HasFatalFailure())
            return;
    }
    // The last check inside the loop is at round 290, so this one covers the nine edits after it.
    ExpectMatchesScan(map, source.Text());
}
