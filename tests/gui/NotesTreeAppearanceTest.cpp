// The notes tree's look: the row height rule, the colours of selection,
// hover and drop highlight and the fitted labels, read back from the screen.
#include "appearance/InterfaceScale.h"
#include "gui/NotesTreeTestSupport.h"
#include "ui/appearance/ThemeColours.h"

#include <algorithm>

using namespace AppearanceTest;
using namespace NotesTreeTest;

namespace
{
class NotesTreeLook : public TreeFixture
{
protected:
    void SetUp() override
    {
        RequestThemeAppearance(THEME_APPEARANCE_LIGHT);
        UpdateThemeColours();
        m_colours = GetThemeColours();
        m_store.Add(0, "A");
        const int b = m_store.Add(0, "B");
        m_store.Add(b, "B1");
        m_store.Add(0, "C");
    }
    void TearDown() override
    {
        SetInterfaceFontScalePreview(0);
        TreeFixture::TearDown();
    }

    // Window tests share the screen: this one keeps a corner of its own,
    // clear of the frames others open.
    void MakeVisibleTree()
    {
        MakeTree(wxPoint(4, 402), wxSize(190, 114));
        Pump(300);
    }

    int Mid(const char* name)
    {
        wxRect rect;
        EXPECT_TRUE(m_tree->GetBoundingRect(Item(name), rect, true));
        return rect.y + rect.height / 2;
    }

    // hover: the row to hover over just before the capture (other tests move
    // the real pointer, which clears the hover when it passes by). Captures
    // again while a passing window hides the tree's empty bottom.
    wxImage Capture(const char* hover = nullptr)
    {
        wxImage image;
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            m_tree->Refresh(false);
            Pump(attempt ? 200 : 250);
            if (hover)
            {
                m_tree->UpdateHotItem(wxPoint(60, Mid(hover)));
                EXPECT_FALSE(m_tree->GetHotRect().IsEmpty());
                m_tree->Update();
                Pump(10);
            }
            image = CaptureScreen(wxRect(m_tree->ClientToScreen(wxPoint(0, 0)), m_tree->GetClientSize()));
            if (image.IsOk() &&
                SameRgb(image, image.GetWidth() - 12, image.GetHeight() - 4, m_tree->GetBackgroundColour()))
                break;
        }
        return image;
    }

    // A point in the row's highlight, right of its text.
    void ExpectRow(const wxImage& image, const char* name, const wxColour& colour)
    {
        const int x = image.GetWidth() - 12;
        const int y = Mid(name);
        EXPECT_TRUE(SameRgb(image, x, y, colour))
            << name << ": expected " << Hex(colour) << " got "
            << Hex(wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)));
    }

    ThemeColours m_colours;
};

TEST_F(NotesTreeLook, RowHeightOptionIsRoundedAndClamped)
{
    const std::pair<long, int> cases[] = {{77, 75}, {78, 80}, {10, 75}, {250, 200}, {100, 100}, {133, 135}};
    for (const auto& [stored, expected] : cases)
    {
        m_config->Write("/Options/TreeRowHeight", stored);
        EXPECT_EQ(MyTreeBase::ReadRowHeightOption(), expected) << stored;
    }
    m_config->Write("/Options/TreeSelectionStyle", 2L);
    EXPECT_FALSE(MyTreeBase::ReadSelectionStyleOption());
    m_config->Write("/Options/TreeSelectionStyle", 1L);
    EXPECT_TRUE(MyTreeBase::ReadSelectionStyleOption());

    MakeTree();
    EXPECT_EQ(m_tree->GetSelectionStyle(), 1);
    m_tree->SetRowStyle(77, 0);
    EXPECT_EQ(m_tree->GetRowHeightPercent(), 77);
    EXPECT_EQ(m_tree->GetSelectionStyle(), 0);
}

TEST_F(NotesTreeLook, RowsFollowTheOptionAndTheInterfaceScale)
{
    MakeTree();
    ASSERT_EQ(m_tree->FromDIP(100), 100);
    ASSERT_LE(m_tree->GetCharHeight(), 19) << "the minimum row decides below";
    struct Case
    {
        long percent;
        double scale;
        int row;
    };
    // The minimum row is 28 DIP times the scale; the floor is 4 DIP plus
    // the character height.
    const Case cases[] = {
        {100, 1.0, 28}, {150, 1.0, 42}, {200, 1.0, 56}, {100, 1.5, 42}, {200, 1.5, 84}, {125, 1.25, 44},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.percent << "% at " << c.scale);
        m_config->Write("/Options/TreeRowHeight", c.percent);
        SetInterfaceFontScalePreview(c.scale);
        m_tree->ApplyOptions();
        EXPECT_EQ(m_tree->GetRowHeight(), c.row);
        wxRect a, b;
        ASSERT_TRUE(m_tree->GetBoundingRect(Item("A"), a, true));
        ASSERT_TRUE(m_tree->GetBoundingRect(Item("B"), b, true));
        EXPECT_EQ(a.height, c.row);
        EXPECT_EQ(b.y - a.y, c.row);
    }
    // The smallest percent never goes below the floor.
    m_config->Write("/Options/TreeRowHeight", 75L);
    SetInterfaceFontScalePreview(0);
    m_tree->ApplyOptions();
    EXPECT_EQ(m_tree->GetRowHeight(), std::max(21, 4 + m_tree->GetCharHeight()));
}

TEST_F(NotesTreeLook, SelectionHoverAndDropPaintTheThemeColours)
{
    MakeVisibleTree();
    m_tree->SelectItem(Item("A"));
    m_tree->active = false;
    wxImage image = Capture();
    ASSERT_TRUE(image.IsOk());
    // Unfocused, soft fill and accent bar: the soft fill and the bar.
    ExpectRow(image, "A", wxColour("#EFEFEF"));
    EXPECT_TRUE(SameRgb(image, 3, Mid("A"), m_colours.Accent));
    ExpectRow(image, "C", m_colours.ControlBackground);

    m_tree->active = true;
    image = Capture();
    ExpectRow(image, "A", m_colours.Selection);
    EXPECT_TRUE(SameRgb(image, 3, Mid("A"), m_colours.Accent));

    // Hover over C; the drop highlight on B paints like a focused selection.
    m_tree->SetItemDropHighlight(Item("B"));
    image = Capture("C");
    ExpectRow(image, "C", wxColour("#EFEFEF"));
    ExpectRow(image, "B", m_colours.Selection);
    EXPECT_FALSE(SameRgb(image, 3, Mid("B"), m_colours.Accent)) << "no accent bar off the selection";
    m_tree->SetItemDropHighlight(Item("B"), false);
    m_tree->ClearHotItem();
    image = Capture();
    ExpectRow(image, "B", m_colours.ControlBackground);
    ExpectRow(image, "C", m_colours.ControlBackground);

    // Outline and fill.
    m_tree->SetRowStyle(100, 1);
    m_tree->active = true;
    image = Capture();
    ExpectRow(image, "A", MixColours(m_colours.ControlBackground, m_colours.Accent, 16));

    // A background of the user's own: highlights are mixed from it.
    const wxColour dark("#202020");
    m_tree->SetBackgroundColour(dark);
    m_tree->SetRowStyle(100, 0);
    image = Capture("C");
    ExpectRow(image, "A", MixColours(dark, *wxWHITE, 14));
    ExpectRow(image, "C", MixColours(dark, *wxWHITE, 8));
    ExpectRow(image, "B", dark);
    m_tree->active = false;
    image = Capture();
    ExpectRow(image, "A", MixColours(dark, *wxWHITE, 8));
}

// A row's label is fitted to its width and font as a freshly made tree fits
// it, whatever width and font the tree had before.
TEST_F(NotesTreeLook, LabelsFitTheRowAsInAFreshTreeAfterWidthAndFontChanges)
{
    m_store.Add(0, "Clementine orchard budget for the spring");
    auto same = [](const wxImage& a, const wxImage& b)
    {
        return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
               std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
    };
    // The references, each from the first paint of a tree of its own.
    auto fresh = [this](double fontScale)
    {
        MakeTree(wxPoint(4, 402), wxSize(120, 114));
        if (fontScale != 1)
            m_tree->SetFont(m_tree->GetFont().Scaled(static_cast<float>(fontScale)));
        Pump(300);
        const wxImage image = Capture();
        m_frame->Destroy();
        m_frame = nullptr;
        Pump(50);
        return image;
    };
    const wxImage narrow = fresh(1);
    const wxImage narrowLarger = fresh(1.6);

    MakeVisibleTree();
    const wxImage wide = Capture();
    ASSERT_TRUE(wide.IsOk() && narrow.IsOk() && narrowLarger.IsOk());
    ASSERT_NE(wide.GetWidth(), narrow.GetWidth());
    ASSERT_FALSE(same(narrow, narrowLarger));

    m_frame->SetSize(wxSize(120, 114));
    Pump(300);
    EXPECT_TRUE(same(Capture(), narrow)) << "narrowed";
    const wxFont font = m_tree->GetFont();
    m_tree->SetFont(font.Scaled(1.6f));
    Pump(100);
    EXPECT_TRUE(same(Capture(), narrowLarger)) << "with a larger font";
    m_tree->SetFont(font);
    m_frame->SetSize(wxSize(190, 114));
    Pump(300);
    EXPECT_TRUE(same(Capture(), wide)) << "widened with the font back";
}
} // namespace
