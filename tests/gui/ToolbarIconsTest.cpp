/*
 * Checks that command icons have the right size, colour and source, and that menus and toolbars
 * receive them. In these tests settings 1 and 2 are classic, read from a zip archive, while 5 to 7
 * draw Fluent icons in the current theme's colours. The icon tests choose a theme or archive
 * first, ask ToolbarIcons for a bitmap bundle, then count pixels of the expected colour. The
 * archive path and the theme are shared by the whole process, so the fixture resets both after
 * each test. The menu and toolbar tests go on to inspect the GTK widgets behind the wx objects.
 */
#include "gui/AppearanceTestSupport.h"
#include "support/TestSupport.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/appearance/ToolbarIcons.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <memory>
#include <wx/frame.h>
#include <wx/fs_arc.h>
#include <wx/filesys.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

using AppearanceTest::AssertCapture;
using AppearanceTest::CountPixels;

namespace
{
// A single flat colour lets a test tell which archive entry was loaded and whether it was scaled,
// just by counting pixels.
wxImage Solid(int size, const wxColour& colour)
{
    wxImage image(size, size);
    image.SetRGB(wxRect(0, 0, size, size), colour.Red(), colour.Green(), colour.Blue());
    return image;
}

// Builds a real zip file with one PNG per entry. PutNextEntry starts an entry, and whatever is
// written to the stream until the next one belongs to it.
void WriteArchive(const wxString& path, const std::vector<std::pair<wxString, wxImage>>& entries)
{
    wxFFileOutputStream file(path);
    wxZipOutputStream zip(file);
    for (const auto& [name, image] : entries)
    {
        zip.PutNextEntry(name);
        image.SaveFile(zip, wxBITMAP_TYPE_PNG);
    }
    // Closing writes the zip's central directory, which readers need to find the entries. The zip
    // stream is declared after the file stream, so it is also destroyed first.
    zip.Close();
}

// Restores the classic icon archive and the theme after a test.
class ToolbarIconsTest : public ::testing::Test
{
protected:
    // The program registers the archive handler at start; the classic icons
    // are read through it.
    static void SetUpTestSuite()
    {
        // The file system takes ownership of the handler and keeps it for the rest of the process,
        // so it is added only if no handler accepts such a path yet.
        if (!wxFileSystem::HasHandlerForPath("x.zip#zip:y"))
            wxFileSystem::AddHandler(new wxArchiveFSHandler);
    }
    void TearDown() override
    {
        ToolbarIcons::SetClassicIconArchive(wxString());
        // The next test starts from the light set; the update is what puts the request into
        // effect.
        RequestThemeAppearance(THEME_APPEARANCE_LIGHT);
        UpdateThemeColours();
    }
};
} // namespace

TEST_F(ToolbarIconsTest, FluentIconsFollowTheTheme)
{
    RequestThemeAppearance(THEME_APPEARANCE_DARK);
    UpdateThemeColours();
    EXPECT_EQ(AppearanceTest::Hex(ToolbarIcons::GetDisabledIconColour()), "#777777");
    const wxBitmapBundle disabled = ToolbarIcons::Bitmap("new", 6, 20, true);
    ASSERT_TRUE(disabled.IsOk());
    EXPECT_EQ(disabled.GetDefaultSize(), wxSize(20, 20));
    // Icon edges are blended with transparency, so the test asks only for more than ten pixels
    // within 4 of the expected grey, not for an exact picture.
    EXPECT_GT(AppearanceTest::CountNearPixels(disabled.GetBitmap(wxSize(20, 20)).ConvertToImage(),
                                              wxColour(0x77, 0x77, 0x77), 4),
              10);
    // Setting 7 gives 32-pixel toolbar icons, while the menu bitmap below is 16 pixels for setting
    // 5.
    const wxBitmapBundle normal = ToolbarIcons::ToolbarBitmap("delete", 7, false);
    EXPECT_EQ(normal.GetDefaultSize(), wxSize(32, 32));
    EXPECT_GT(AppearanceTest::CountNearPixels(normal.GetBitmap(wxSize(32, 32)).ConvertToImage(), *wxWHITE, 4),
              10);

    RequestThemeAppearance(THEME_APPEARANCE_LIGHT);
    UpdateThemeColours();
    EXPECT_EQ(AppearanceTest::Hex(ToolbarIcons::GetDisabledIconColour()), "#999999");
    EXPECT_EQ(ToolbarIcons::MenuBitmap("options", 5).GetDefaultSize(), wxSize(16, 16));

    // Every command icon draws in every Fluent setting, enabled and disabled.
    for (size_t i = 0; i < ToolbarIcons::CommandIconCount(); ++i)
    {
        const char* name = ToolbarIcons::CommandIcons()[i].name;
        for (const int setting : {5, 6, 7})
        {
            for (const bool off : {false, true})
            {
                const wxBitmapBundle icon = ToolbarIcons::ToolbarBitmap(name, setting, off);
                ASSERT_TRUE(icon.IsOk()) << name << " " << setting;
                EXPECT_EQ(icon.GetDefaultSize().x, ToolbarIcons::IconSizeForSetting(setting)) << name;
            }
        }
    }

    // Has to exist before the bad call, because an unknown name raises a wxWidgets assertion as
    // well as returning an invalid bundle.
    AssertCapture asserts;
    EXPECT_FALSE(ToolbarIcons::Bitmap("no_such_command", 6, 24, false).IsOk());
    EXPECT_TRUE(asserts.Contains("Unknown command icon: no_such_command"));
}

TEST_F(ToolbarIconsTest, ClassicIconsComeFromTheArchive)
{
    TestSupport::TempDir dir(true);
    const wxString archive = dir.File("resource.bin");
    // The colours identify the entries: "new" is red at 16 pixels and green at 32, while "print"
    // has only the 16-pixel file.
    WriteArchive(archive, {{"icons/new.png", Solid(16, *wxRED)},
                           {"icons/new_32.png", Solid(32, *wxGREEN)},
                           {"icons/print.png", Solid(16, *wxBLUE)},
                           {"icons/exit.png", Solid(16, wxColour(9, 9, 9))}});
    ToolbarIcons::SetClassicIconArchive(archive);

    const wxBitmapBundle big = ToolbarIcons::Bitmap("new", 2, 32, false);
    ASSERT_TRUE(big.IsOk());
    EXPECT_EQ(big.GetDefaultSize(), wxSize(32, 32));
    // All 1024 pixels are green, so the 32-pixel file was used and not the red one enlarged.
    EXPECT_EQ(CountPixels(big.GetBitmap(big.GetDefaultSize()).ConvertToImage(), *wxGREEN), 32 * 32);
    // No 32-px variant: the plain file at its own size.
    const wxBitmapBundle print = ToolbarIcons::Bitmap("print", 2, 32, false);
    EXPECT_EQ(print.GetDefaultSize(), wxSize(16, 16));
    // 256 blue pixels show that the small file was not scaled up to the 32 requested.
    EXPECT_EQ(CountPixels(print.GetBitmap(print.GetDefaultSize()).ConvertToImage(), *wxBLUE), 16 * 16);
    EXPECT_TRUE(ToolbarIcons::Bitmap("power", 1, 16, false).IsOk());
    // Entries the archive lacks and rows without a classic icon give no icon.
    EXPECT_FALSE(ToolbarIcons::Bitmap("rename", 1, 16, false).IsOk());
    EXPECT_FALSE(ToolbarIcons::Bitmap("page_setup", 1, 16, false).IsOk());
    // Fluent-only rows stay Fluent.
    const wxBitmapBundle preview = ToolbarIcons::Bitmap("markdown_preview", 1, 16, false);
    ASSERT_TRUE(preview.IsOk());
    // Text-coloured pixels show that this icon was drawn for the theme, although setting 1 is
    // classic and an archive is set.
    EXPECT_GT(AppearanceTest::CountNearPixels(preview.GetBitmap(wxSize(16, 16)).ConvertToImage(),
                                              GetThemeColours().Text, 4),
              5);

    // A damaged archive shows no icon rather than failing.
    TestSupport::WriteBinary(archive, "PK\x03\x04 this is not a zip");
    // The file now begins with the zip signature but holds no valid entry. The archive path is
    // still set, so this differs from a missing file, for which Fluent icons are drawn.
    EXPECT_FALSE(ToolbarIcons::Bitmap("new", 1, 16, false).IsOk());
}

TEST_F(ToolbarIconsTest, ClassicSettingsWithoutArchiveDrawFluentIcons)
{
    ToolbarIcons::SetClassicIconArchive("/nonexistent/resource.bin");
    const wxBitmapBundle icon = ToolbarIcons::ToolbarBitmap("new", 2, false);
    ASSERT_TRUE(icon.IsOk());
    EXPECT_EQ(icon.GetDefaultSize(), wxSize(32, 32));
    // Compared with the active set's text colour instead of a fixed value, so the check does not
    // depend on which theme is in force.
    EXPECT_GT(AppearanceTest::CountNearPixels(icon.GetBitmap(wxSize(32, 32)).ConvertToImage(),
                                              GetThemeColours().Text, 4),
              10);
    // With an archive present this command has no classic icon and gives nothing; without one it
    // is drawn in the Fluent style.
    EXPECT_TRUE(ToolbarIcons::MenuBitmap("page_setup", 1).IsOk());
}

TEST_F(ToolbarIconsTest, MenuTreeGetsItsIcons)
{
    wxMenu menu;
    menu.Append(100, "New");
    menu.Append(101, "Plain");
    auto* sub = new wxMenu;
    sub->Append(200, "Backup");
    sub->Append(201, "Restore");
    menu.AppendSubMenu(sub, "Database");
    // Each row holds an item id, an icon name and a flag for submenus. AppendSubMenu takes no id,
    // so the flagged row names the submenu through 200, an item inside it. The same id appears
    // again without the flag for the "Backup" item itself.
    const ToolbarIcons::MenuBitmapEntry entries[] = {
        {100, "new", false}, {200, "database", true}, {201, "restore", false}, {200, "backup", false}};
    ToolbarIcons::SetMenuBitmaps(&menu, 6, std::begin(entries), std::end(entries));
    EXPECT_TRUE(menu.FindItem(100)->GetBitmapBundle().IsOk());
    // No row names 101, so the item stays without a picture.
    EXPECT_FALSE(menu.FindItem(101)->GetBitmapBundle().IsOk());
    EXPECT_TRUE(sub->FindItem(200)->GetBitmapBundle().IsOk());
    EXPECT_TRUE(sub->FindItem(201)->GetBitmapBundle().IsOk());
    // The submenu's own item matched the row with the submenu flag.
    wxMenuItem* database = menu.FindItemByPosition(2);
    ASSERT_TRUE(database->GetSubMenu());
    EXPECT_TRUE(database->GetBitmapBundle().IsOk());
    // The items stay in place, and GTK shows the pictures once the menus are shown.
    EXPECT_EQ(menu.FindItemByPosition(0)->GetId(), 100);
    EXPECT_EQ(menu.FindItemByPosition(1)->GetId(), 101);
    EXPECT_EQ(sub->FindItemByPosition(1)->GetId(), 201);
    // The native item must still open the same submenu after it has been given a picture.
    EXPECT_EQ(gtk_menu_item_get_submenu(GTK_MENU_ITEM(database->GetMenuItem())), sub->m_menu);
    // These menus are never shown, so the step that creates the GTK pictures is called directly
    // for each menu.
    menu.SetupBitmaps(nullptr);
    sub->SetupBitmaps(nullptr);
    // GtkImageMenuItem is deprecated in GTK 3, and its type check and getter would otherwise
    // produce warnings.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    for (wxMenuItem* item : {menu.FindItem(100), sub->FindItem(201), database})
    {
        // The type has to be confirmed before the cast in the next check.
        ASSERT_TRUE(GTK_IS_IMAGE_MENU_ITEM(item->GetMenuItem())) << item->GetItemLabelText();
        EXPECT_NE(gtk_image_menu_item_get_image(GTK_IMAGE_MENU_ITEM(item->GetMenuItem())), nullptr)
            << item->GetItemLabelText();
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
}

TEST_F(ToolbarIconsTest, CheckItemsKeepTheirKind)
{
    wxMenu menu;
    menu.AppendCheckItem(300, "Word wrap");
    // The row matches the check item's id, yet the item must remain checkable and get no picture.
    const ToolbarIcons::MenuBitmapEntry entries[] = {{300, "new", false}};
    ToolbarIcons::SetMenuBitmaps(&menu, 6, std::begin(entries), std::end(entries));
    EXPECT_TRUE(menu.FindItem(300)->IsCheckable());
    EXPECT_FALSE(menu.FindItem(300)->GetBitmapBundle().IsOk());
}

TEST_F(ToolbarIconsTest, DisabledDropDownArrowIsGrey)
{
    RequestThemeAppearance(THEME_APPEARANCE_DARK);
    UpdateThemeColours();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Toolbar", wxPoint(20, 900), wxSize(300, 100));
    ToolbarIcons::Toolbar* toolbar = ToolbarIcons::CreateToolbar(frame, 10002, 10062);
    EXPECT_EQ(toolbar->GetDropdownToolId(), 10062);
    EXPECT_EQ(toolbar->GetName(), "toolbar");
    toolbar->AddTool(10062, "", ToolbarIcons::ToolbarBitmap("markdown_format", 6, false), "Format Markdown",
                     wxITEM_DROPDOWN);
    ToolbarIcons::StyleToolbar(toolbar, 24);
    toolbar->Realize();
    toolbar->EnableTool(10062, false);
    frame->Show();
    // Runs the event loop for a while so that GTK can show the toolbar and apply its styles before
    // they are read.
    AppearanceTest::Pump(200);

    // The drop-down tool's arrow: the toggle button inside the tool's item
    // (the toolbar's own overflow button is a toggle button outside any item).
    GtkWidget* arrow = nullptr;
    // A stack for a depth-first search of the widget tree. The flag beside each widget records
    // whether a tool item lies above it.
    std::vector<std::pair<GtkWidget*, bool>> pending = {{toolbar->GetHandle(), false}};
    while (!pending.empty() && !arrow)
    {
        const auto [widget, inItem] = pending.back();
        pending.pop_back();
        if (inItem && GTK_IS_TOGGLE_BUTTON(widget))
            arrow = widget;
        else if (GTK_IS_CONTAINER(widget))
        {
            std::vector<GtkWidget*> children;
            // Unlike gtk_container_foreach, forall also visits internal children, such as the
            // parts of a composite button.
            gtk_container_forall(
                GTK_CONTAINER(widget),
                [](GtkWidget* child, gpointer list)
                { static_cast<std::vector<GtkWidget*>*>(list)->push_back(child); },
                &children);
            // Once set, the flag passes down to all descendants, so the arrow is recognised at
            // whatever depth it sits.
            for (GtkWidget* child : children)
                pending.push_back({child, inItem || GTK_IS_TOOL_ITEM(widget)});
        }
    }
    ASSERT_TRUE(arrow);
    GtkStyleContext* context = gtk_widget_get_style_context(arrow);
    GdkRGBA colour;
    // The colour is asked for in the widget's present state; the next check confirms that this
    // state is the insensitive one.
    gtk_style_context_get_color(context, gtk_style_context_get_state(context), &colour);
    EXPECT_TRUE(gtk_style_context_get_state(context) & GTK_STATE_FLAG_INSENSITIVE);
    // GTK gives channels from 0 to 1. Adding 0.5 before the conversion cuts off the fraction
    // rounds to the nearest value: 119 / 255 comes back as 119, which is 0x77. This is the same
    // grey as the disabled icons of the dark set.
    EXPECT_EQ(AppearanceTest::Hex(
                  wxColour(colour.red * 255 + 0.5, colour.green * 255 + 0.5, colour.blue * 255 + 0.5)),
              "#777777");
    // A frame is deleted only when the event loop next runs, so the loop is pumped once more
    // before the test ends.
    frame->Destroy();
    AppearanceTest::Pump(20);
}
