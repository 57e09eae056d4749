/*
 * Tests the reading side of the store: filling a tree, search, sibling order, queries on single
 * notes, time parsing and the logging of failures. FakeTree takes the place of the visible tree,
 * and its Outline puts children in brackets and a star after notes of type 2, so whole trees
 * compare as one string. Some tests write rows with SQL directly, to get cycles, equal positions
 * or very deep chains. The time test changes the process time zone and has to put it back.
 */
#include "StoreTestSupport.h"
#include "store/MyDataProviderInternal.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>

using StoreTest::ExecuteOwnWrite;
using StoreTest::FakeTree;
using StoreTest::kFixturePassword;
using StoreTest::ServicesScope;
using StoreTest::Store;
using StoreTest::U;
using TestSupport::TempDir;

namespace
{

} // namespace

TEST(MyDataProviderReads, FixturesFillTheTreeInOrderWithTimesAndFormats)
{
    TempDir dir(true);
    struct Case
    {
        const char* fixture;
        const char* key;
        const char* outline;
    };
    // The three files hold the same tree. In the old format the star is missing, because its notes
    // carry type 0 and not 2.
    const Case cases[] = {
        {"store-plain.db", "", "Projects(Quillmark*,Gröceries ☕),Journal"},
        {"store-encrypted.db", kFixturePassword, "Projects(Quillmark*,Gröceries ☕),Journal"},
        {"store-old-format.db", "", "Projects(Quillmark,Gröceries ☕),Journal"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fixture);
        const wxString path = TestSupport::CopyFixture(c.fixture, dir.Path());
        MyDataProvider store;
        ASSERT_EQ(store.OpenDatabase(path, U(c.key), false, true), OpenConnectionOk);
        FakeTree tree;
        ASSERT_TRUE(store.FillTree(tree, 0, NotesTreeItem()));
        EXPECT_EQ(tree.Outline(), c.outline);
        EXPECT_EQ(tree.Root()->text, "Notes");
        EXPECT_EQ(tree.Root()->data.m_noteId, 0);
        EXPECT_EQ(tree.Root()->data.m_created, GetRootItemTime());

        const FakeTree::Node* projects = tree.Root()->children[0];
        EXPECT_EQ(projects->data.m_noteId, 1);
        EXPECT_EQ(projects->data.m_firstVisibleLine, -1);
        EXPECT_FALSE(projects->data.m_matchesSearch);
        // wxDateTime takes the day first, so this is 2 January 2024, 03:04:05. All the parts
        // differ, which exposes swapped fields.
        EXPECT_EQ(projects->data.m_created, wxDateTime(2, wxDateTime::Jan, 2024, 3, 4, 5));
        EXPECT_EQ(projects->data.m_modified, wxDateTime(3, wxDateTime::Feb, 2024, 4, 5, 6));
        // "not a time" in the file leaves the time invalid.
        EXPECT_FALSE(tree.Root()->children[1]->data.m_modified.IsValid());

        std::vector<int> order;
        ASSERT_TRUE(store.GetNoteTreeOrder(order));
        // Parents come before their children: note 1, its children 2 and 3, then the second top
        // note 4.
        EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
        store.CloseConnection();
    }
    // The encrypted fixture without or with a wrong password.
    const wxString encrypted = dir.File("store-encrypted.db");
    MyDataProvider store;
    EXPECT_EQ(store.OpenDatabase(encrypted, wxString(), false, false), OpenConnectionWrongKey);
    EXPECT_EQ(store.OpenDatabase(encrypted, "Correct horse", false, false), OpenConnectionWrongKey);
}

TEST(MyDataProviderReads, OldFormatFileGetsTheIndexAndKeepsTypeZeroAsPlainText)
{
    TempDir dir;
    const wxString path = TestSupport::CopyFixture("store-old-format.db", dir.Path());
    MyDataProvider store;
    ASSERT_EQ(store.OpenDatabase(path, wxString(), false, false), OpenConnectionOk);
    // Opening the old file for writing brings it up to date, and those two commits are counted
    // like others.
    EXPECT_EQ(store.GetCommitCounter(), 2u);
    EXPECT_EQ(store.GetConnection()->ExecuteScalar(
                  "SELECT count(*) FROM sqlite_master WHERE name='idx_notes3_parent_position'"),
              1);
    wxString text;
    int pos = -1;
    int64_t type = -1;
    ASSERT_TRUE(store.LoadNote(2, text, pos, &type));
    EXPECT_EQ(type, 0);
    // Image queries on an old file must give empty results and not an error, and the check for
    // unused images must succeed.
    EXPECT_EQ(store.LoadImageWithinLimit(StoreTest::ImageId('a'), 100)->GetDataLen(), 0u);
    UnusedImageMap unused;
    EXPECT_TRUE(store.FindUnusedImages(unused));
    EXPECT_TRUE(unused.empty());
}

TEST(MyDataProviderReads, EmptyDatabaseGivesOnlyTheRoot)
{
    Store s;
    FakeTree tree;
    ASSERT_TRUE(s.provider.FillTree(tree, 0, NotesTreeItem()));
    EXPECT_EQ(tree.Size(), 1u);
    FakeTree search;
    ASSERT_TRUE(s.provider.FillTreeForSearch(search, "x", false, false, 0, NotesTreeItem()));
    EXPECT_EQ(search.Size(), 1u);
    // The old entry proves that the list is cleared before it is filled, even when there is
    // nothing to add.
    std::vector<int> order{7};
    EXPECT_TRUE(s.provider.GetNoteTreeOrder(order));
    EXPECT_TRUE(order.empty());
}

TEST(MyDataProviderReads, SiblingOrderIsPositionThenIdAndNumeric)
{
    Store s;
    // Equal positions sort by id; 10 after 9; a branch below a parent fills
    // into the given item; a cycle in pid is neither shown nor loops.
    ExecuteOwnWrite(
        s.provider,
        "INSERT INTO notes3(id,pid,folderpos,name) VALUES(1,0,10,'ten'),(2,0,9,'nine'),"
        "(3,0,9,'nine-b'),(4,2,1,'child'),(5,4,1,'grandchild'),(6,7,1,'loop-a'),(7,6,1,'loop-b'),"
        "(8,0,-1,'minus')");
    FakeTree tree;
    ASSERT_TRUE(s.provider.FillTree(tree, 0, NotesTreeItem()));
    EXPECT_EQ(tree.Outline(), "minus,nine(child(grandchild)),nine-b,ten");
    std::vector<int> order;
    ASSERT_TRUE(s.provider.GetNoteTreeOrder(order));
    EXPECT_EQ(order, (std::vector<int>{8, 2, 4, 5, 3, 1}));

    FakeTree branch;
    // Passing an existing item makes the children of note 2 go under it; with an empty item
    // FillTree creates the root itself.
    const NotesTreeItem root = branch.AddRootItem("r", 0);
    ASSERT_TRUE(s.provider.FillTree(branch, 2, root));
    EXPECT_EQ(branch.Outline(), "child(grandchild)");
    FakeTree loop;
    // Starting inside the cycle shows where the walk stops: 7 is the child of 6, 6 is the child of
    // 7, and the second visit to 7 is dropped.
    ASSERT_TRUE(s.provider.FillTree(loop, 6, NotesTreeItem()));
    EXPECT_EQ(loop.Outline(), "loop-b(loop-a)");
}

TEST(MyDataProviderReads, SearchKeepsMatchesAndTheirAncestors)
{
    StoreMarkdownServices services;
    // A tiny converter that only removes "**", enough to make the stored text and the plain text
    // of one note differ.
    services.toPlainText = [](const wxString& md)
    {
        wxString plain = md;
        plain.Replace("**", "");
        return plain;
    };
    ServicesScope scope(services);

    Store s;
    const int a = s.Add(0, "Alpha", -1, 1, "nothing here");
    const int b = s.Add(a, "Beta", -1, 1, "plain");
    s.Add(b, "Gamma", -1, 2, "a **bold** word");
    s.Add(a, "Delta", -1, 1, "UPPER Case text");
    s.Add(0, "Epsilon", -1, 1, "leaf");

    struct Case
    {
        const char* search;
        bool matchCase;
        bool plain;
        const char* outline;
    };
    // Gamma stores "a **bold** word", so "bold word" is found only in the plain text and "**bold"
    // only in the stored one. Epsilon matches by name, as its text is "leaf". An empty search
    // shows the whole tree.
    const Case cases[] = {
        {"", false, false, "Alpha(Beta(Gamma*),Delta),Epsilon"},
        {"bold word", false, true, "Alpha(Beta(Gamma*))"},
        {"bold word", false, false, ""},
        {"**bold", false, false, "Alpha(Beta(Gamma*))"},
        {"**bold", false, true, ""},
        {"upper case", false, false, "Alpha(Delta)"},
        {"upper case", true, false, ""},
        {"UPPER", true, false, "Alpha(Delta)"},
        {"epsilon", false, false, "Epsilon"},
        {"Epsilon", true, false, "Epsilon"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.search);
        FakeTree tree;
        ASSERT_TRUE(s.provider.FillTreeForSearch(tree, c.search, c.matchCase, c.plain, 0, NotesTreeItem()));
        EXPECT_EQ(tree.Outline(), c.outline);
    }
    // An ancestor kept only for a descendant carries a clear flag.
    FakeTree tree;
    ASSERT_TRUE(s.provider.FillTreeForSearch(tree, "bold", false, false, 0, NotesTreeItem()));
    const FakeTree::Node* alpha = tree.Root()->children.at(0);
    // Without the clear flag a user of the tree could not tell Alpha, kept only as the way to
    // Gamma, from a real match.
    EXPECT_FALSE(alpha->data.m_matchesSearch);
    EXPECT_TRUE(alpha->children.at(0)->children.at(0)->data.m_matchesSearch);
}

TEST(MyDataProviderReads, SingleNoteQueries)
{
    Store s;
    const int a = s.Add(0, "Alpha", -1, 2, "text of alpha");
    const int b = s.Add(a, "Beta");
    s.Add(b, "Gamma");
    ASSERT_EQ(s.provider.TrySaveNote(a, "saved \xF0\x9F\x93\x9D", 7, wxDateTime::Now(), std::nullopt, false),
              SaveNoteOk);

    wxString text = "untouched";
    int pos = 99;
    int64_t type = 0;
    ASSERT_TRUE(s.provider.LoadNote(a, text, pos, &type));
    EXPECT_EQ(text, U("saved \xF0\x9F\x93\x9D"));
    EXPECT_EQ(pos, 7);
    EXPECT_EQ(type, 2);
    text = "untouched";
    pos = 99;
    // A missing note must leave the output values alone, hence the marker values set just before.
    EXPECT_FALSE(s.provider.LoadNote(12345, text, pos));
    EXPECT_EQ(text, "untouched");
    EXPECT_EQ(pos, 99);

    EXPECT_TRUE(s.provider.HasNoteWithName("Beta"));
    EXPECT_FALSE(s.provider.HasNoteWithName("beta"));
    EXPECT_EQ(s.provider.GetNoteCount(), 3);
    EXPECT_EQ(s.provider.CountNoteDescendants(a), 2);
    EXPECT_EQ(s.provider.CountNoteDescendants(b), 1);
    // The id after Beta belongs to Gamma, a leaf, which gives 0. An unknown id and the root id 0
    // give -1, so "no children" and "no such note" stay distinct.
    EXPECT_EQ(s.provider.CountNoteDescendants(b + 1), 0);
    EXPECT_EQ(s.provider.CountNoteDescendants(777), -1);
    EXPECT_EQ(s.provider.CountNoteDescendants(0), -1);
}

TEST(MyDataProviderReads, ClosedStoreGivesFailureValuesWithoutLogging)
{
    MyDataProvider store;
    TestSupport::LogCapture log;
    wxString text;
    int pos = 0;
    // Starts non-empty because the list has to be cleared even when the call fails, so that a
    // caller cannot use an old order.
    std::vector<int> order{1};
    EXPECT_FALSE(store.LoadNote(1, text, pos));
    EXPECT_FALSE(store.HasNoteWithName("x"));
    EXPECT_FALSE(store.GetNoteCount().has_value());
    EXPECT_EQ(store.CountNoteDescendants(1), -1);
    EXPECT_FALSE(store.GetNoteTreeOrder(order));
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(log.MessagesAt(wxLOG_Error).empty());
}

TEST(MyDataProviderReads, FailedQueryIsLoggedWithCodeAndMessage)
{
    Store s;
    // Renaming the table leaves the connection working but makes the queries fail with SQLite's
    // general error, code 1.
    ExecuteOwnWrite(s.provider, "ALTER TABLE notes3 RENAME TO notes_gone");
    TestSupport::LogCapture log;
    FakeTree tree;
    EXPECT_FALSE(s.provider.FillTree(tree, 0, NotesTreeItem()));
    EXPECT_TRUE(log.Contains("Could not load the notes tree.\nError (1): "));
    wxString text;
    int pos = 0;
    EXPECT_FALSE(s.provider.LoadNote(1, text, pos));
    EXPECT_TRUE(log.Contains("Could not load the note.\nError (1): "));
}

TEST(MyDataProviderReads, ErrorRecordsCarrySqlitesMessageOnce)
{
    struct Case
    {
        const char* setup;
        std::function<bool(MyDataProvider&)> fails;
        wxString record;
    };
    // The first case breaks a read, the second a write: query_only makes SQLite refuse changes
    // with code 8, its read-only error.
    const Case cases[] = {
        {"ALTER TABLE notes3 RENAME TO notes_gone",
         [](MyDataProvider& p)
         {
             FakeTree tree;
             return !p.FillTree(tree, 0, NotesTreeItem());
         },
         "Could not load the notes tree.\nError (1): no such table: notes3"},
        {"PRAGMA query_only=1", [](MyDataProvider& p) { return p.AddNote(0, -1, "n", "t", 1, {}) < 0; },
         "Could not create the note.\nError (8): attempt to write a readonly database"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.setup);
        Store s;
        ExecuteOwnWrite(s.provider, c.setup);
        TestSupport::LogCapture log;
        EXPECT_TRUE(c.fails(s.provider));
        const std::vector<wxString> errors = log.MessagesAt(wxLOG_Error);
        // One record per failure, compared as a whole below, so a message logged twice or repeated
        // within the record fails the test.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], c.record);
    }
}

TEST(MyDataProviderReads, StoredTimesParseLikeTheIsoParser)
{
    // The list mixes valid times, impossible dates such as 29 February 2023, wrong separators and
    // lengths, and a year before 1970. wxWidgets' own parser decides what is right, so no expected
    // values are written down.
    const char* samples[] = {"2024-02-29 23:59:59", "2023-02-29 10:00:00", "2024-13-01 00:00:00",
                             "2024-01-01 24:00:00", "2024-01-01T10:00:00", "2024-01-01 10:00",
                             "2024-01-01 10:00:00x", "", "1999-12-31 00:00:00", "1960-05-05 05:05:05",
                             // around daylight-saving changes: the gap, the repeated hour, either side
                             "2024-03-31 01:59:59", "2024-03-31 02:30:00", "2024-03-31 03:00:00",
                             "2024-10-27 01:59:59", "2024-10-27 02:30:00", "2024-10-27 03:00:00",
                             "2024-04-07 01:45:00", "2024-10-06 02:15:00", "2024-10-06 01:59:00"};
    // Lord Howe shifts by only half an hour: on 6 October 2024 clocks went from 02:00 to 02:30, so
    // 02:15 did not exist, and on 7 April 01:45 came twice. Code that assumes a full hour fails
    // there.
    const char* zones[] = {"UTC", "Europe/Berlin", "Australia/Lord_Howe", "America/New_York"};
    const char* saved = std::getenv("TZ");
    // Copied at once, because setenv may invalidate the pointer that getenv returned.
    const std::string savedZone = saved ? saved : "";
    for (const char* zone : zones)
    {
        setenv("TZ", zone, 1);
        tzset();
        // Created anew after tzset, so nothing a parser may remember about one zone reaches the
        // next.
        StoreTimeParser parser;
        for (const char* sample : samples)
        {
            SCOPED_TRACE(std::string(zone) + " " + sample);
            wxDateTime expected;
            // A failed parse is turned into a plainly invalid time, so that the validity check
            // does not depend on what the failed call left behind.
            if (!expected.ParseISOCombined(sample, ' '))
                expected = wxDateTime();
            const wxDateTime parsed = parser.Parse(sample, strlen(sample));
            EXPECT_EQ(parsed.IsValid(), expected.IsValid());
            if (parsed.IsValid() && expected.IsValid())
            {
                EXPECT_EQ(parsed.GetValue(), expected.GetValue());
            }
        }
    }
    // An unset variable is removed again and not set to an empty string, as the two can mean
    // different zones. Later tests in this process rely on local time.
    if (saved)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(MyDataProviderReads, DeepChainsNeedNoRecursion)
{
    Store s;
    auto& db = *s.provider.GetConnection();
    // Deep enough that code using one stack frame or more per level risks running out of stack.
    // The walk, the search by id, the count and the delete all have to cope with it.
    const int depth = 20000;
    // One transaction around all inserts; otherwise SQLite would commit 20000 times.
    TransactionGuard guard(s.provider, false);
    wxSQLite3Statement st =
        db.PrepareStatement("INSERT INTO notes3(id, pid, folderpos, name) VALUES(?1, ?2, 1, 'n')");
    for (int id = 1; id <= depth; ++id)
    {
        st.Bind(1, id);
        // Each note hangs below the one before it, and note 1 gets parent 0, the root, so the tree
        // is a single chain.
        st.Bind(2, id - 1);
        st.ExecuteUpdate();
        // SQLite accepts new bindings only after the statement has been reset.
        st.Reset();
    }
    guard.Commit();

    FakeTree tree;
    ASSERT_TRUE(s.provider.FillTree(tree, 0, NotesTreeItem()));
    EXPECT_EQ(tree.Size(), static_cast<size_t>(depth + 1));
    const NotesTreeItem deepest = tree.FindItemByID(depth);
    ASSERT_TRUE(deepest.IsOk());
    EXPECT_EQ(tree.GetItemDataID(deepest), depth);
    EXPECT_FALSE(tree.FindItemByID(depth + 1).IsOk());
    // The parent itself is never a candidate.
    EXPECT_FALSE(tree.FindItemByID(depth, deepest).IsOk());
    // An invalid item gives 0, the same id as the root.
    EXPECT_EQ(tree.GetItemDataID(NotesTreeItem()), 0);

    std::vector<int> order;
    ASSERT_TRUE(s.provider.GetNoteTreeOrder(order));
    ASSERT_EQ(order.size(), static_cast<size_t>(depth));
    EXPECT_EQ(order.back(), depth);
    // Counts the notes below note 1 without the note itself: 19999. Deleting it afterwards has to
    // take the whole chain along, leaving no note.
    EXPECT_EQ(s.provider.CountNoteDescendants(1), depth - 1);
    ASSERT_TRUE(s.provider.DeleteNote(1));
    EXPECT_EQ(s.provider.GetNoteCount(), 0);
}
