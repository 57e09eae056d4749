#include "BackupNames.h"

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
        const wxString name = BackupNames::MakeBackupFileName("/b/", "/data/notes2.db", when,
                                                              [&](const wxString& path)
                                                              {
                                                                  if (c.unknownSecond && path.Contains("(2)"))
                                                                      return 2;
                                                                  return c.taken.count(path) ? 1 : 0;
                                                              });
        EXPECT_EQ(name, wxString(c.expected));
    }
    EXPECT_EQ(BackupNames::BackupFolder("", "/data/notes2.db"), "/data/backup/");
    EXPECT_EQ(BackupNames::BackupFolder("/mine", "/data/notes2.db"), "/mine/");
}
