// The notes tree control: items, walks, moving siblings and sorting, each
// checked against the order stored in the database file.
#include "gui/NotesTreeTestSupport.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <wx/uilocale.h>

using namespace NotesTreeTest;

namespace
{
class NotesTree : public TreeFixture
{
protected:
    void SetUp() override
    {
        AddStandardNotes();
        MakeTree();
    }
};

TEST_F(NotesTree, ItemsCarryNotesAndAreFoundById)
{
    ASSERT_EQ(TreeOutline(), "A,B(B1,B2),C,D");
    const wxTreeItemId b2 = Item("B2");
    const int id = m_tree->GetItemDataID(b2);
    EXPECT_GT(id, 0);
    EXPECT_EQ(m_tree->FindItemByID(id), b2);
    EXPECT_EQ(m_tree->GetItemDataID(m_tree->GetRootItem()), 0);
    // The parent itself is never a candidate; unknown ids find nothing.
    EXPECT_FALSE(m_tree->FindItemByID(m_tree->GetItemDataID(Item("B")), Item("B")).IsOk());
    EXPECT_FALSE(m_tree->FindItemByID(987654).IsOk());
    EXPECT_EQ(m_tree->GetFolderPos(Item("A")), 1);
    EXPECT_EQ(m_tree->GetFolderPos(b2), 2);
    // No selection: 0.
    m_tree->UnselectAll();
    EXPECT_EQ(m_tree->GetItemDataID(), 0);

    const wxTreeItemId first = m_tree->InsertNoteItem("first", 900, wxDateTime::Now(), wxDateTime::Now(),
                                                      m_tree->GetRootItem(), 0, true);
    EXPECT_EQ(TreeOutline(), "first,A,B(B1,B2),C,D");
    EXPECT_EQ(m_tree->GetItemImage(first), 1);
    m_tree->SetNoteFormatIcon(first, false);
    EXPECT_EQ(m_tree->GetItemImage(first), 0);
    EXPECT_EQ(m_tree->GetItemImage(first, wxTreeItemIcon_Selected), 0);
}

TEST_F(NotesTree, WalksIgnoreExpansionAndWrapOnRequest)
{
    m_tree->Collapse(Item("B"));
    std::vector<std::string> forward;
    for (wxTreeItemId i = m_tree->GetNextItemInTree(wxTreeItemId(), false); i.IsOk();
         i = m_tree->GetNextItemInTree(i, false))
        forward.push_back(m_tree->GetItemText(i).utf8_string());
    EXPECT_EQ(forward, (std::vector<std::string>{"A", "B", "B1", "B2", "C", "D"}));
    EXPECT_EQ(m_tree->GetNextItemInTree(Item("D"), true), Item("A"));
    EXPECT_EQ(m_tree->GetPrevItemInTree(Item("C"), false), Item("B2"));
    EXPECT_EQ(m_tree->GetPrevItemInTree(Item("B1"), false), Item("B"));
    EXPECT_FALSE(m_tree->GetPrevItemInTree(Item("A"), false).IsOk());
    EXPECT_EQ(m_tree->GetPrevItemInTree(Item("A"), true), Item("D"));
    EXPECT_EQ(m_tree->GetPrevItemInTree(wxTreeItemId(), false), Item("D"));

    m_tree->DeleteChildren(m_tree->GetRootItem());
    EXPECT_FALSE(m_tree->GetNextItemInTree(wxTreeItemId(), true).IsOk());
    EXPECT_FALSE(m_tree->GetPrevItemInTree(wxTreeItemId(), true).IsOk());
}

TEST_F(NotesTree, MoveSiblingWritesTheOrderFirst)
{
    struct Case
    {
        const char* item;
        bool up;
        bool moved;
        const char* outline;
    };
    const Case cases[] = {
        {"A", true, false, "A,B(B1,B2),C,D"}, {"D", false, false, "A,B(B1,B2),C,D"},
        {"C", true, true, "A,C,B(B1,B2),D"},  {"A", false, true, "C,A,B(B1,B2),D"},
        {"B2", true, true, "C,A,B(B2,B1),D"}, {"B", false, true, "C,A,D,B(B2,B1)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(m_tree->MoveSibling(Item(c.item), c.up), c.moved);
        EXPECT_EQ(TreeOutline(), c.outline);
        EXPECT_EQ(FileOrder(), c.outline);
    }
    EXPECT_TRUE(m_host.messages.empty());
}

TEST_F(NotesTree, FailedMoveLeavesTreeAndFileAndTellsTheUser)
{
    const std::string before = FileOrder();
    WriteFromElsewhere();
    EXPECT_FALSE(m_tree->MoveSibling(Item("C"), true));
    EXPECT_EQ(TreeOutline(), "A,B(B1,B2),C,D");
    EXPECT_EQ(FileOrder(), before);
    EXPECT_EQ(m_host.messages.size(), 1u);

    // A write the store refuses (a note that is no longer there).
    m_store.provider.CloseConnection();
    ASSERT_EQ(m_store.provider.OpenDatabase(m_store.path, wxString(), false, false), OpenConnectionOk);
    m_tree->SetItemDataID(Item("D"), 987654);
    EXPECT_FALSE(m_tree->MoveSibling(Item("C"), false));
    EXPECT_EQ(TreeOutline(), "A,B(B1,B2),C,D");
    EXPECT_EQ(FileOrder(), before);
    EXPECT_EQ(m_host.messages.size(), 2u);
}

TEST_F(NotesTree, ForwardedKeysMoveTheSelectionFromTheKeyboard)
{
    m_tree->SelectItem(Item("A"));
    std::vector<bool> byKeyboard;
    m_tree->Bind(wxEVT_TREE_SEL_CHANGED,
                 [&](wxTreeEvent& event)
                 {
                     byKeyboard.push_back(m_tree->m_selChangedByKeyboard);
                     event.Skip();
                 });
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_UP;
    key.m_altDown = true;
    m_tree->ForwardNavigationKey(key);
    EXPECT_EQ(m_tree->GetSelection(), Item("A"));
    EXPECT_TRUE(byKeyboard.empty());

    key.m_keyCode = WXK_DOWN;
    m_tree->ForwardNavigationKey(key);
    EXPECT_EQ(m_tree->GetSelection(), Item("B"));
    EXPECT_EQ(byKeyboard, std::vector<bool>{true});
    EXPECT_FALSE(m_tree->m_forwardingKey);

    // Left on a collapsed top-level note has nowhere to go.
    m_tree->Collapse(Item("B"));
    key.m_keyCode = WXK_LEFT;
    m_tree->ForwardNavigationKey(key);
    EXPECT_EQ(m_tree->GetSelection(), Item("B"));
}

class NotesTreeSort : public TreeFixture
{
protected:
    void SetUp() override
    {
        m_store.Add(0, "b");
        const int c = m_store.Add(0, "C");
        m_store.Add(c, "y");
        m_store.Add(c, "x");
        m_store.Add(0, "a");
        MakeTree();
        // created, modified
        const std::pair<const char*, std::pair<int, int>> times[] = {
            {"b", {2, 3}}, {"C", {3, 1}}, {"a", {1, 2}}, {"y", {2, 1}}, {"x", {1, 2}}};
        for (const auto& [name, t] : times)
            m_tree->SetItemDataTime(Item(name), Day(t.first), Day(t.second));
    }
    static wxDateTime Day(int day) { return wxDateTime(day, wxDateTime::Jan, 2024, 12); }
};

TEST_F(NotesTreeSort, EachKeyRecursiveOrNotFoldersFirstOrNot)
{
    struct Case
    {
        NoteSortKey key;
        bool recursive;
        bool descending;
        bool foldersFirst;
        const char* outline;
    };
    const Case cases[] = {
        {NoteSortKey::Name, false, false, false, "a,b,C(y,x)"},
        {NoteSortKey::Name, true, false, false, "a,b,C(x,y)"},
        {NoteSortKey::Name, true, false, true, "C(x,y),a,b"},
        {NoteSortKey::Name, false, true, true, "C(y,x),b,a"},
        {NoteSortKey::CreationTime, true, false, false, "a,b,C(x,y)"},
        {NoteSortKey::CreationTime, false, true, true, "C(y,x),b,a"},
        {NoteSortKey::ModificationTime, false, false, false, "C(y,x),a,b"},
        {NoteSortKey::ModificationTime, true, true, false, "b,a,C(x,y)"},
        {NoteSortKey::ModificationTime, true, false, true, "C(y,x),a,b"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "key " << static_cast<int>(c.key) << " recursive " << c.recursive << " descending "
                     << c.descending << " folders first " << c.foldersFirst);
        // Start from children in the order y, x.
        ASSERT_TRUE(m_tree->SortNotesAndStore(m_tree->GetRootItem(), true, NoteSortKey::Name, true, false));
        ASSERT_EQ(TreeOutline(), "C(y,x),b,a");
        ASSERT_TRUE(m_tree->SortNotesAndStore(m_tree->GetRootItem(), c.recursive, c.key, c.descending,
                                              c.foldersFirst));
        EXPECT_EQ(TreeOutline(), c.outline);
        EXPECT_EQ(FileOrder(), c.outline);
    }
}

TEST_F(NotesTreeSort, EqualKeysCompareEqualAndNamesIgnoreCase)
{
    m_tree->SortNotes(m_tree->GetRootItem(), false, NoteSortKey::Name, false, false);
    const wxTreeItemId upper =
        m_tree->InsertNoteItem("Note", 900, Day(5), Day(5), m_tree->GetRootItem(), -1, false);
    const wxTreeItemId lower =
        m_tree->InsertNoteItem("note", 901, Day(5), Day(5), m_tree->GetRootItem(), -1, false);
    EXPECT_EQ(m_tree->OnCompareItems(upper, lower), 0);
    EXPECT_LT(m_tree->OnCompareItems(Item("a"), Item("b")), 0);
    EXPECT_LT(m_tree->OnCompareItems(Item("b"), Item("C")), 0);
    m_tree->SortNotes(m_tree->GetRootItem(), false, NoteSortKey::CreationTime, true, false);
    EXPECT_EQ(m_tree->OnCompareItems(upper, lower), 0);
}

TEST_F(NotesTreeSort, FailedWriteRestoresTheOrder)
{
    const std::string before = FileOrder();
    WriteFromElsewhere();
    EXPECT_FALSE(m_tree->SortNotesAndStore(m_tree->GetRootItem(), true, NoteSortKey::Name, false, false));
    EXPECT_EQ(TreeOutline(), "b,C(y,x),a");
    EXPECT_EQ(FileOrder(), before);
    EXPECT_EQ(m_host.messages.size(), 1u);
}
} // namespace

namespace
{
// Many notes in a visible tree, its first row hovered.
class NotesTreeDeletion : public TreeFixture
{
protected:
    void SetUp() override
    {
        SqlCipherDatabase& db = *m_store.provider.GetConnection();
        TransactionGuard guard(m_store.provider, false);
        for (int top = 1; top <= 20; ++top)
        {
            const int parent = InsertNoteRow(db, 0, top, wxString::Format("Top %d", top), "", 1);
            for (int child = 1; child <= 99; ++child)
                InsertNoteRow(db, parent, child, wxString::Format("Child %d.%d", top, child), "", 1);
        }
        guard.Commit();
        MakeTree(wxPoint(4, 402), wxSize(190, 114));
        AppearanceTest::Pump(200);
    }

    void Hover() { m_tree->UpdateHotItem(OnRow(Item("Top 1"))); }

    // The requests that the action sends to the X server.
    template <typename Action> unsigned long XRequests(Action action)
    {
        Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
        const unsigned long before = XNextRequest(display);
        m_tree->Freeze();
        action();
        m_tree->Thaw();
        return XNextRequest(display) - before;
    }
};

// The hover is cleared by the first deletion; the other items cost no round
// trip to the X server (it used to ask for the pointer once per item).
TEST_F(NotesTreeDeletion, ClearingOrPruningTheTreeAsksForThePointerOnce)
{
    ASSERT_EQ(m_tree->GetChildrenCount(m_tree->GetRootItem(), true), 2000u);
    Hover();
    ASSERT_FALSE(m_tree->GetHotRect().IsEmpty()) << "no hover to clear";
    EXPECT_LT(XRequests([this] { m_tree->DeleteAllItems(); }), 100u);
    EXPECT_TRUE(m_tree->GetHotRect().IsEmpty());

    Reload();
    Hover();
    ASSERT_FALSE(m_tree->GetHotRect().IsEmpty()) << "no hover to clear";
    // Every child deleted one by one, as a filtered fill drops leaves.
    const unsigned long requests = XRequests(
        [this]
        {
            wxTreeItemIdValue cookie;
            for (wxTreeItemId top = m_tree->GetFirstChild(m_tree->GetRootItem(), cookie); top.IsOk();
                 top = m_tree->GetNextChild(m_tree->GetRootItem(), cookie))
                while (m_tree->GetChildrenCount(top, false) > 0)
                    m_tree->Delete(m_tree->GetLastChild(top));
        });
    EXPECT_LT(requests, 100u);
    EXPECT_TRUE(m_tree->GetHotRect().IsEmpty());
    EXPECT_EQ(m_tree->GetChildrenCount(m_tree->GetRootItem(), true), 20u);
}

// Destroying the tree deletes every item with its event, unless the program
// is ending: then no item is deleted one by one.
TEST_F(NotesTreeDeletion, DestructionDeletesEveryItemUnlessTheProgramEnds)
{
    for (const bool exiting : {false, true})
    {
        SCOPED_TRACE(exiting ? "exit" : "other destruction");
        if (!m_frame)
            MakeTree(wxPoint(4, 402), wxSize(190, 114));
        ASSERT_EQ(m_tree->GetChildrenCount(m_tree->GetRootItem(), true), 2000u);
        m_tree->SelectItem(Item("Child 3.7"));
        m_tree->SetFocus();
        Hover();
        int deleted = 0;
        m_tree->Bind(wxEVT_TREE_DELETE_ITEM,
                     [&deleted](wxTreeEvent& event)
                     {
                         ++deleted;
                         event.Skip();
                     });
        if (exiting)
            m_tree->KeepItemsAtExit();
        delete m_frame;
        m_frame = nullptr;
        m_tree = nullptr;
        EXPECT_EQ(deleted, exiting ? 0 : 2001); // the hidden root too
    }
}
} // namespace
