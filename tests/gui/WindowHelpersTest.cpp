/*
 * Runs the free helper functions for trees, events, fonts and menus against live wxWidgets objects
 * and checks what they leave behind. The tests share no state; the font test works on a
 * configuration held in memory for its own scope. Expected font faces are read from the running
 * desktop, so the checks follow whatever interface font is set there. The last menu test looks
 * below wxWidgets at the GTK widgets, because the picture in question exists only at that level.
 */
#include "support/TestSupport.h"
#include "ui/appearance/InterfaceFont.h"
#include "ui/appearance/WindowHelpers.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/fileconf.h>
#include <wx/fontenum.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/treectrl.h>

TEST(WindowHelpers, TreeSearchIsDepthFirstPreOrder)
{
    wxFrame frame(nullptr, wxID_ANY, "t");
    auto* tree = new wxTreeCtrl(&frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTR_HIDE_ROOT);
    const wxTreeItemId root = tree->AddRoot("root");
    const wxTreeItemId a = tree->AppendItem(root, "a");
    // The nested "x" is reached through a and b, before the later "x" directly under the root. A
    // breadth-first search would return that second one, so the two orders give different results
    // here.
    const wxTreeItemId grandchild = tree->AppendItem(tree->AppendItem(a, "b"), "x");
    tree->AppendItem(root, "x");
    EXPECT_EQ(FindTreeItemByText(tree, "x"), grandchild);
    // Matching is case-sensitive, and a search without a match returns an item id that is not Ok.
    EXPECT_FALSE(FindTreeItemByText(tree, "X").IsOk());
    EXPECT_FALSE(FindTreeItemByText(tree, "a", a).IsOk()); // the start item itself is not compared
}

TEST(WindowHelpers, BindRecursiveReachesEveryDescendant)
{
    // Declared before the frame, so it is destroyed after it and the bound handler outlives every
    // window that may call it.
    struct Counter : wxEvtHandler
    {
        int clicks = 0;
        void OnClick(wxCommandEvent&) { ++clicks; }
    } counter;
    wxFrame frame(nullptr, wxID_ANY, "t");
    auto* panel = new wxPanel(&frame);
    auto* inner = new wxPanel(panel);
    auto* button = new wxButton(inner, wxID_OK, "OK");
    BindRecursive(&frame, wxID_OK, wxEVT_BUTTON, &Counter::OnClick, &counter);
    wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
    click.SetEventObject(button);
    // ProcessEvent dispatches synchronously, so the counter can be read on the next line without
    // running an event loop.
    button->GetEventHandler()->ProcessEvent(click);
    EXPECT_GE(counter.clicks, 1);
}

TEST(WindowHelpers, FontsFromTheConfigurationFallBack)
{
    // In memory only: a file configuration on "/dev/null" replaces that device
    // with a regular file when it is flushed with enough rights.
    TestSupport::ScopedMemoryConfig config;
    const wxFont fallback(wxFontInfo(11).Family(wxFONTFAMILY_SWISS));
    // Nothing is stored under this key yet, so the fallback must come back unchanged.
    EXPECT_EQ(ReadFontFromConfig("/Options/NoteFont", fallback), fallback);
    config->Write("/Options/NoteFont", "Monospace Bold 14");
    const wxFont font = ReadFontFromConfig("/Options/NoteFont", fallback);
    EXPECT_EQ(font.GetPointSize(), 14);
    EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_BOLD);

    // A face that is not installed reads as the face really used: the
    // desktop's interface face, at the stored size and weight.
    const wxString desktop = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFaceName();
    // Preconditions of the substitution checks: the desktop face must be known to the enumerator
    // and the invented one must not be, otherwise the comparisons below would prove nothing.
    ASSERT_TRUE(wxFontEnumerator::IsValidFacename(desktop)) << desktop;
    ASSERT_FALSE(wxFontEnumerator::IsValidFacename("Nonexistent Face Qm"));
    config->Write("/Options/NoteFont", "Nonexistent Face Qm Bold 13");
    const wxFont missing = ReadFontFromConfig("/Options/NoteFont", fallback);
    EXPECT_EQ(missing.GetFaceName(), desktop);
    EXPECT_EQ(missing.GetPointSize(), 13);
    EXPECT_EQ(missing.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(missing.GetNativeFontInfoUserDesc().Find("None"), wxNOT_FOUND)
        << missing.GetNativeFontInfoUserDesc();
    // The defaults are that face too.
    for (const auto& [font, points] :
         {std::pair{GetDefaultNoteFont(), 11}, std::pair{GetDefaultTreeFont(), 10}})
    {
        EXPECT_EQ(font.GetFaceName(), desktop);
        EXPECT_EQ(font.GetPointSize(), points);
    }
}

TEST(WindowHelpers, MenuItemsGetTheirBitmapsAndMissingZipEntriesGiveNoImage)
{
    wxMenu menu;
    wxImage red(16, 16);
    red.SetRGB(wxRect(0, 0, 16, 16), 255, 0, 0);
    wxMenuItem* item =
        AppendMenuItem(&menu, 10001, "Item", "help", wxBitmapBundle(wxBitmap(red)), wxBitmapBundle());
    // Finding the item by its id shows that it was added to the menu and not merely created and
    // returned.
    EXPECT_EQ(menu.FindItem(10001), item);
    EXPECT_TRUE(item->GetBitmapBundle().IsOk());
    // An archive that cannot be opened is reported through an image that is not Ok, which is what
    // callers have to test.
    EXPECT_FALSE(
        GetImageFromZipResource("/nonexistent/resource.bin", "icons/new.png", wxBITMAP_TYPE_PNG).IsOk());
    EXPECT_GT(GetVirtualScreenSize().GetWidth(), 0);
}

TEST(WindowHelpers, MenuItemsWithoutABitmapShowNoStockPicture)
{
    wxMenu menu;
    wxImage red(16, 16);
    red.SetRGB(wxRect(0, 0, 16, 16), 255, 0, 0);
    // Both ids are stock ids, for which the toolkit has pictures of its own. The item with empty
    // bundles must stay bare, while the one given a bitmap serves as the counter-check.
    wxMenuItem* replace = AppendMenuItem(&menu, wxID_REPLACE, "Find and replace...\tCtrl+H", wxEmptyString,
                                         wxBitmapBundle(), wxBitmapBundle());
    wxMenuItem* find = AppendMenuItem(&menu, wxID_FIND, "Find...", wxEmptyString,
                                      wxBitmapBundle(wxBitmap(red)), wxBitmapBundle());
    // This menu is never attached to a window or shown, so the bitmaps are set up by hand before
    // the widgets are inspected.
    menu.SetupBitmaps(nullptr);
    // GtkImageMenuItem is deprecated in GTK 3; the macro pair keeps its use here from raising
    // compiler warnings.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    auto image = [](wxMenuItem* item)
    {
        GtkWidget* widget = item->GetMenuItem();
        return widget && GTK_IS_IMAGE_MENU_ITEM(widget)
                   ? gtk_image_menu_item_get_image(GTK_IMAGE_MENU_ITEM(widget))
                   : nullptr;
    };
    EXPECT_EQ(image(replace), nullptr);
    EXPECT_NE(image(find), nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS
}
