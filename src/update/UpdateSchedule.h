// When automatic update checks run and when a found update may be offered.
// The clock is injected; the state lives in the configuration's "/updates/"
// keys. GUI thread only (it reads and writes the configuration).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class wxConfigBase;

namespace AppUpdate
{
constexpr int kFirstScheduleDelayMs = 180000;
constexpr int kScheduleRepeatMs = 86400000;
constexpr int kPollIntervalMs = 200;
constexpr int64_t kCheckSpacingSeconds = 864000; // 10 days since the last successful check
constexpr int64_t kDaySeconds = 86400;

// stamp lies within span seconds before now; a stamp in the future or not
// positive counts as never.
bool IsRecent(int64_t stamp, int64_t now, int64_t span);

enum class CheckOutcome
{
    Dropped,  // automatic checks were switched off meanwhile: forget the result
    Failed,   // nothing changes
    NotNewer, // release the pending update
    Newer,    // the job becomes the pending update
};

class UpdateSchedule
{
public:
    using Clock = std::function<int64_t()>;

    UpdateSchedule(wxConfigBase& config, Clock clock);

    // The schedule timer: one-shot after kFirstScheduleDelayMs, then repeating.
    bool IsOneShot() const { return !m_ticked; }
    int TimerDelayMs() const { return m_ticked ? kScheduleRepeatMs : kFirstScheduleDelayMs; }

    // One tick of the schedule timer: true when a check is due now. The first
    // tick also waits for 10 days since the last successful check; every tick
    // waits a day since the last attempt.
    bool OnTick();

    // A check is starting: stamps the attempt whether or not it will succeed.
    void RecordAttempt();
    // A finished check job: stamps a success and tells what to do with it.
    CheckOutcome OnCheckFinished(bool succeeded, const std::wstring& version);
    void RecordOffered();

    // A pending version may be offered by notification or hot key: checks on,
    // not the skipped version, nothing offered during the last day.
    bool ShouldOffer(const std::wstring& pendingVersion) const;

private:
    wxConfigBase& m_config;
    Clock m_clock;
    bool m_ticked = false;
};
} // namespace AppUpdate
