// The tree's shown rows: their order over wide, deep and folded branches,
// and a paint that visits only the rows in the window wherever it is
// scrolled.
#include "gui/AppearanceTestSupport.h"
#include "ui/tree/MyTreeBase.h"

#include <gtest/gtest.h>
#include <vector>
#include <wx/frame.h>

using AppearanceTest::Pump;

namespace
{
// Keeps the rows of one paint only: the paint handler empties the list, then the tree's own
// painting refills it through PaintItem, one entry for each call and in drawing order.
class RecordingTree : public MyTreeBase
{
public:
    RecordingTree(wxWindow* parent)
    {
        Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
               wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT);
        InitAppearance();
        // Bound last, so it runs before the tree's own paint.
        Bind(wxEVT_PAINT,
             [this](wxPaintEvent& event)
             {
                 painted.clear();
                 // Skip passes the event on to the tree's own paint handler. Without it nothing
                 // would be drawn and PaintItem would not be called.
                 event.Skip();
             });
    }
    // The rows the last paint drew.
    std::vector<wxTreeItemId> painted;

protected:
    bool PaintItem(wxDC& dc, const wxTreeItemId& item) override
    {
        // Noted before the base class draws, so the row counts whatever the base returns.
        painted.push_back(item);
        return MyTreeBase::PaintItem(dc, item);
    }
};

class TreeRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "Rows", wxPoint(0, 0), wxSize(300, 400));
        m_tree = new RecordingTree(m_frame);
        const wxTreeItemId root = m_tree->AddRoot("root");
        // A wide branch, a deep chain, a folded branch and a leaf, twice over.
        for (int block = 0; block < 2; ++block)
        {
            const wxTreeItemId wide = m_tree->AppendItem(root, wxString::Format("wide%d", block));
            for (int i = 0; i < 400; ++i)
            {
                const wxTreeItemId child = m_tree->AppendItem(wide, wxString::Format("w%d.%d", block, i));
                // True for i = 7, 57, ..., 357, which gives eight grandchildren in each block.
                if (i % 50 == 7)
                    m_tree->AppendItem(child, "grandchild");
            }
            wxTreeItemId chain = m_tree->AppendItem(root, wxString::Format("deep%d", block));
            // Each new item becomes the parent of the next, so the branch is 31 rows deep with its
            // top item.
            for (int level = 0; level < 30; ++level)
                chain = m_tree->AppendItem(chain, wxString::Format("d%d.%d", block, level));
            const wxTreeItemId folded = m_tree->AppendItem(root, wxString::Format("folded%d", block));
            m_tree->AppendItem(folded, "hidden");
            m_tree->AppendItem(root, wxString::Format("leaf%d", block));
        }
        // Everything is opened first and the folded branches closed afterwards. The other way
        // round, ExpandAll would open them again and "hidden" would be among the rows.
        m_tree->ExpandAll();
        wxTreeItemIdValue cookie;
        for (wxTreeItemId top = m_tree->GetFirstChild(root, cookie); top.IsOk();
             top = m_tree->GetNextChild(root, cookie))
            if (m_tree->GetItemText(top).StartsWith("folded"))
                m_tree->Collapse(top);
        m_frame->Show();
        Pump(100);
    }
    // Destroying the frame also destroys the tree, its child window, so the tree needs no delete
    // of its own.
    void TearDown() override { m_frame->Destroy(); }

    // Rows as a plain recursion over every expanded item gives them.
    void Unfold(const wxTreeItemId& parent, std::vector<wxTreeItemId>& rows) const
    {
        // Each level of the recursion has its own cookie, so walking a child's branch does not
        // disturb the enumeration of its siblings.
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = m_tree->GetFirstChild(parent, cookie); child.IsOk();
             child = m_tree->GetNextChild(parent, cookie))
        {
            // A row goes in before its children, which is the order from top to bottom. The parent
            // passed in is not added, so the hidden root stays out.
            rows.push_back(child);
            if (m_tree->IsExpanded(child))
                Unfold(child, rows);
        }
    }

    wxFrame* m_frame = nullptr;
    RecordingTree* m_tree = nullptr;
};
} // namespace

TEST_F(TreeRows, ShownRowsFollowTheScreenOrder)
{
    std::vector<wxTreeItemId> expected;
    Unfold(m_tree->GetRootItem(), expected);
    // One block has the wide item, its 400 children, 8 grandchildren, 31 chain rows, the folded
    // item and the leaf: 442 rows, 884 for both. Fixing the number keeps two equally short lists
    // from passing as equal.
    ASSERT_EQ(expected.size(), 2u * (1 + 400 + 8 + 31 + 1 + 1));
    EXPECT_EQ(m_tree->GetShownItems(), expected);

    // Every next sibling handed to the walk is the row's own.
    int checked = 0;
    m_tree->ForEachShownItem(
        [&](const wxTreeItemId& item, const wxTreeItemId& next)
        {
            // For the last child of a branch both sides are the invalid item, so the ends of
            // branches are checked too.
            EXPECT_EQ(next, m_tree->GetNextSibling(item)) << m_tree->GetItemText(item);
            ++checked;
            return MyTreeBase::ShownWalk::Next;
        });
    // The check inside the callback says nothing about rows the walk leaves out; the count does.
    EXPECT_EQ(checked, static_cast<int>(expected.size()));
}

TEST_F(TreeRows, PaintVisitsTheRowsInTheWindowWhereverItIsScrolled)
{
    std::vector<wxTreeItemId> rows;
    Unfold(m_tree->GetRootItem(), rows);
    const int height = m_tree->GetClientSize().y;
    // The targets run from the first row to the very last, with stops inside a wide branch, at the
    // deepest row and near the borders between branches.
    for (const char* target : {"wide0", "w0.207", "grandchild", "d0.29", "leaf0", "w1.399", "leaf1"})
    {
        wxTreeItemId item;
        for (const wxTreeItemId& row : rows)
            if (m_tree->GetItemText(row) == target)
            {
                // A later match overwrites an earlier one, so "grandchild" ends at the one under
                // w1.357. The other texts occur once and leave the loop at once.
                item = row;
                if (wxString(target) == "grandchild")
                    continue; // the last one
                break;
            }
        ASSERT_TRUE(item.IsOk()) << target;
        m_tree->ScrollTo(item);
        Pump(50);
        std::vector<wxTreeItemId> inWindow;
        for (const wxTreeItemId& row : rows)
        {
            wxRect rect;
            // A row cut by an edge counts as well: with y = -5 and a height of 20 its bottom is
            // 14, so it still has to be painted.
            if (m_tree->GetBoundingRect(row, rect, true) && rect.GetBottom() >= 0 && rect.y < height)
                inWindow.push_back(row);
        }
        ASSERT_FALSE(inWindow.empty()) << target;
        // Asks for a repaint of the whole window, as a paint after scrolling may cover just the
        // newly exposed strip.
        m_tree->Refresh();
        Pump(50);
        EXPECT_EQ(m_tree->painted, inWindow) << "scrolled to " << target;
    }
}
