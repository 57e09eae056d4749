/*
 * The tests parse insert-menu text into entries, each a name with the content that follows it, and
 * check names, contents, order and the count of lines outside entries. Most use short literals;
 * the last one reads the default configuration file and also expands the date macros found in it.
 */
#include "app/InsertMenuEntries.h"
#include "common/begutils.h"
#include "text/ExTimeMacros.h"

#include <gtest/gtest.h>

namespace
{
// Turns the entries into plain pairs, which compare directly with the brace lists in the tests.
std::vector<std::pair<wxString, wxString>> Parse(const wxString& text, size_t* skipped = nullptr)
{
    std::vector<std::pair<wxString, wxString>> out;
    for (const InsertEntry& e : ParseInsertEntries(text, skipped))
        out.emplace_back(e.name, e.content);
    return out;
}
using Entries = std::vector<std::pair<wxString, wxString>>;
} // namespace

TEST(InsertMenuEntries, Grammar)
{
    // One character before the next "Name=" is dropped, be it a line break or a space: "line
    // Name=B" leaves "line" for A. The last entry has no successor and keeps its final line break.
    const struct
    {
        const char* text;
        Entries entries;
    } cases[] = {
        {"Name=Date\n%ExTime(#Y-#m-#d)%\nName=Sign\nBest regards",
         {{"Date", "%ExTime(#Y-#m-#d)%"}, {"Sign", "Best regards"}}},
        {"Name=A\nName=B\nb", {{"A", ""}, {"B", "b"}}},
        {"  Name=Greeting\nhi", {{"e=Greeting", "hi"}}},
        {"Name=\nx\n", {{"", "x\n"}}},
        {"Name=A\nline Name=B\nb", {{"A", "line"}, {"B", "b"}}},
        {"Name=& Mnemonic \nz", {{"& Mnemonic ", "z"}}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parse(c.text), c.entries) << c.text;
}

TEST(InsertMenuEntries, LinesOutsideEntriesAreSkippedAndCounted)
{
    size_t skipped = 0;
    EXPECT_EQ(Parse("junk\nmore junk\nName=A\na", &skipped), (Entries{{"A", "a"}}));
    EXPECT_EQ(skipped, 2u);
    EXPECT_TRUE(Parse("no entries at all\n", &skipped).empty());
    // The count is set anew by each call: it is 1 here, not 2 + 1.
    EXPECT_EQ(skipped, 1u);
}

TEST(InsertMenuEntries, TenEntriesInFileOrder)
{
    wxString text;
    for (int i = 1; i <= 10; ++i)
        text << "Name=S" << i << "\ntext " << i << "\n";
    const Entries entries = Parse(text);
    // A fatal check, because the indexing below needs all ten entries.
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_EQ(entries[9].first, "S10");
    EXPECT_EQ(entries[9].second, "text 10\n");
    EXPECT_EQ(entries[0].second, "text 1");
}

TEST(InsertMenuEntries, TheShippedFileHoldsSnippetsAndDateMacros)
{
    wxString text;
    ASSERT_TRUE(ReadTextFile(QM_DEFAULT_INSERT_CFG, text, false));
    size_t skipped = 0;
    const std::vector<InsertEntry> entries = ParseInsertEntries(text, &skipped);
    EXPECT_EQ(skipped, 0u);
    ASSERT_GE(entries.size(), 2u);
    ASSERT_LE(entries.size(), 9u) << "every entry gets its Alt+digit";
    EXPECT_EQ(entries[0].name, "&Date");
    EXPECT_EQ(entries[0].content, "%ExTime(#Y-#m-#d)%");
    size_t macros = 0;
    for (const InsertEntry& e : entries)
    {
        SCOPED_TRACE(e.name.utf8_string());
        EXPECT_FALSE(e.name.empty());
        EXPECT_FALSE(e.content.empty());
        wxString expanded = e.content;
        ExpandExTimeMacros(expanded, wxString());
        // Any "ExTime" left over means that a macro was not recognised.
        EXPECT_EQ(expanded.Find("ExTime"), wxNOT_FOUND) << expanded;
        // Adds one for each entry that expansion changed, so plain snippets do not count.
        macros += expanded != e.content;
    }
    EXPECT_GE(macros, 3u) << "dates and times";
}
