// Renders a frame with a menu bar, a toolbar and an open menu in the light and
// the dark theme and checks the colours on the screen.
#include "gui/AppearanceTestSupport.h"
#include "ui/appearance/AppearanceCss.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/appearance/ThemedMenus.h"
#include "ui/appearance/ToolbarIcons.h"
#include "ui/controls/FluentSearchBox.h"
#include "ui/platform/GtkTheme.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/timer.h>

using namespace AppearanceTest;

namespace
{
class AppearanceScreenshot : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        RequestThemeAppearance(GetParam() ? THEME_APPEARANCE_DARK : THEME_APPEARANCE_LIGHT);
        UpdateThemeColours();
        m_colours = GetThemeColours();
        ASSERT_EQ(m_colours.dark, GetParam());

        // Window tests run side by side on one screen: each of these keeps
        // its own corner of it, away from the windows others put at 0, 0.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const int slot = (name.find("OpenMenu") != std::string::npos ? 2 : 0) + (GetParam() ? 1 : 0);
        m_frame =
            new wxFrame(nullptr, wxID_ANY, "Appearance", wxPoint(780, 20 + 255 * slot), wxSize(480, 240));
        auto* bar = new wxMenuBar;
        auto* file = new wxMenu;
        file->Append(wxID_NEW, "New note\tCtrl+N");
        bar->Append(file, "File");
        bar->Append(new wxMenu, "Edit");
        m_frame->SetMenuBar(bar);
        ApplyWindowTheme(m_frame);
        ApplyMenuBarTheme(m_frame);

        m_toolbar = ToolbarIcons::CreateToolbar(m_frame, 10002, 10062);
        const int setting = ToolbarIcons::TOOLBAR_FLUENT_24;
        for (const char* name : {"new", "rename", "delete"})
            m_toolbar->AddTool(wxID_ANY, "", ToolbarIcons::ToolbarBitmap(name, setting, false),
                               ToolbarIcons::ToolbarBitmap(name, setting, true), wxITEM_NORMAL, name);
        ToolbarIcons::StyleToolbar(m_toolbar, ToolbarIcons::IconSizeForSetting(setting));
        m_toolbar->Realize();
        m_frame->SetToolBar(m_toolbar);
        m_frame->Show();
        m_frame->Raise();
        Pump(600);
    }

    void TearDown() override
    {
        if (m_frame)
            m_frame->Destroy();
        Pump(50);
        RequestThemeAppearance(THEME_APPEARANCE_LIGHT);
        UpdateThemeColours();
    }

    // Brings the frame to the top and gives the screen time to show it.
    void Settle()
    {
        m_frame->Raise();
        Pump(100);
    }

    wxRect ScreenRect(wxWindow* window) const
    {
        return wxRect(window->GetScreenPosition(), window->GetSize());
    }

    ThemeColours m_colours;
    wxFrame* m_frame = nullptr;
    ToolbarIcons::Toolbar* m_toolbar = nullptr;
};
} // namespace

TEST_P(AppearanceScreenshot, ToolbarAndMenuBarWearTheTheme)
{
    EXPECT_NE(GtkTheme::GetApplicationCss().find(Hex(m_colours.SurfaceBackground)), std::string::npos);
    Settle();
    const wxRect toolbarRect = ScreenRect(m_toolbar);
    ASSERT_GT(toolbarRect.height, 24);
    const wxImage toolbar = CaptureScreen(toolbarRect);
    // Background beyond the last tool, and icons in the text colour.
    EXPECT_TRUE(SameRgb(toolbar, toolbar.GetWidth() - 5, toolbar.GetHeight() / 2, m_colours.WindowBackground))
        << Hex(wxColour(toolbar.GetRed(toolbar.GetWidth() - 5, toolbar.GetHeight() / 2),
                        toolbar.GetGreen(toolbar.GetWidth() - 5, toolbar.GetHeight() / 2),
                        toolbar.GetBlue(toolbar.GetWidth() - 5, toolbar.GetHeight() / 2)));
    EXPECT_GT(CountPixels(toolbar, m_colours.WindowBackground), toolbar.GetWidth() * toolbar.GetHeight() / 2);
    EXPECT_GT(CountPixels(toolbar, m_colours.Text), 30);

    const wxRect barRect = ScreenRect(m_frame->GetMenuBar());
    ASSERT_GT(barRect.height, 10);
    const wxImage menuBar = CaptureScreen(barRect);
    EXPECT_TRUE(
        SameRgb(menuBar, menuBar.GetWidth() - 5, menuBar.GetHeight() / 2, m_colours.SurfaceBackground));
    // The labels are drawn in the text colour (antialiased edges aside).
    EXPECT_GT(CountNearPixels(menuBar, m_colours.Text, 24), 10);
}

TEST_P(AppearanceScreenshot, OpenMenuWearsTheTheme)
{
    wxMenu popup;
    popup.Append(wxID_NEW, "New note\tCtrl+N");
    popup.AppendSeparator();
    popup.Append(wxID_EXIT, "Exit");
    ApplyMenuTheme(&popup);
    Settle();

    // The menu runs its own loop: look at it from a timer, then close it.
    wxImage shot;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   GtkWidget* toplevel = gtk_widget_get_toplevel(popup.m_menu);
                   GdkWindow* window = toplevel ? gtk_widget_get_window(toplevel) : nullptr;
                   if (window && gdk_window_is_visible(window))
                   {
                       int x = 0, y = 0;
                       gdk_window_get_origin(window, &x, &y);
                       shot = CaptureScreen(
                           wxRect(x, y, gdk_window_get_width(window), gdk_window_get_height(window)));
                   }
                   gtk_menu_popdown(GTK_MENU(popup.m_menu));
               });
    // A menu needs the pointer grab; while another test's menu holds it the
    // popup fails at once, so try again a few times.
    for (int attempt = 0; attempt < 20 && !shot.IsOk(); ++attempt)
    {
        timer.StartOnce(500);
        m_frame->PopupMenu(&popup, wxPoint(40, 40));
        timer.Stop();
        if (!shot.IsOk())
            Pump(150 + 50 * (attempt % 3));
    }
    ASSERT_TRUE(shot.IsOk()) << "the menu did not open";
    ASSERT_GT(shot.GetWidth(), 40);
    EXPECT_GT(CountPixels(shot, m_colours.SurfaceBackground), shot.GetWidth() * shot.GetHeight() / 2);
    EXPECT_GT(CountNearPixels(shot, m_colours.Text, 24), 20);
    // The border and the separator line are drawn in the border colour.
    EXPECT_GT(CountPixels(shot, m_colours.Border), shot.GetWidth());
}

TEST_P(AppearanceScreenshot, AFocusedSearchBoxShowsOnlyItsAccentLine)
{
    auto* search = new FluentSearchBox(m_frame, wxID_ANY, "Search all notes", true);
    search->SetSize(m_frame->FromDIP(wxSize(260, 34)));
    search->SetPosition(wxPoint(m_frame->FromDIP(20), m_frame->FromDIP(20)));
    Settle();
    search->SetFocus();
    Pump(300);
    Settle();
    wxTextCtrl* editor = search->GetTextCtrl();
    ASSERT_EQ(wxWindow::FindFocus(), editor);
    // The editor's outer ring of pixels is the field's fill (or the caret in
    // the text colour): no frame of the native entry inside the flat field.
    const wxImage shot = CaptureScreen(ScreenRect(editor));
    ASSERT_GT(shot.GetWidth(), 20);
    const wxColour fill = editor->GetBackgroundColour();
    const wxColour text = editor->GetForegroundColour();
    auto framedAt = [&](int x, int y) { return !SameRgb(shot, x, y, fill) && !SameRgb(shot, x, y, text); };
    int framed = 0;
    for (int x = 0; x < shot.GetWidth(); ++x)
        for (int y : {0, shot.GetHeight() - 1})
            framed += framedAt(x, y);
    for (int y = 1; y < shot.GetHeight() - 1; ++y)
        for (int x : {0, shot.GetWidth() - 1})
            framed += framedAt(x, y);
    EXPECT_EQ(framed, 0);
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, AppearanceScreenshot, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });
