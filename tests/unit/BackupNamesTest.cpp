/*
 * Checks how a backup gets its name and folder, when the next one is due and when the backup
 * folder counts as too large. The name is built from the database name and a time, then numbered
 * upwards until a caller's probe reports a free path. The schedule functions take the current time
 * in milliseconds but stored times in seconds, and the tests sit right at each limit.
 */
#include "app/BackupNames.h"

#include <gtest/gtest.h>
#include <set>

TEST(BackupNamesTest, TakenNamesMoveOnAndAnUnknownStateGivesNoName)
{
    const wxDateTime when(5, wxDateTime::Mar, 2026, 14, 7, 9);
    struct Case
    {
        const char* name;
        std::set<wxString> taken;
        bool unknownSecond;
        const char* expected;
    };
    const wxString base = "/b/notes2 backup 2026-03-05 14-07-09";
    const Case cases[] = {
        {"free", {}, false, "/b/notes2 backup 2026-03-05 14-07-09.db"},
        {"clash", {base + ".db"}, false, "/b/notes2 backup 2026-03-05 14-07-09 (2).db"},
        {"two clashes",
         {base + ".db", base + " (2).db"},
         false,
         "/b/notes2 backup 2026-03-05 14-07-09 (3).db"},
        {"unknown", {base + ".db"}, true, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The probe answers 0 for a free path, 1 for a taken one and 2 when it cannot tell. On 2
        // the search ends with an empty name, so no file of unknown state gets overwritten.
        const wxString name = BackupNames::MakeBackupFileName("/b/", "/data/notes2.db", when,
                                                              [&](const wxString& path)
                                                              {
                                                                  if (c.unknownSecond && path.Contains("(2)"))
                                                                      return 2;
                                                                  return c.taken.count(path) ? 1 : 0;
                                                              });
        EXPECT_EQ(name, wxString(c.expected));
    }
    // Without a configured folder the backups go to "backup" beside the database. The result ends
    // in a slash either way.
    EXPECT_EQ(BackupNames::BackupFolder("", "/data/notes2.db"), "/data/backup/");
    EXPECT_EQ(BackupNames::BackupFolder("/mine", "/data/notes2.db"), "/mine/");
}

TEST(BackupNamesTest, ScheduleAndFolderWatch)
{
    const int64_t day = 24 * 3600000LL;
    const int64_t now = 1'700'000'000'000LL;
    struct Case
    {
        const char* name;
        int64_t lastSeconds;
        long days;
        bool due;
    };
    // A full period is already due and one second less is not. A stored time of 0 means that no
    // backup was made yet, and a time in the future counts as due, so a clock set back cannot stop
    // backups.
    const Case cases[] = {
        {"never", 0, 1, true},
        {"just under a period", (now - day + 1000) / 1000, 1, false},
        {"exactly a period", (now - day) / 1000, 1, true},
        {"a week set, two days ago", (now - 2 * day) / 1000, 7, false},
        {"last backup in the future", now / 1000 + 60, 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BackupNames::IsBackupDue(now, c.lastSeconds, c.days), c.due);
    }
    EXPECT_FALSE(BackupNames::IsFolderCheckDue(now, (now - 59 * day) / 1000));
    EXPECT_TRUE(BackupNames::IsFolderCheckDue(now, (now - 60 * day) / 1000));
    EXPECT_FALSE(BackupNames::IsFolderOverLimit(std::nullopt, 100));
    // The limit is in units of 1048576 bytes and is itself still allowed, so 100 units pass and
    // one byte more does not.
    EXPECT_FALSE(BackupNames::IsFolderOverLimit(100u * 1048576u, 100));
    EXPECT_TRUE(BackupNames::IsFolderOverLimit(100u * 1048576u + 1, 100));
    EXPECT_TRUE(BackupNames::IsFolderOverLimit(5000ull * 1048576u, 4096)) << "the product overflowed";
}
