// The background spell check of the note pane without its windows: a check
// that runs on a thread of its own with its own copies of the text and the
// languages, and the conversions of its byte ranges for the pane.
#pragma once

#include "spelling/MarkdownSpelling.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace MarkdownSpelling
{
// One check started on a detached thread. The thread holds its own share of
// the state, so dropping the last other share never waits for it; a result
// that arrives after that is simply freed with the state.
class BackgroundCheck
{
public:
    // Starts MarkdownSpelling::Check of text; a check that cannot start is
    // ready at once with no ranges.
    static std::shared_ptr<BackgroundCheck> Start(std::string text, std::vector<std::wstring> tags,
                                                  bool markdown, std::shared_ptr<std::atomic<bool>> cancel);

    bool IsReady() const { return m_ready.load(); }
    // The ranges once ready (empty before, and after the first call).
    std::vector<Range> TakeResult();
    const std::shared_ptr<std::atomic<bool>>& CancelFlag() const { return m_cancel; }
    // Chunks of the text the check has begun so far.
    size_t ChunksBegun() const { return m_chunksBegun.load(); }

private:
    explicit BackgroundCheck(std::shared_ptr<std::atomic<bool>> cancel) : m_cancel(std::move(cancel)) {}
    static void Run(std::shared_ptr<BackgroundCheck> self, std::string text, std::vector<std::wstring> tags,
                    bool markdown);

    std::shared_ptr<std::atomic<bool>> m_cancel;
    std::atomic<bool> m_ready{false};
    std::atomic<size_t> m_chunksBegun{0};
    std::vector<Range> m_result; // written by the thread before ready
};

// Spell-check threads running in the process.
std::atomic<int>& SpellCheckThreadsRunning();
// Waits until no spell-check thread runs, at most timeout; true when none
// runs. Called at exit after every pane has cancelled its check.
bool WaitForSpellCheckThreads(std::chrono::milliseconds timeout);

// The index of the range that holds position (its end included), or -1.
// ranges ascend and do not overlap.
int FindRangeAt(const std::vector<Range>& ranges, int32_t position);

// Byte ranges of utf8 as UTF-16 start and length, in one pass over the text.
// Ranges past the end of the text are dropped.
std::vector<Range> ToUtf16Ranges(std::string_view utf8, const std::vector<Range>& ranges);
} // namespace MarkdownSpelling
