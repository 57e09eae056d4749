// The automatic-check schedule and the offer rule with an injected clock.
#include "support/TestSupport.h"
#include "update/AppUpdateMetadata.h"
#include "update/UpdateSchedule.h"
#include "update/UpdateSettings.h"

#include <gtest/gtest.h>
#include <wx/fileconf.h>

using namespace AppUpdate;

namespace
{
// A fixed moment in seconds. The tests measure every age from it, so no result depends on the real
// clock.
const int64_t kNow = 1800000000;

// Each test gets its own folder, configuration file and clock. The folder member is declared
// before the configuration because the constructor builds the file path from it, and members are
// destroyed in reverse, so the configuration closes while its folder still exists.
class UpdateScheduleTest : public ::testing::Test
{
protected:
    UpdateScheduleTest()
        : config(wxEmptyString, wxEmptyString, dir.File("q.cfg"), wxEmptyString, wxCONFIG_USE_LOCAL_FILE)
    {
    }
    void Set(const char* key, int64_t value)
    {
        config.Write(key, wxString::Format("%lld", (long long)value));
    }
    UpdateSchedule Schedule()
    {
        // The lambda reads the fixture's clock at each call, so a test moves time by changing that
        // member and keeps the same schedule object.
        return UpdateSchedule(config, [this] { return now; });
    }

    TestSupport::TempDir dir;
    wxFileConfig config;
    int64_t now = kNow;
};
} // namespace

TEST_F(UpdateScheduleTest, FirstTickWaitsTenDaysSinceCheckAndADaySinceAttempt)
{
    struct Case
    {
        const char* name;
        int64_t lastCheckAgo; // 0: key absent
        int64_t lastAttemptAgo;
        bool due;
    };
    const Case cases[] = {
        {"never checked", 0, 0, true},
        {"check 9 days 23 hours ago", 863999, 0, false},
        {"check 10 days ago", 864000, 0, true},
        {"attempt 86399 s ago", 0, 86399, false},
        {"attempt 86400 s ago", 0, 86400, true},
        {"check in the future", -100, 0, true},
        {"attempt in the future", 0, -100, true},
    };
    for (const Case& c : cases)
    {
        // Clears what the previous row stored, so each row depends on its own keys alone.
        config.DeleteAll();
        // A zero age leaves the key absent, and a negative one puts the stamp in the future: -100
        // stores kNow + 100.
        if (c.lastCheckAgo)
            Set(kLastCheckKey, kNow - c.lastCheckAgo);
        if (c.lastAttemptAgo)
            Set(kLastAttemptKey, kNow - c.lastAttemptAgo);
        // A new object for each row, because the first tick changes its state: the single 180000
        // ms wait (three minutes) becomes a repeating one of 86400000 ms (a day).
        UpdateSchedule schedule = Schedule();
        EXPECT_TRUE(schedule.IsOneShot());
        EXPECT_EQ(180000, schedule.TimerDelayMs());
        // Both limits are inclusive. Ten days are 864000 s, so 863999 is one second short. A stamp
        // in the future does not block, or a clock set back would stop checks for a long time.
        EXPECT_EQ(c.due, schedule.OnTick()) << c.name;
        EXPECT_FALSE(schedule.IsOneShot()) << "repeats after the first tick";
        EXPECT_EQ(86400000, schedule.TimerDelayMs());
    }
}

TEST_F(UpdateScheduleTest, LaterTicksCheckDailyAndObeyTheSwitch)
{
    Set(kLastCheckKey, kNow - 3600); // recent success: blocks only the first tick
    UpdateSchedule schedule = Schedule();
    EXPECT_FALSE(schedule.OnTick());
    EXPECT_TRUE(schedule.OnTick()) << "the 10-day rule is for the first tick only";
    schedule.RecordAttempt();
    EXPECT_EQ(kNow, ReadUpdateTime(config, kLastAttemptKey));
    // One second short of a day since the recorded attempt; the next step reaches 86400 and the
    // tick is due.
    now += 86399;
    EXPECT_FALSE(schedule.OnTick());
    now += 1;
    EXPECT_TRUE(schedule.OnTick());

    // The same schedule object must notice the change, so the switch has to be read at the time of
    // each call. A result that arrives after switching off is dropped even for a newer version.
    SetAutoUpdateCheckEnabled(config, false);
    EXPECT_FALSE(schedule.OnTick());
    EXPECT_EQ(CheckOutcome::Dropped, schedule.OnCheckFinished(true, L"9.0"));
    EXPECT_FALSE(schedule.ShouldOffer(L"9.0"));
    UpdateSchedule fresh = Schedule();
    EXPECT_FALSE(fresh.OnTick());
}

TEST_F(UpdateScheduleTest, FinishedCheckStampsSuccessOnly)
{
    UpdateSchedule schedule = Schedule();
    EXPECT_EQ(CheckOutcome::Failed, schedule.OnCheckFinished(false, L""));
    // A failure leaves the key absent, which reads as 0, so the ten-day wait is never counted from
    // a failed check.
    EXPECT_EQ(0, ReadUpdateTime(config, kLastCheckKey));
    // An equal version is not newer, yet the check itself succeeded and is stamped.
    EXPECT_EQ(CheckOutcome::NotNewer, schedule.OnCheckFinished(true, GetCurrentVersion()));
    EXPECT_EQ(kNow, ReadUpdateTime(config, kLastCheckKey));
    EXPECT_EQ(CheckOutcome::Newer, schedule.OnCheckFinished(true, L"4.9"));
}

TEST_F(UpdateScheduleTest, OfferRule)
{
    UpdateSchedule schedule = Schedule();
    EXPECT_TRUE(schedule.ShouldOffer(L"4.9"));
    EXPECT_FALSE(schedule.ShouldOffer(L"")) << "nothing pending";
    config.Write(kSkippedVersionKey, "4.9");
    EXPECT_FALSE(schedule.ShouldOffer(L"4.9"));
    EXPECT_TRUE(schedule.ShouldOffer(L"4.90")) << "the skipped text is compared exactly";
    // Empty text lifts the skip, so the next refusal can come only from the recorded offer.
    config.Write(kSkippedVersionKey, "");
    schedule.RecordOffered();
    now += 86399;
    EXPECT_FALSE(schedule.ShouldOffer(L"4.9")) << "offered during the last day";
    now += 1;
    EXPECT_TRUE(schedule.ShouldOffer(L"4.9"));
}

TEST_F(UpdateScheduleTest, SettingsReadAndSurviveInTheFile)
{
    EXPECT_TRUE(IsAutoUpdateCheckEnabled(config));
    // Leading digits count and the sign is kept; text that starts with no number reads as 0.
    for (auto [text, value] : {std::pair<const char*, int64_t>{"1700000000", 1700000000},
                               {"12abc", 12},
                               {"abc", 0},
                               {"", 0},
                               {"-5", -5}})
    {
        config.Write(kLastOfferedKey, text);
        EXPECT_EQ(value, ReadUpdateTime(config, kLastOfferedKey)) << text;
    }
    // Too large for 32 bits, so a narrowing anywhere between write and read would show.
    WriteUpdateTime(config, kLastAttemptKey, 1234567890123LL);
    SetAutoUpdateCheckEnabled(config, false);
    // A second object opened while the first is still alive sees only what has reached the disk.
    wxFileConfig reread(wxEmptyString, wxEmptyString, dir.File("q.cfg"), wxEmptyString,
                        wxCONFIG_USE_LOCAL_FILE);
    EXPECT_EQ(1234567890123LL, ReadUpdateTime(reread, kLastAttemptKey)) << "flushed at once";
    EXPECT_FALSE(IsAutoUpdateCheckEnabled(reread));

    UpdateServerSettings server = LoadUpdateServerSettings(reread);
    EXPECT_EQ(kDefaultUpdateHost, server.host);
    EXPECT_EQ(32u, server.publicKey.size());
    reread.Write("/updates/Host", "updates.example.net");
    reread.Write("/updates/PublicKey", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");
    server = LoadUpdateServerSettings(reread);
    EXPECT_EQ(L"updates.example.net", server.host);
    // The explicit length is needed: the literal starts with a zero byte, which would otherwise
    // end it at once.
    EXPECT_EQ(std::string("\x00\x01\x02", 3), server.publicKey.substr(0, 3));
    reread.Write("/updates/PublicKey", "AAEC");
    EXPECT_EQ(DefaultUpdateServerSettings().publicKey, LoadUpdateServerSettings(reread).publicKey)
        << "a key of the wrong length keeps the built-in one";
}
