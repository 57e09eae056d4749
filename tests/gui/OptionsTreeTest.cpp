// The Options dialog's page tree: rows painted in the theme's colours with
// the accent bar, page icons and chevrons, in light and dark themes, and its
// row height rule.
#include "appearance/InterfaceScale.h"
#include "PrivateXServer.h"
#include "gui/AppearanceTestSupport.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/settings/OptionsTree.h"

#include <cmath>
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

using namespace AppearanceTest;

namespace
{
// A tree that can render itself into an image, so the tests can read exact pixels without
// capturing the screen.
class PaintedTree : public OptionsTree
{
public:
    using OptionsTree::OptionsTree;

    // Every shown row, painted as the tree paints them.
    wxImage Paint()
    {
        // The layout is brought up to date first, because the shown items and their positions are
        // read from it below.
        UpdateLayout();
        const wxSize size = GetClientSize();
        wxBitmap bitmap(size);
        {
            // The inner scope destroys the DC, which releases the bitmap. wxWidgets wants a bitmap
            // deselected from its memory DC before it is converted or used elsewhere.
            wxMemoryDC dc(bitmap);
            dc.SetBackground(wxBrush(GetBackgroundColour()));
            dc.Clear();
            for (const wxTreeItemId& item : GetShownItems())
                PaintItem(dc, item);
        }
        return bitmap.ConvertToImage();
    }
};

// Each test gets a fresh frame with three shown rows: General, Interface, and Markdown preview as
// a child of Interface. That child is what gives Interface a chevron.
class OptionsTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "Options tree", wxPoint(-1600, 20), wxSize(260, 300));
        m_tree = new PaintedTree(m_frame, 10001);
        const wxTreeItemId root = m_tree->AddRoot("Root");
        m_general = m_tree->AppendItem(root, "General", 0, 0);
        m_interface = m_tree->AppendItem(root, "Interface", 2, 2);
        m_markdown = m_tree->AppendItem(m_interface, "Markdown preview", 2, 2);
        m_tree->Expand(m_interface);
        m_frame->Show();
        Pump(100);
    }
    void TearDown() override
    {
        // Scale and appearance are set through free functions, not on the tree, so they would
        // outlast the window. The row height test ends at scale 1.5 and the painting test ends
        // dark; both are put back here for the next test.
        SetInterfaceFontScalePreview(0);
        RequestThemeAppearance(THEME_APPEARANCE_LIGHT);
        UpdateThemeColours();
        // Destroying the frame also deletes the tree, its child. wxWidgets defers deletion of a
        // top-level window to the event loop, hence the pump afterwards.
        m_frame->Destroy();
        Pump(50);
    }

    wxRect Row(const wxTreeItemId& item)
    {
        wxRect rect;
        // The last argument asks for the label's rectangle only: x and width belong to the label,
        // while callers use y and height for the row. A failure is recorded but does not stop the
        // test.
        EXPECT_TRUE(m_tree->GetBoundingRect(item, rect, true));
        return rect;
    }

    static std::string At(const wxImage& image, int x, int y)
    {
        return Hex(wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)));
    }

    wxFrame* m_frame = nullptr;
    PaintedTree* m_tree = nullptr;
    wxTreeItemId m_general, m_interface, m_markdown;
};

// Counts the pixels in area whose red, green and blue each lie within tolerance of colour, limits
// included. With tolerance 24, a red of 0x35 (53) accepts 29 to 77. The area is clipped to the
// image, so one lying wholly outside counts 0.
int CountNear(const wxImage& image, const wxRect& area, const wxColour& colour, int tolerance)
{
    int count = 0;
    for (int y = std::max(0, area.y); y <= std::min(image.GetHeight() - 1, area.GetBottom()); ++y)
        for (int x = std::max(0, area.x); x <= std::min(image.GetWidth() - 1, area.GetRight()); ++x)
            if (std::abs(image.GetRed(x, y) - colour.Red()) <= tolerance &&
                std::abs(image.GetGreen(x, y) - colour.Green()) <= tolerance &&
                std::abs(image.GetBlue(x, y) - colour.Blue()) <= tolerance)
                ++count;
    return count;
}
} // namespace

TEST_F(OptionsTreeTest, RowsPaintTheThemeColoursTheAccentBarIconsAndChevrons)
{
    for (const int appearance : {THEME_APPEARANCE_LIGHT, THEME_APPEARANCE_DARK})
    {
        SCOPED_TRACE(appearance == THEME_APPEARANCE_DARK ? "dark" : "light");
        RequestThemeAppearance(appearance);
        UpdateThemeColours();
        m_tree->ApplyStyle();
        const ThemeColours& colours = GetThemeColours();
        // If both colours were equal, the checks below could not tell a selected row from an
        // unselected one.
        ASSERT_NE(Hex(colours.NavigationSelection), Hex(colours.SurfaceBackground));
        m_tree->SelectItem(m_interface);
        const wxImage image = m_tree->Paint();
        const int right = image.GetWidth() - 12;

        const wxRect selected = Row(m_interface);
        const int mid = selected.y + selected.height / 2;
        EXPECT_EQ(At(image, right, mid), Hex(colours.NavigationSelection)) << "selected row";
        EXPECT_EQ(At(image, 1, mid), Hex(colours.Accent)) << "accent bar";
        // The first column past the bar must already show the row's fill. If FromDIP(3) is 3, this
        // reads column 4, while column 1 above lies inside the bar.
        EXPECT_EQ(At(image, m_tree->FromDIP(3) + 1, mid), Hex(colours.NavigationSelection)) << "bar width";
        const wxRect other = Row(m_general);
        EXPECT_EQ(At(image, right, other.y + other.height / 2), Hex(colours.SurfaceBackground))
            << "other row";
        EXPECT_EQ(At(image, 1, other.y + other.height / 2), Hex(colours.SurfaceBackground));

        // The chevron of the expanded row in its text colour; the page icons
        // left of the labels, the other rows' in the secondary colour.
        wxRect button;
        ASSERT_TRUE(m_tree->GetExpanderRect(m_interface, button));
        button.Inflate(2);

        const int area = button.width * button.height;
        EXPECT_LT(CountNear(image, button, colours.NavigationSelection, 30), area) << "no chevron";
        EXPECT_EQ(CountNear(image, button, wxColour(0x35, 0x84, 0xe4), 24), 0) << "a toolkit-coloured button";
        // The icon's strip ends 3 pixels before the label. With a side of 20 and a label at x, it
        // covers columns x-23 to x-4.
        const int side = ScaleLength(20, GetInterfaceFontScale());
        const wxRect icon(other.x - 3 - side, other.y, side, other.height);
        EXPECT_GT(CountNear(image, icon, colours.SecondaryText, 40), 0) << "no page icon";
        const wxRect label(other.x, other.y, other.width, other.height);
        EXPECT_GT(CountNear(image, label, colours.Text, 60), 0) << "no label";
    }
}

// With the focus in the tree the selected row keeps its plain fill: the accent
// bar marks it, no dotted focus box.
TEST_F(OptionsTreeTest, TheFocusedSelectionHasNoFocusBox)
{
    UpdateThemeColours();
    m_tree->ApplyStyle();
    m_tree->SelectItem(m_interface);
    m_frame->Raise();
    m_tree->SetFocus();
    ASSERT_TRUE(PumpUntil([this] { return m_tree->HasFocus(); }, 60000)) << "the tree took no focus";
    const wxImage image = m_tree->Paint();
    const ThemeColours& colours = GetThemeColours();
    const wxRect row = Row(m_interface);
    // The area starts after the accent bar, which would otherwise count as a mismatch along the
    // top and bottom edges.
    const wxRect inner(m_tree->FromDIP(3) + 1, row.y, image.GetWidth() - m_tree->FromDIP(3) - 1, row.height);
    // The row's edges (top, bottom, right), where a box would lie.
    for (const wxRect& edge :
         {wxRect(inner.x, inner.y, inner.width, 3), wxRect(inner.x, inner.GetBottom() - 2, inner.width, 3),
          wxRect(image.GetWidth() - 3, inner.y, 3, inner.height)})
        EXPECT_EQ(CountNear(image, edge, colours.NavigationSelection, 2), edge.width * edge.height)
            << edge.x << "," << edge.y << " " << edge.width << "x" << edge.height;
}

TEST_F(OptionsTreeTest, RowsAreTallerOfTheFontRuleAndTheScaledMinimum)
{
    // The expected heights use plain pixel numbers, so they hold only where one DIP is one pixel.
    ASSERT_EQ(m_tree->FromDIP(100), 100);
    for (const double scale : {1.0, 1.25, 1.5})
    {
        SCOPED_TRACE(scale);
        SetInterfaceFontScalePreview(scale);
        m_tree->ApplyStyle();
        // The character height is read after ApplyStyle, so it belongs to the scale under test.
        // The minimum is 42, 53 (52.5 rounded up) and 63 pixels for the three scales.
        const int expected =
            std::max(14 + m_tree->GetCharHeight(), static_cast<int>(std::lround(42 * scale)));
        EXPECT_EQ(m_tree->GetRowHeight(), expected);
        m_tree->UpdateLayout();
        const wxRect a = Row(m_general), b = Row(m_interface);
        EXPECT_EQ(a.height, expected);
        // The distance between neighbouring rows must equal the height too, so no gap or overlap
        // can hide behind a correct rectangle.
        EXPECT_EQ(b.y - a.y, expected);
    }
}
