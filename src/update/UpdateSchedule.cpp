/*
 * Decides from stored time stamps when a check is due and whether a pending version may be
 * offered. The deciding calls OnTick and ShouldOffer write no stamps, so the caller must follow up
 * with RecordAttempt or RecordOffered, or the one-day limits don't take hold.
 */
#include "update/UpdateSchedule.h"

#include "update/AppUpdateMetadata.h"
#include "update/UpdateSettings.h"

#include <wx/config.h>

namespace AppUpdate
{
bool IsRecent(int64_t stamp, int64_t now, int64_t span)
{
    // With stamp 1000 and a span of 86400, 87399 is still recent and 87400 is not.
    return stamp > 0 && now >= stamp && now - stamp < span;
}

UpdateSchedule::UpdateSchedule(wxConfigBase& config, Clock clock)
    : m_config(config), m_clock(std::move(clock))
{
}

bool UpdateSchedule::OnTick()
{
    const bool first = !m_ticked;
    // Set before any early return, so the timer moves on to its repeating delay even while checks
    // are off.
    m_ticked = true;
    if (!IsAutoUpdateCheckEnabled(m_config, true))
        return false;
    const int64_t now = m_clock();
    if (IsRecent(ReadUpdateTime(m_config, kLastAttemptKey), now, kDaySeconds))
        return false;
    return !(first && IsRecent(ReadUpdateTime(m_config, kLastCheckKey), now, kCheckSpacingSeconds));
}

void UpdateSchedule::RecordAttempt()
{
    WriteUpdateTime(m_config, kLastAttemptKey, m_clock());
}

CheckOutcome UpdateSchedule::OnCheckFinished(bool succeeded, const std::wstring& version)
{
    // Tested before the stamp, so a dropped result leaves the last successful check unchanged.
    if (!IsAutoUpdateCheckEnabled(m_config, true))
        return CheckOutcome::Dropped;
    if (!succeeded)
        return CheckOutcome::Failed;
    WriteUpdateTime(m_config, kLastCheckKey, m_clock());
    return IsNewerVersion(version, GetCurrentVersion()) ? CheckOutcome::Newer : CheckOutcome::NotNewer;
}

void UpdateSchedule::RecordOffered()
{
    WriteUpdateTime(m_config, kLastOfferedKey, m_clock());
}

bool UpdateSchedule::ShouldOffer(const std::wstring& pendingVersion) const
{
    if (!IsAutoUpdateCheckEnabled(m_config, true) || pendingVersion.empty())
        return false;
    // Skipping holds for exactly this version string; a different one is offered again.
    if (m_config.Read(kSkippedVersionKey, wxString()).ToStdWstring() == pendingVersion)
        return false;
    return !IsRecent(ReadUpdateTime(m_config, kLastOfferedKey), m_clock(), kDaySeconds);
}
} // namespace AppUpdate
