/*
 * Checks what each writing call of a MyDataProvider leaves in the notes table, in the log and in
 * its return value. A test builds a small tree in a fresh Store, makes the call and compares the
 * result with a "name:position" list, a row count or the stored text. Raw changes made through
 * ExecuteOwnWrite leave the provider usable, while a commit through a separate connection makes
 * its later writes fail. Failure cases look at the rows again afterwards, because a refused call
 * has to leave them as they were.
 */
#include "StoreTestSupport.h"

#include <gtest/gtest.h>

using StoreTest::ExecuteOwnWrite;
using StoreTest::FakeTree;
using StoreTest::ServicesScope;
using StoreTest::Store;

namespace
{

// Another connection commits to the file.
void CommitFromOutside(const wxString& path)
{
    // The update touches only pos, so names, folder positions and texts can still be compared
    // afterwards. It needs at least one note in the file, as an update that matches no row commits
    // no change.
    SqlCipherDatabase other;
    other.OpenWithKey(path, wxString(), WXSQLITE_OPEN_READWRITE);
    other.ExecuteUpdate("UPDATE notes3 SET pos=pos+1");
    other.Close();
}
} // namespace

TEST(MyDataProviderWrites, AddNoteKeepsSiblingsInPositionOrder)
{
    struct Case
    {
        const char* existing; // positions of the existing children
        int folderpos;
        const char* expected;
    };
    // Position -1 appends after the highest, and 0 inserts in front and renumbers everyone, which
    // also closes gaps: 1 2 5 becomes 2 3 4. Equal positions fall back to the order of creation,
    // so 3 1 1 puts c2 and c3 before c1. A positive position is stored as given and moves nobody,
    // so two siblings may share it.
    const Case cases[] = {
        {"", -1, "new:1"},
        {"", 0, "new:1"},
        {"1 2 3", -1, "c1:1 c2:2 c3:3 new:4"},
        {"1 2 3", 0, "new:1 c1:2 c2:3 c3:4"},
        {"1 2 5", 0, "new:1 c1:2 c2:3 c3:4"},
        {"3 1 1", 0, "new:1 c2:2 c3:3 c1:4"},
        {"1 2 3", 3, "c1:1 c2:2 c3:3 new:3"},
        {"1 2 3", 2, "c1:1 c2:2 new:2 c3:3"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.existing) + " @" + std::to_string(c.folderpos));
        Store s;
        const int parent = s.Add(0, "parent");
        const int other = s.Add(0, "other"); // another parent's children stay as they are
        const int otherChild = s.Add(other, "x");
        int n = 0;
        // An empty list must add no child, hence the test for empty pieces.
        for (const wxString& p : wxSplit(c.existing, ' '))
            if (!p.empty())
                s.Add(parent, ("c" + std::to_string(++n)).c_str(), wxAtoi(p));
        const size_t before = s.provider.GetCommitCounter();
        const int id = s.Add(parent, "new", c.folderpos);
        EXPECT_GT(id, otherChild);
        // The new row and the shifted siblings count as one commit, so no reader sees half of the
        // renumbering.
        EXPECT_EQ(s.provider.GetCommitCounter(), before + 1);
        EXPECT_EQ(s.Children(parent), c.expected);
        EXPECT_EQ(s.Children(other), "x:1");
    }
}

TEST(MyDataProviderWrites, AddNoteStoresItsImagesAndJoinsAnOuterTransaction)
{
    Store s;
    MarkdownImageMap images{{StoreTest::ImageId('a'), StoreTest::Bytes(10, 1)}};
    {
        TransactionGuard outer(s.provider, false);
        const size_t before = s.provider.GetCommitCounter();
        // AddNote joins the guard already open on the provider, so its success is provisional
        // until that guard commits.
        EXPECT_GT(s.provider.AddNote(0, -1, "n", "t", 2, images), 0);
        EXPECT_EQ(s.provider.GetCommitCounter(), before); // the outer guard commits
        // destroyed without commit: both the note and the image go
    }
    EXPECT_EQ(s.Scalar("SELECT count(*) FROM notes3"), 0);
    // Creating a table is transactional in SQLite, so the rollback removes the image table along
    // with the rows.
    EXPECT_FALSE(s.provider.GetConnection()->TableExists("markdown_images"));

    // The same call once more, now on its own: the provider must create the table anew and not
    // rely on having done so before the rollback.
    const int id = s.provider.AddNote(0, -1, "n", "t", 2, images);
    ASSERT_GT(id, 0);
    EXPECT_EQ(s.provider.LoadMarkdownImage(StoreTest::ImageId('a')).GetDataLen(), 10u);

    // An invalid image refuses the whole add.
    TestSupport::LogCapture log;
    MarkdownImageMap bad{{"NOT-AN-ID", StoreTest::Bytes(3, 1)}};
    // The note itself is valid; only the image id is not. Row and images succeed or fail together.
    EXPECT_EQ(s.provider.AddNote(0, -1, "bad", "t", 2, bad), -1);
    EXPECT_TRUE(log.Contains("Could not create the note.\nError (19): "));
    EXPECT_TRUE(log.Contains("Invalid Markdown image."));
    EXPECT_FALSE(s.provider.HasNoteWithName("bad"));
}

TEST(MyDataProviderWrites, DeleteClosesTheGapAndRemovesTheBranch)
{
    struct Case
    {
        int which; // 1-based child to delete
        const char* expected;
    };
    // Siblings behind the deleted one move up by one: without a at 1, b goes from 2 to 1 and c
    // from 3 to 2.
    const Case cases[] = {{1, "b:1 c:2"}, {2, "a:1 c:2"}, {3, "a:1 b:2"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.which);
        Store s;
        const int parent = s.Add(0, "p");
        // A braced list is evaluated from left to right, which gives a, b and c the positions 1, 2
        // and 3.
        const int ids[] = {s.Add(parent, "a"), s.Add(parent, "b"), s.Add(parent, "c")};
        const int child = s.Add(ids[c.which - 1], "child");
        s.Add(child, "grandchild");
        ASSERT_TRUE(s.provider.DeleteNote(ids[c.which - 1]));
        EXPECT_EQ(s.Children(parent), c.expected);
        // Six rows less the deleted note, its child and its grandchild leave three.
        EXPECT_EQ(s.Scalar("SELECT count(*) FROM notes3"), 3);
    }
    Store s;
    TestSupport::LogCapture log;
    // An id without a note gives a plain false and no error in the log. Zero stands for the top
    // level as a parent and is no note either.
    EXPECT_FALSE(s.provider.DeleteNote(42));
    EXPECT_FALSE(s.provider.DeleteNote(0));
    EXPECT_TRUE(log.MessagesAt(wxLOG_Error).empty());
}

TEST(MyDataProviderWrites, CopyItemCopiesOneRowWithTheGivenTime)
{
    Store s;
    const int a = s.Add(0, "a", -1, 2, "text a");
    const int b = s.Add(0, "b");
    s.Add(a, "child of a");
    // Day comes first in this constructor. The fields are stored as they are, without a time zone
    // shift, hence "2021-03-05 06:07:08" below.
    const wxDateTime when(5, wxDateTime::Mar, 2021, 6, 7, 8);

    const int copy = s.provider.CopyItem(a, b, 1, when);
    ASSERT_GT(copy, 0);
    wxString text;
    int pos = 0;
    int64_t type = 0;
    ASSERT_TRUE(s.provider.LoadNote(copy, text, pos, &type));
    EXPECT_EQ(text, "text a");
    EXPECT_EQ(type, 2);
    EXPECT_EQ(s.Children(b), "a:1");
    // Only the row is copied; "child of a" stays under the original.
    EXPECT_EQ(s.provider.CountNoteDescendants(copy), 0);
    wxSQLite3Statement st =
        s.provider.GetConnection()->PrepareStatement("SELECT created, modified FROM notes3 WHERE id=?");
    st.Bind(1, copy);
    wxSQLite3ResultSet rs = st.ExecuteQuery();
    ASSERT_TRUE(rs.NextRow());
    EXPECT_EQ(rs.GetAsString(0), "2021-03-05 06:07:08");
    EXPECT_EQ(rs.GetAsString(1), "2021-03-05 06:07:08");
    // A query left open would keep its read lock on the database during the writes that follow.
    rs.Finalize();

    EXPECT_GT(s.provider.CopyItem(a, 0, 3, when), 0);
    EXPECT_EQ(s.Children(0), "a:1 b:2 a:3");
    // Refused with -1: an unknown target, an unknown source, zero as source and a negative target.
    // Zero as target is valid and means the top level.
    EXPECT_EQ(s.provider.CopyItem(a, 999, 1, when), -1);
    EXPECT_EQ(s.provider.CopyItem(999, 0, 1, when), -1);
    EXPECT_EQ(s.provider.CopyItem(0, 0, 1, when), -1);
    EXPECT_EQ(s.provider.CopyItem(a, -1, 1, when), -1);
}

TEST(MyDataProviderWrites, RenameMoveAndPositions)
{
    Store s;
    const int a = s.Add(0, "a");
    const int b = s.Add(0, "b");
    const int c = s.Add(a, "c");
    const int d = s.Add(c, "d");

    EXPECT_TRUE(s.provider.SetNoteName(b, "renamed"));
    EXPECT_TRUE(s.provider.HasNoteWithName("renamed"));
    TestSupport::LogCapture log;
    EXPECT_FALSE(s.provider.SetNoteName(99, "x"));
    EXPECT_TRUE(log.MessagesAt(wxLOG_Error).empty());

    {
        // A move as the tree does it: parent and positions in one guard.
        TransactionGuard guard(s.provider, false);
        // Changing the parent does not choose a place among the new siblings, so the position is
        // written in the same transaction.
        EXPECT_TRUE(s.provider.SetNoteParent(c, b));
        EXPECT_TRUE(s.provider.SetFolderPositions({{c, 1}}));
        guard.Commit();
    }
    EXPECT_EQ(s.Children(b), "c:1");
    {
        TransactionGuard guard(s.provider, false);
        // Below itself or below its own descendant would cut the branch off.
        EXPECT_FALSE(s.provider.SetNoteParent(c, c));
        // At this point d lies below c and c below b, so the check has to follow more than one
        // level.
        EXPECT_FALSE(s.provider.SetNoteParent(b, d));
        EXPECT_FALSE(s.provider.SetNoteParent(99, 0));
        // Valid by itself, as is position 5 for a in the list below. Both vanish when the guard
        // ends without Commit, which the next check shows.
        EXPECT_TRUE(s.provider.SetNoteParent(d, 0));
        // The first missing id stops the list; the caller rolls back.
        EXPECT_FALSE(s.provider.SetFolderPositions({{a, 5}, {99, 1}, {b, 6}}));
    }
    EXPECT_EQ(s.Children(0), "a:1 renamed:2");
    // Setting a single position does not renumber the others, so place 1 stays vacant.
    EXPECT_TRUE(s.provider.SetFolderPos(a, 3));
    EXPECT_FALSE(s.provider.SetFolderPos(99, 3));
    EXPECT_EQ(s.Children(0), "renamed:2 a:3");
}

TEST(MyDataProviderWrites, ResetFolderPositionsWritesTheTreeOrder)
{
    Store s;
    const int a = s.Add(0, "a");
    const int b = s.Add(0, "b");
    const int c = s.Add(0, "c");
    s.Add(c, "c2", 7);
    s.Add(c, "c1", 3);
    s.Add(b, "only");
    // Top-level positions become 10, 20 and 30, so values of 1 to 3 afterwards can only come from
    // the reset.
    ExecuteOwnWrite(s.provider, "UPDATE notes3 SET folderpos=folderpos*10 WHERE pid=0");

    FakeTree tree;
    ASSERT_TRUE(s.provider.FillTree(tree, 0, NotesTreeItem()));
    // Reverse the top level in the tree, as a sort would.
    std::reverse(tree.Root()->children.begin(), tree.Root()->children.end());
    // With false only the direct children of the item are numbered, so c1 and c2 keep 3 and 7.
    // With true the call goes down the branches and they become 1 and 2.
    ASSERT_TRUE(s.provider.ResetFolderPosFromTreeToDataBase(tree, tree.GetRootNoteItem(), false));
    EXPECT_EQ(s.Children(0), "c:1 b:2 a:3");
    EXPECT_EQ(s.Children(c), "c1:3 c2:7");
    ASSERT_TRUE(s.provider.ResetFolderPosFromTreeToDataBase(tree, tree.GetRootNoteItem(), true));
    EXPECT_EQ(s.Children(c), "c1:1 c2:2");

    // A leaf item changes nothing; a child whose note is gone changes no
    // position at all.
    EXPECT_TRUE(
        s.provider.ResetFolderPosFromTreeToDataBase(tree, NotesTreeItem(tree.Root()->children.back()), true));
    // The tree is back in the order a, b, c, but a is then deleted from the table only. Had the
    // call gone on past it, b and c would hold 2 and 3; they keep the 2 and 1 from before.
    std::reverse(tree.Root()->children.begin(), tree.Root()->children.end());
    ExecuteOwnWrite(s.provider, wxString::Format("DELETE FROM notes3 WHERE id=%d", a));
    TestSupport::LogCapture log;
    EXPECT_FALSE(s.provider.ResetFolderPosFromTreeToDataBase(tree, tree.GetRootNoteItem(), false));
    EXPECT_TRUE(log.Contains("Could not move the note.\nError (12): "));
    EXPECT_EQ(s.Children(0), "c:1 b:2");
    EXPECT_FALSE(s.provider.ResetFolderPosFromTreeToDataBase(tree, NotesTreeItem(), false));
}

TEST(MyDataProviderWrites, SaveNoteResultCodes)
{
    Store s;
    const int id = s.Add(0, "n", -1, 1, "old");
    const wxDateTime when(1, wxDateTime::Jun, 2022, 12, 0, 0);

    // Without a type the stored one stays at 1; the next save passes 2 and replaces it.
    EXPECT_EQ(s.provider.TrySaveNote(id, "new", 2, when, std::nullopt, false), SaveNoteOk);
    EXPECT_EQ(s.Scalar("SELECT type FROM notes3"), 1);
    EXPECT_EQ(s.provider.TrySaveNote(id, "md", 0, when, 2, false), SaveNoteOk);
    EXPECT_EQ(s.Scalar("SELECT type FROM notes3"), 2);
    EXPECT_EQ(s.Text("SELECT modified FROM notes3"), "2022-06-01 12:00:00");
    // The store holds a single note, so the next id does not exist.
    EXPECT_EQ(s.provider.TrySaveNote(id + 1, "x", 0, when, std::nullopt, false), SaveNoteFailed);

    // Busy: another connection holds the write lock past the busy timeout.
    {
        SqlCipherDatabase other;
        other.OpenWithKey(s.path, wxString(), WXSQLITE_OPEN_READWRITE);
        // An immediate transaction takes the write lock at once, without having to write anything.
        other.ExecuteUpdate("begin immediate transaction");
        TestSupport::LogCapture log;
        // With true as the last argument the busy result is not logged as an error; the second
        // call passes false and leaves its message in the log.
        EXPECT_EQ(s.provider.TrySaveNote(id, "busy", 0, when, std::nullopt, true), SaveNoteBusy);
        EXPECT_TRUE(log.MessagesAt(wxLOG_Error).empty());
        EXPECT_EQ(s.provider.TrySaveNote(id, "busy", 0, when, std::nullopt, false), SaveNoteBusy);
        EXPECT_TRUE(log.Contains("Could not save the note.\nError (5): "));
        // The lock must be released here, or the outside commit below would run into it.
        other.ExecuteUpdate("rollback transaction");
    }
    // After another writer committed, nothing more is written.
    CommitFromOutside(s.path);
    {
        TestSupport::LogCapture log;
        // This result is not logged as an error even with false; the caller learns it from the
        // code. SaveNote returns only a bool, so it puts the reason in the log.
        EXPECT_EQ(s.provider.TrySaveNote(id, "late", 0, when, std::nullopt, false), SaveNoteChanged);
        EXPECT_TRUE(log.MessagesAt(wxLOG_Error).empty());
        EXPECT_FALSE(s.provider.SaveNote(id, "late", 0, when, std::nullopt));
        EXPECT_TRUE(log.Contains("The database file changed on disk."));
        EXPECT_EQ(s.provider.AddNote(0, -1, "x", "", 1), -1);
        EXPECT_FALSE(s.provider.DeleteNote(id));
    }
    wxString text;
    int pos = 0;
    // Reading still works after the refusals, and the text is that of the last successful save.
    ASSERT_TRUE(s.provider.LoadNote(id, text, pos));
    EXPECT_EQ(text, "md");

    MyDataProvider closed;
    // A provider that was not opened answers with its failure values and throws nothing.
    EXPECT_EQ(closed.TrySaveNote(1, "x", 0, when, std::nullopt, false), SaveNoteFailed);
    EXPECT_EQ(closed.AddNote(0, -1, "x", "", 1), -1);
}

TEST(MyDataProviderWrites, OwnTransactionsFailInsideAnOuterOne)
{
    Store s;
    const int id = s.Add(0, "n");
    TransactionGuard outer(s.provider, false);
    TestSupport::LogCapture log;
    // These three calls need a transaction of their own and therefore fail here, while CopyItem
    // joins the outer one.
    EXPECT_FALSE(s.provider.DeleteNote(id));
    EXPECT_FALSE(s.provider.SetNoteName(id, "x"));
    EXPECT_EQ(s.provider.TrySaveNote(id, "x", 0, wxDateTime::Now(), std::nullopt, false), SaveNoteFailed);
    EXPECT_GT(s.provider.CopyItem(id, 0, -1, wxDateTime::Now()), 0); // joins
}

TEST(MyDataProviderWrites, AddBranchInsertsDepthFirstWithImagesOrNothing)
{
    StoreMarkdownServices services;
    // Stands in for reading image files: a .png path yields 20 bytes, any other an empty buffer,
    // which the import treats as unreadable.
    services.loadImageFile = [](const wxString& path)
    { return path.EndsWith(".png") ? StoreTest::Bytes(20, 7) : wxMemoryBuffer(); };
    // Must outlive both AddBranch calls, as they read their images through these services.
    ServicesScope scope(services);

    Store s;
    s.Add(0, "existing");
    NoteBranchNode root{"folder", "", {}, 0, 1};
    root.children.push_back({"first", "1", {{"deep", "d", {}, 0, 2}}, 0, 1});
    root.children.push_back({"second", "2", {}, 0, 1});
    // The map leads from image path to image id. AddBranch also writes the new note ids back into
    // the nodes, which the checks below use to find the rows.
    ASSERT_TRUE(s.provider.AddBranch(0, root, {{"/pics/a.png", StoreTest::ImageId('b')}}));
    EXPECT_GT(root.id, 0);
    // A child's row needs the id of its parent, so the parent is inserted first and gets the
    // smaller id.
    EXPECT_GT(root.children[0].children[0].id, root.children[0].id);
    EXPECT_EQ(s.Children(0), "existing:1 folder:2");
    EXPECT_EQ(s.Children(root.id), "first:1 second:2");
    EXPECT_EQ(s.Children(root.children[0].id), "deep:1");
    EXPECT_EQ(s.provider.LoadMarkdownImage(StoreTest::ImageId('b')).GetDataLen(), 20u);

    // An unreadable image file rolls the whole branch back.
    TestSupport::LogCapture log;
    NoteBranchNode other{"other", "", {{"x", "", {}, 0, 1}}, 0, 1};
    // The image fails although the notes are valid, so neither "other" nor its child may remain.
    EXPECT_FALSE(s.provider.AddBranch(0, other, {{"/pics/broken.jpg", StoreTest::ImageId('c')}}));
    EXPECT_TRUE(log.Contains("Could not load the folder.\nError (10): "));
    EXPECT_TRUE(
        log.Contains("Could not import Markdown image \"/pics/broken.jpg\": Could not read Markdown image: "
                     "/pics/broken.jpg"));
    EXPECT_FALSE(s.provider.HasNoteWithName("other"));
    // The five are "existing", "folder", "first", "deep" and "second"; the failed branch adds
    // none.
    EXPECT_EQ(s.Scalar("SELECT count(*) FROM notes3"), 5);
}
