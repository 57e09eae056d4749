/*
 * Runs a spell check on a detached thread and converts the byte ranges it finds. Start hands the
 * thread a share of the check; Run stores the ranges, then sets the ready flag that TakeResult
 * tests before it moves them out. A process-wide counter, raised before a thread starts and
 * lowered as its last step, lets WaitForSpellCheckThreads poll for the end of them.
 */
#include "spelling/SpellingMarks.h"

#include "text/EditorPositions.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace MarkdownSpelling
{
std::atomic<int>& SpellCheckThreadsRunning()
{
    static std::atomic<int> running{0};
    return running;
}

bool WaitForSpellCheckThreads(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (SpellCheckThreadsRunning().load() > 0)
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::shared_ptr<BackgroundCheck> BackgroundCheck::Start(std::string text, std::vector<std::wstring> tags,
                                                        bool markdown,
                                                        std::shared_ptr<std::atomic<bool>> cancel)
{
    std::shared_ptr<BackgroundCheck> check(new BackgroundCheck(std::move(cancel)));
    // Counted before the thread exists, so a waiter can't read zero while one is starting.
    SpellCheckThreadsRunning().fetch_add(1);
    try
    {
        std::thread(&BackgroundCheck::Run, check, std::move(text), std::move(tags), markdown).detach();
    }
    catch (const std::system_error&)
    {
        // Run will not execute here, so its two closing steps, lowering the count and setting
        // ready, are done in its place.
        SpellCheckThreadsRunning().fetch_sub(1);
        check->m_ready.store(true);
    }
    return check;
}

void BackgroundCheck::Run(std::shared_ptr<BackgroundCheck> self, std::string text,
                          std::vector<std::wstring> tags, bool markdown)
{
    try
    {
        self->m_result = Check(text, tags, *self->m_cancel, markdown, &self->m_chunksBegun);
    }
    catch (...)
    {
        self->m_result.clear();
    }
    // Must follow the last write to m_result: a reader that sees true may then use the ranges
    // without a lock.
    self->m_ready.store(true);
    // Drops this thread's share before the count falls, so a state it frees is gone by the time a
    // waiter sees zero.
    self.reset();
    SpellCheckThreadsRunning().fetch_sub(1);
}

std::vector<Range> BackgroundCheck::TakeResult()
{
    if (!m_ready.load())
        return {};
    return std::move(m_result);
}

int FindRangeAt(const std::vector<Range>& ranges, int32_t position)
{
    if (position < 0)
        return -1;
    // Finds the first range whose end is not before position. For {2,3} and {5,2}, position 5
    // gives index 0, because the end of the first range counts as inside it.
    const auto found = std::lower_bound(ranges.begin(), ranges.end(), position,
                                        [](const Range& r, int32_t p) { return r.start + r.length < p; });
    if (found == ranges.end() || position < found->start)
        return -1;
    return static_cast<int>(found - ranges.begin());
}

std::vector<Range> ToUtf16Ranges(std::string_view utf8, const std::vector<Range>& ranges)
{
    std::vector<Range> result;
    result.reserve(ranges.size());
    size_t byte = 0;
    int64_t units = 0;
    const auto advance = [&](size_t to)
    {
        units += EditorPositions::CountUtf16(utf8.data() + byte, to - byte);
        byte = to;
    };
    for (const Range& range : ranges)
    {
        // The pass only moves forward, so a range that starts before the bytes already counted is
        // dropped along with malformed ones.
        if (range.start < 0 || range.length < 0 || static_cast<size_t>(range.start) < byte ||
            static_cast<size_t>(range.start) + static_cast<size_t>(range.length) > utf8.size())
            continue;
        advance(static_cast<size_t>(range.start));
        const int64_t start = units;
        // In "é ab" the byte range {3,2} becomes {2,2}, since é takes two bytes but one UTF-16
        // unit.
        advance(static_cast<size_t>(range.start + range.length));
        result.push_back({static_cast<int32_t>(start), static_cast<int32_t>(units - start)});
    }
    return result;
}
} // namespace MarkdownSpelling
