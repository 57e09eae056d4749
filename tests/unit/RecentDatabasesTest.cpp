// The recent-databases list and the ".db" rule of the database file chooser.
#include "app/RecentDatabases.h"

#include <gtest/gtest.h>

namespace
{
using RecentDatabases::AfterSwitch;
using RecentDatabases::Split;

wxString Joined(const std::vector<wxString>& entries)
{
    wxString text;
    for (const wxString& e : entries)
        text += "[" + e + "]";
    return text;
}

TEST(RecentDatabasesTest, SplitKeepsEmptyPiecesAndDropsTheTrailingOne)
{
    struct Case
    {
        const char* stored;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"/a.dbDBS-SEPARATOR;", "[/a.db]"},
        {"/a.dbDBS-SEPARATOR;/b.dbDBS-SEPARATOR;", "[/a.db][/b.db]"},
        {"DBS-SEPARATOR;/b.db", "[][/b.db]"},
        {"/a.db", "[/a.db]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Joined(Split(c.stored)), c.expected) << c.stored;
}

TEST(RecentDatabasesTest, SwitchingPutsTheLeftDatabaseFirstAndKeepsFive)
{
    wxString stored;
    wxString working = "/d/0.db";
    // Each call gets the list returned by the one before it. The six switches leave 0.db to 5.db
    // in turn, so 0.db is the sixth and oldest entry and falls out.
    for (int i = 1; i <= 6; ++i)
    {
        const wxString target = wxString::Format("/d/%d.db", i);
        stored = AfterSwitch(stored, target, working);
        working = target;
    }
    EXPECT_EQ(Joined(Split(stored)), "[/d/5.db][/d/4.db][/d/3.db][/d/2.db][/d/1.db]");
    EXPECT_TRUE(stored.EndsWith("DBS-SEPARATOR;"));

    // The target leaves the list, also when only its letter case differs.
    stored = AfterSwitch(stored, "/D/3.DB", working);
    // The database being left is now 6.db. It goes to the front while 3.db, matched as /D/3.DB, is
    // taken out, so 1.db still fits among the five.
    EXPECT_EQ(Joined(Split(stored)), "[/d/6.db][/d/5.db][/d/4.db][/d/2.db][/d/1.db]");
}

// Just a final ".db" counts, in either letter case; another extension is kept and added to, as
// notes.txt becomes notes.txt.db.
TEST(RecentDatabasesTest, ChosenNamesEndInDb)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/n/archive", "/n/archive.db"},
        {"/n/ARCHIVE.DB", "/n/ARCHIVE.DB"},
        {"/n/notes.txt", "/n/notes.txt.db"},
        {"/n/x.db", "/n/x.db"},
    };
    for (const auto& [chosen, expected] : cases)
        EXPECT_EQ(RecentDatabases::WithDatabaseExtension(chosen), expected) << chosen;
}
} // namespace
