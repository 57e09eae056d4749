// Dragging notes in the notes tree and dropping text on it, driven through
// the tree's own drop logic; every accepted drop must leave the file's order
// equal to the tree's.
#include "gui/NotesTreeTestSupport.h"
#include "text/ExTimeMacros.h"
#include "gui/WindowManagerDisplay.h"
#include "ui/tree/QuillmarkTreeDropTarget.h"

using namespace NotesTreeTest;

namespace
{
class NotesTreeDrop : public TreeFixture
{
protected:
    void SetUp() override
    {
        AddStandardNotes();
        MakeTree();
        m_target = m_tree->GetTreeDropTarget();
        m_target->SetShiftQuery([this] { return m_shift; });
    }

    // Drags the item through OnBeginDrag; the drag loop hovers over and drops
    // on the point with the payload the tree made.
    wxDragResult Drag(const char* item, const wxPoint& at, wxDragResult kind)
    {
        wxDragResult result = wxDragError;
        m_tree->SetDragRunner(
            [&](wxDataObjectComposite& data)
            {
                const size_t size = data.GetDataSize(GetTreeItemDataFormat());
                std::vector<char> bytes(size);
                data.GetDataHere(GetTreeItemDataFormat(), bytes.data());
                if (m_target->OnDragOver(at.x, at.y, kind) == wxDragNone)
                {
                    result = wxDragNone;
                    return;
                }
                result = m_target->DropItemPayload(at.x, at.y, bytes.data(), bytes.size(), kind);
            });
        wxTreeEvent begin(wxEVT_TREE_BEGIN_DRAG, m_tree, Item(item));
        m_tree->GetEventHandler()->ProcessEvent(begin);
        return result;
    }

    wxPoint BelowAllRows() { return wxPoint(10, m_tree->GetClientSize().y - 3); }

    QuillmarkTreeDropTarget* m_target = nullptr;
    bool m_shift = false;
};

TEST_F(NotesTreeDrop, MovesLandAfterIntoAndAtTheEnds)
{
    m_tree->Expand(Item("B"));
    struct Case
    {
        const char* item;
        const char* onto; // null: below all rows
        bool shift;
        const char* outline;
    };
    const Case cases[] = {
        {"D", "A", false, "A,D,B(B1,B2),C"},       // after an item, in the middle
        {"A", nullptr, false, "D,B(B1,B2),C,A"},   // to the end of the top level
        {"C", "D", true, "D(C),B(B1,B2),A"},       // into a note without children
        {"A", "B", false, "D(C),B(B1,B2,A)"},      // onto an expanded note: its end
        {"B1", "D", false, "D(C,B1),B(B2,A)"},     // onto an expanded note elsewhere
        {"B1", nullptr, false, "D(C),B(B2,A),B1"}, // out to the top level
        {"B", "C", false, "D(C,B(B2,A)),B1"},      // after a child, with its branch
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.item);
        const int id = m_tree->GetItemDataID(Item(c.item));
        m_shift = c.shift;
        const wxPoint at = c.onto ? OnRow(Item(c.onto)) : BelowAllRows();
        EXPECT_EQ(Drag(c.item, at, wxDragMove), wxDragMove);
        EXPECT_EQ(TreeOutline(), c.outline);
        EXPECT_EQ(FileOrder(), c.outline);
        // The moved note keeps its id and is selected again.
        EXPECT_EQ(m_tree->GetItemDataID(Item(c.item)), id);
        EXPECT_EQ(m_tree->GetSelection(), Item(c.item));
        m_tree->ExpandAll();
    }
    EXPECT_TRUE(m_host.messages.empty());
}

TEST_F(NotesTreeDrop, CopyMakesNewNotesWithTheCurrentTime)
{
    m_shift = true;
    const wxDateTime before = wxDateTime::Now() - wxTimeSpan::Seconds(1);
    const int original = m_tree->GetItemDataID(Item("B"));
    EXPECT_EQ(Drag("B", OnRow(Item("A")), wxDragCopy), wxDragCopy);
    EXPECT_EQ(TreeOutline(), "A(B(B1,B2)),B(B1,B2),C,D");
    EXPECT_EQ(FileOrder(), "A(B(B1,B2)),B(B1,B2),C,D");
    wxTreeItemIdValue cookie;
    const wxTreeItemId copy = m_tree->GetFirstChild(Item("A"), cookie);
    ASSERT_TRUE(copy.IsOk());
    const int copyId = m_tree->GetItemDataID(copy);
    EXPECT_NE(copyId, original);
    EXPECT_GE(m_tree->GetMyItemData(copy)->m_created, before);
    EXPECT_EQ(m_tree->GetMyItemData(copy)->m_created, m_tree->GetMyItemData(copy)->m_modified);
    EXPECT_EQ(m_store.Scalar("SELECT count(*) FROM notes3"), 9);
}

TEST_F(NotesTreeDrop, RefusedDropsChangeNothing)
{
    m_tree->Expand(Item("B"));
    const std::string before = FileOrder();
    struct Case
    {
        const char* item;
        const char* onto;
        bool shift;
        wxDragResult kind;
    };
    const Case cases[] = {
        {"D", "C", false, wxDragMove}, // onto its previous row: stays where it is
        {"D", "C", false, wxDragCopy}, {"B", "A", false, wxDragMove},
        {"C", "C", false, wxDragMove}, {"B", "B1", false, wxDragMove}, // into its own branch
        {"B", "B1", true, wxDragMove},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.item << " onto " << c.onto << " shift " << c.shift);
        m_shift = c.shift;
        EXPECT_EQ(Drag(c.item, OnRow(Item(c.onto)), c.kind), wxDragNone);
        EXPECT_EQ(TreeOutline(), "A,B(B1,B2),C,D");
    }
    // Directly, too: a branch never goes below itself.
    EXPECT_FALSE(m_tree->CopyBranch(Item("B"), Item("B1"), wxTreeItemId(), true).IsOk());
    EXPECT_FALSE(m_tree->CopyBranch(Item("B"), Item("B"), wxTreeItemId(), false).IsOk());
    EXPECT_EQ(FileOrder(), before);

    // A search result in the tree: nothing is dragged or dropped.
    m_host.filtered = true;
    EXPECT_EQ(Drag("D", OnRow(Item("A")), wxDragMove), wxDragError);
    EXPECT_EQ(m_target->OnDragOver(5, 5, wxDragMove), wxDragNone);
    EXPECT_EQ(m_target->DropText(5, 5, "text"), wxDragNone);
    m_host.filtered = false;
    // The note's text cannot be read: no drag.
    m_host.textReadable = false;
    EXPECT_FALSE(m_tree->BuildDragData(Item("A"), 1));
    EXPECT_EQ(FileOrder(), before);
}

TEST_F(NotesTreeDrop, OnlyThisTreesOwnDragNamesAnItem)
{
    const wxPoint at = OnRow(Item("A"));
    uint64_t token = 0x1234;
    // No drag of ours runs: a payload from elsewhere is refused.
    EXPECT_EQ(m_target->DropItemPayload(at.x, at.y, &token, sizeof(token), wxDragMove), wxDragNone);
    // A drag runs, but the payload is not its token, or not 8 bytes.
    m_target->SetDragSource(Item("D"), 0x9999);
    EXPECT_EQ(m_target->DropItemPayload(at.x, at.y, &token, sizeof(token), wxDragMove), wxDragNone);
    token = 0x9999;
    EXPECT_EQ(m_target->DropItemPayload(at.x, at.y, &token, 4, wxDragMove), wxDragNone);
    EXPECT_EQ(TreeOutline(), "A,B(B1,B2),C,D");
    EXPECT_EQ(m_target->DropItemPayload(at.x, at.y, &token, sizeof(token), wxDragMove), wxDragMove);
    EXPECT_EQ(TreeOutline(), "A,D,B(B1,B2),C");
    m_target->SetDragSource(wxTreeItemId());

    // The drag data: the payload is the drag's token, with the note's text.
    std::unique_ptr<wxDataObjectComposite> data = m_tree->BuildDragData(Item("A"), 0xabcdef);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->GetPreferredFormat(), GetTreeItemDataFormat());
    uint64_t sent = 0;
    ASSERT_EQ(data->GetDataSize(GetTreeItemDataFormat()), sizeof(sent));
    data->GetDataHere(GetTreeItemDataFormat(), &sent);
    EXPECT_EQ(sent, 0xabcdefu);
    ASSERT_TRUE(data->IsSupported(wxDF_UNICODETEXT));
    EXPECT_GT(data->GetDataSize(wxDF_UNICODETEXT), 0u);
}

TEST_F(NotesTreeDrop, DroppedTextBecomesANoteAfterTheRowUnderThePointer)
{
    const wxPoint onA = OnRow(Item("A"));
    const wxString nameBefore = GetNewNoteName();
    ASSERT_EQ(m_target->DropText(onA.x, onA.y, wxString::FromUTF8("dropped \xc3\xa9")), wxDragCopy);
    const wxTreeItemId added = m_tree->GetNextSibling(Item("A"));
    ASSERT_TRUE(added.IsOk());
    // The default name carries the time: the drop may fall in the next second.
    const wxString name = m_tree->GetItemText(added);
    EXPECT_TRUE(name == nameBefore || name == GetNewNoteName()) << name.utf8_string();
    EXPECT_EQ(m_tree->GetSelection(), added);
    const std::string expected = "A," + name.utf8_string() + ",B(B1,B2),C,D";
    EXPECT_EQ(TreeOutline(), expected);
    EXPECT_EQ(FileOrder(), expected);
    wxString text;
    int pos = 0;
    int64_t type = 0;
    ASSERT_TRUE(m_store.provider.LoadNote(m_tree->GetItemDataID(added), text, pos, &type));
    EXPECT_EQ(text, wxString::FromUTF8("dropped \xc3\xa9"));
    EXPECT_EQ(type, 1);

    // Below all rows: appended at the top level.
    const wxPoint below = BelowAllRows();
    ASSERT_EQ(m_target->DropText(below.x, below.y, "last"), wxDragCopy);
    EXPECT_EQ(m_tree->GetLastChild(m_tree->GetRootItem()), m_tree->GetSelection());
    EXPECT_EQ(FileOrder(), TreeOutline());
}

TEST_F(NotesTreeDrop, ChangedFileLeavesTreeAndFileAndTellsTheUser)
{
    const std::string before = FileOrder();
    WriteFromElsewhere();
    EXPECT_EQ(Drag("D", OnRow(Item("A")), wxDragMove), wxDragNone);
    EXPECT_EQ(TreeOutline(), "A,B(B1,B2),C,D");
    EXPECT_EQ(Drag("A", OnRow(Item("C")), wxDragCopy), wxDragNone);
    EXPECT_EQ(TreeOutline(), "A,B(B1,B2),C,D");
    const wxPoint at = OnRow(Item("A"));
    EXPECT_EQ(m_target->DropText(at.x, at.y, "text"), wxDragNone);
    EXPECT_EQ(TreeOutline(), "A,B(B1,B2),C,D");
    EXPECT_EQ(FileOrder(), before);
    EXPECT_EQ(m_host.messages.size(), 3u);
}

TEST_F(NotesTreeDrop, HoverExpandsAndHighlightsButTheDropNeverExpands)
{
    m_tree->Collapse(Item("B"));
    m_target->SetDragSource(Item("D"), 7);
    wxRect button;
    ASSERT_TRUE(m_tree->GetExpanderRect(Item("B"), button));
    const wxPoint centre(button.x + button.width / 2, button.y + button.height / 2);
    int flags = 0;
    EXPECT_EQ(m_tree->HitTest(centre, flags), Item("B"));
    EXPECT_TRUE(flags & wxTREE_HITTEST_ONITEMBUTTON);

    m_target->UpdateDropPosition(centre.x, centre.y, false);
    EXPECT_FALSE(m_tree->IsExpanded(Item("B")));
    EXPECT_EQ(m_target->OnDragOver(centre.x, centre.y, wxDragMove), wxDragMove);
    EXPECT_TRUE(m_tree->IsExpanded(Item("B")));
    // Expanded now: the drop goes to the end of its children.
    EXPECT_EQ(m_target->GetAnchor(), Item("B2"));
    EXPECT_TRUE(m_tree->IsItemDropHighlighted(Item("B2")));
    m_target->OnLeave();
    EXPECT_FALSE(m_tree->IsItemDropHighlighted(Item("B2")));
    m_target->SetDragSource(wxTreeItemId());
}

// The same as a person does it: the mouse on a desktop with a window manager.
class NotesTreeRealDrag : public TreeFixture
{
protected:
    void ShowTree()
    {
        AddStandardNotes();
        MakeTree(wxPoint(100, 100), wxSize(300, 320));
        ASSERT_TRUE(PumpUntil([this] { return m_frame->IsShownOnScreen(); }))
            << "the window manager did not map the tree's window";
        PumpFor(200);
    }

    // Presses on one row, drags to another and lets go, with a modifier held
    // (0 for none).
    void DragRow(const char* item, const char* onto, KeySym modifier)
    {
        const wxPoint from = m_tree->ClientToScreen(OnRow(Item(item)));
        const wxPoint to = m_tree->ClientToScreen(OnRow(Item(onto)));
        using G = XTestInput::Gesture;
        std::vector<G::Step> steps;
        if (modifier)
            steps.push_back(G::Key(modifier, true));
        steps.push_back(G::Move(from.x, from.y));
        steps.push_back(G::Button(1, true));
        for (int i = 1; i <= 8; ++i)
            steps.push_back(G::Move(from.x + 2 * i, from.y + (to.y - from.y) * i / 8));
        steps.push_back(G::Move(to.x, to.y));
        steps.push_back(G::Move(to.x + 1, to.y));
        steps.push_back(G::Button(1, false));
        if (modifier)
            steps.push_back(G::Key(modifier, false));
        G gesture(std::move(steps));
        EXPECT_TRUE(PumpUntil([&] { return gesture.Done(); }));
        PumpFor(200);
    }
};

TEST_F(NotesTreeRealDrag, ADragMovesACtrlDragCopiesAndAShiftDragMovesInside)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    ShowTree();
    const int a = m_tree->GetItemDataID(Item("A"));
    DragRow("A", "C", 0);
    EXPECT_EQ(TreeOutline(), "B(B1,B2),C,A,D");
    EXPECT_EQ(FileOrder(), "B(B1,B2),C,A,D");
    EXPECT_EQ(m_tree->GetItemDataID(Item("A")), a) << "the moved note is a new one";
    EXPECT_EQ(m_store.Scalar("SELECT count(*) FROM notes3"), 6);

    DragRow("C", "D", XK_Control_L);
    EXPECT_EQ(TreeOutline(), "B(B1,B2),C,A,D,C");
    EXPECT_EQ(FileOrder(), "B(B1,B2),C,A,D,C");
    EXPECT_EQ(m_store.Scalar("SELECT count(*) FROM notes3"), 7);

    DragRow("A", "D", XK_Shift_L);
    EXPECT_EQ(TreeOutline(), "B(B1,B2),C,D(A),C");
    EXPECT_EQ(FileOrder(), "B(B1,B2),C,D(A),C");
    EXPECT_EQ(m_tree->GetItemDataID(Item("A")), a);
    EXPECT_EQ(m_store.Scalar("SELECT count(*) FROM notes3"), 7);
}
} // namespace
