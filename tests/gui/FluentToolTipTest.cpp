#include "gui/AppearanceTestSupport.h"
#include "gui/GtkKeyInput.h"
#include "gui/PrivateXServer.h"
#include "ui/appearance/FluentIcons.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/controls/FluentToolTip.h"

#include <gtest/gtest.h>
#include <wx/aui/auibar.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stopwatch.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

// Last: Xlib's macros clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

using namespace AppearanceTest;

namespace
{
class FluentToolTipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RequestThemeAppearance(THEME_APPEARANCE_DARK);
        UpdateThemeColours();
        // Window tests run side by side on one screen and share the pointer:
        // each test here keeps its own place, apart from the others'.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const char* const order[] = {"TipIsSized", "TipStays", "RegisteredWindow", "ToolbarTools"};
        int slot = 0;
        while (slot < 3 && name.find(order[slot]) == std::string::npos)
            ++slot;
        m_frame = new wxFrame(nullptr, wxID_ANY, "Tips", wxPoint(400, 20 + 250 * slot), wxSize(300, 200));
        ApplyWindowTheme(m_frame);
        m_panel = new wxPanel(m_frame, wxID_ANY, wxPoint(0, 0), wxSize(120, 80));
        m_frame->Show();
        m_frame->Raise();
        Pump(300);
    }
    void TearDown() override
    {
        m_frame->Destroy();
        Pump(50);
        RequestThemeAppearance(THEME_APPEARANCE_LIGHT);
        UpdateThemeColours();
    }

    // Puts the pointer on the point with XTest and gives the frame the input
    // focus itself, so that no window manager is needed for either.
    void HoldPointerAndFocus(const wxPoint& point)
    {
        GtkWidget* widget = m_frame->GetHandle();
        Display* display = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(widget));
        XTestFakeMotionEvent(display, -1, point.x, point.y, CurrentTime);
        XSetInputFocus(display, GDK_WINDOW_XID(gtk_widget_get_window(widget)), RevertToParent, CurrentTime);
        XFlush(display);
        GtkKeyInput::Activate(m_frame);
    }

    // Rests the pointer on the point until a tip shows (or 10 s pass); stable
    // tells whether the pointer and the focus stayed put, otherwise it tries
    // again. The tip's delay is measured from before the pointer moves, so a
    // slow machine can only make it look longer.
    FluentToolTip* HoverUntilTip(const wxPoint& target, bool& stable)
    {
        FluentToolTip* tip = nullptr;
        stable = false;
        // Off every target, inside the frame.
        const wxPoint away = m_frame->GetScreenPosition() + wxPoint(250, 170);
        for (int attempt = 0; attempt < 5 && !stable; ++attempt)
        {
            HideFluentToolTip();
            HoldPointerAndFocus(away);
            PumpUntil([&] { return wxGetMousePosition() == away && m_frame->IsActive(); });
            Pump(100);
            wxStopWatch watch;
            HoldPointerAndFocus(target);
            bool early = false;
            while (watch.Time() < 10000)
            {
                Pump(20);
                tip = GetFluentToolTipWindow();
                if (tip && tip->IsShown())
                {
                    early = watch.Time() < 900;
                    break;
                }
            }
            stable = wxGetMousePosition() == target && m_frame->IsActive();
            if (stable)
            {
                EXPECT_FALSE(early) << "shown before the second was up";
            }
        }
        return tip;
    }

    wxFrame* m_frame = nullptr;
    wxPanel* m_panel = nullptr;
};
} // namespace

TEST_F(FluentToolTipTest, TipIsSizedPlacedAndPaintedInTheTheme)
{
    auto* tip = new FluentToolTip(m_frame);
    const wxPoint mouse = m_frame->GetScreenPosition() + wxPoint(20, 20);
    ASSERT_TRUE(tip->ShowText("Add new note (Ctrl+N)", mouse));
    Pump(200);
    ASSERT_TRUE(tip->IsShown());
    EXPECT_EQ(tip->GetLines(), std::vector<wxString>{"Add new note (Ctrl+N)"});
    const wxRect rect(tip->GetScreenPosition(), tip->GetClientSize());
    EXPECT_EQ(rect.x, mouse.x);
    EXPECT_EQ(rect.y, mouse.y + tip->FromDIP(20));
    EXPECT_GE(rect.width, 2 * tip->FromDIP(10) + 40);

    const ThemeColours& colours = GetThemeColours();
    const wxImage shot = CaptureScreen(rect);
    EXPECT_GT(CountPixels(shot, colours.SurfaceBackground), rect.width * rect.height / 2);
    EXPECT_GT(CountNearPixels(shot, colours.Text, 24), 10);
    EXPECT_GT(CountPixels(shot, colours.Border), rect.width);

    // Long text wraps within 420 DIP; line feeds break lines.
    ASSERT_TRUE(tip->ShowText(wxString('x', 30) + " " + wxString('y', 400) + "\nend", mouse));
    EXPECT_GE(tip->GetLines().size(), 3u);
    EXPECT_EQ(tip->GetLines().back(), "end");
    EXPECT_LE(tip->GetClientSize().x, tip->FromDIP(420));
    tip->Destroy();
}

TEST_F(FluentToolTipTest, TipStaysOnTheScreenNearItsCorner)
{
    const wxRect work = wxDisplay(0u).GetClientArea();
    auto* tip = new FluentToolTip(m_frame);
    const wxPoint corner(work.GetRight(), work.GetBottom());
    ASSERT_TRUE(tip->ShowText("Preview / edit Markdown (Ctrl+Tab)", corner));
    const wxRect rect(tip->GetScreenPosition(), tip->GetClientSize());
    EXPECT_LE(rect.GetRight(), work.GetRight() - tip->FromDIP(4));
    EXPECT_LE(rect.GetBottom(), work.GetBottom() - tip->FromDIP(4));
    EXPECT_LT(rect.GetBottom(), corner.y); // above the cursor
    tip->Destroy();
}

TEST_F(FluentToolTipTest, RegisteredWindowShowsItsTipAfterASecond)
{
    m_panel->SetToolTip("native");
    SetFluentToolTip(m_panel, "Rename note (F2)");
    EXPECT_EQ(m_panel->GetToolTip(), nullptr);
    SetFluentToolTip(nullptr, "ignored");

    bool stable = false;
    FluentToolTip* tip = HoverUntilTip(m_panel->GetScreenPosition() + wxPoint(30, 30), stable);
    ASSERT_TRUE(stable) << "the pointer or the focus never stayed on the test window";
    ASSERT_TRUE(tip);
    EXPECT_TRUE(tip->IsShown());
    EXPECT_EQ(tip->GetLines(), std::vector<wxString>{"Rename note (F2)"});

    // Input hides it, and it stays hidden while the mouse stays on the target.
    HideFluentToolTip();
    EXPECT_FALSE(tip->IsShown());
    Pump(1200);
    EXPECT_FALSE(tip->IsShown());

    // A destroyed target is forgotten.
    m_panel->Destroy();
    Pump(100);
    EXPECT_FALSE(tip->IsShown());
}

TEST_F(FluentToolTipTest, ToolbarToolsShowTheirShortHelp)
{
    auto* toolbar =
        new wxToolBar(m_frame, wxID_ANY, wxPoint(0, 100), wxSize(300, 40), wxTB_HORIZONTAL | wxTB_FLAT);
    const wxBitmapBundle icon = FluentIcons::Get(FLUENT_ADD_24_REGULAR, *wxWHITE, wxSize(24, 24));
    toolbar->AddTool(501, "", icon, "Add new note (Ctrl+N)");
    toolbar->AddSeparator();
    toolbar->AddTool(502, "", icon, "");
    toolbar->Realize();
    SuppressNativeToolTips(toolbar);
    m_frame->Raise();
    Pump(200);

    const wxToolBarToolBase* first = toolbar->FindById(501);
    ASSERT_TRUE(first);
    // The first tool sits at the toolbar's left; aim at its middle.
    const wxPoint target =
        toolbar->GetScreenPosition() + wxPoint(toolbar->FromDIP(16), toolbar->GetSize().y / 2);
    bool stable = false;
    FluentToolTip* tip = HoverUntilTip(target, stable);
    ASSERT_TRUE(stable) << "the pointer or the focus never stayed on the test window";
    ASSERT_TRUE(tip && tip->IsShown());
    EXPECT_EQ(tip->GetLines(), std::vector<wxString>{"Add new note (Ctrl+N)"});

    // A click hides it until the pointer reaches another target.
    wxUIActionSimulator sim;
    sim.MouseClick();
    Pump(1300);
    EXPECT_FALSE(tip->IsShown());
}

TEST_F(FluentToolTipTest, AuiToolbarToolsShowTheirShortHelp)
{
    auto* toolbar = new wxAuiToolBar(m_frame, wxID_ANY, wxPoint(0, 100), wxSize(300, 40),
                                     wxAUI_TB_HORIZONTAL | wxAUI_TB_NO_TOOLTIPS);
    const wxBitmapBundle icon = FluentIcons::Get(FLUENT_ADD_24_REGULAR, *wxWHITE, wxSize(24, 24));
    toolbar->AddTool(501, "", icon, "Add new note (Ctrl+N)");
    toolbar->Realize();
    toolbar->SetSize(wxSize(300, 40));
    SuppressNativeToolTips(toolbar);
    m_frame->Raise();
    Pump(200);

    const wxRect rect = toolbar->GetToolRect(501);
    ASSERT_FALSE(rect.IsEmpty());
    // Start away from the tool, so that the rest on it is timed from here.
    wxUIActionSimulator().MouseMove(m_panel->GetScreenPosition() + wxPoint(10, 10));
    Pump(200);
    bool stable = false;
    FluentToolTip* tip =
        HoverUntilTip(toolbar->ClientToScreen(rect.GetPosition() + rect.GetSize() / 2), stable);
    ASSERT_TRUE(stable) << "the pointer or the focus never stayed on the test window";
    ASSERT_TRUE(tip && tip->IsShown());
    EXPECT_EQ(tip->GetLines(), std::vector<wxString>{"Add new note (Ctrl+N)"});
    HideFluentToolTip();
}
