/*
 * Covers the data behind the tray icon: menu labels, the revision that marks a changed item list,
 * and the conversion of images to ARGB bytes and PNG. The menu model compares a new list with the
 * one it holds and moves its revision only on a difference. The image functions keep no state
 * between calls here.
 */
#include "app/TrayMenuModel.h"
#include "appearance/StatusIconPixmap.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/mstream.h>

TEST(TrayMenuModel, LabelsTakeTheProtocolsAccessKeyForm)
{
    // The underscore marks the access key in the target form, so a literal one has to be doubled.
    // Only the first "&" becomes a marker, "&&" turns into a plain "&", and a lone one at the end
    // is dropped.
    const struct
    {
        const char* wx;
        const char* menu;
    } cases[] = {
        {"&Open main window", "_Open main window"},
        {"E&xit", "E_xit"},
        {"Save && close", "Save & close"},
        {"snake_case &name", "snake__case _name"},
        {"&One &two", "_One two"},
        {"trailing &", "trailing "},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrayMenuModel::ToMenuLabel(wxString::FromUTF8(c.wx)), c.menu) << c.wx;
    EXPECT_EQ(TrayMenuModel::ToMenuLabel(wxString::FromUTF8("&Über")), "_Über");
}

TEST(TrayMenuModel, RevisionMovesOnlyWhenTheItemsChange)
{
    TrayMenuModel model;
    const uint32_t first = model.GetRevision();
    std::vector<TrayMenuItem> items = {
        {2, false, "&Open", "png"}, {100, true, "", ""}, {3, false, "E&xit", ""}};
    EXPECT_TRUE(model.SetItems(items));
    const uint32_t second = model.GetRevision();
    EXPECT_NE(second, first);
    // Setting an equal list returns false and keeps the revision, so an unchanged menu need not be
    // announced.
    EXPECT_FALSE(model.SetItems(items));
    EXPECT_EQ(model.GetRevision(), second);
    // Different icon bytes alone, with the same id and label, must count as a change.
    items[0].iconPng = "other";
    EXPECT_TRUE(model.SetItems(items));
    EXPECT_NE(model.GetRevision(), second);
    ASSERT_TRUE(model.Find(3));
    EXPECT_EQ(model.Find(3)->label, "E&xit");
    EXPECT_TRUE(model.Find(100)->separator);
    // An id that is not in the list gives null, so callers must test the result before using it.
    EXPECT_EQ(model.Find(0), nullptr);
    EXPECT_EQ(model.Find(4), nullptr);
}

TEST(StatusIconPixmap, PixelsAreArgbInNetworkOrderAndPngRoundTrips)
{
    wxImage image(2, 1);
    image.SetRGB(0, 0, 0x10, 0x20, 0x30);
    image.SetRGB(1, 0, 0xff, 0x00, 0x80);
    // Without an alpha channel each pixel is fully opaque, so 0xff comes first, followed by red,
    // green and blue.
    EXPECT_EQ(StatusIconPixmap::ToArgb32(image),
              (std::vector<uint8_t>{0xff, 0x10, 0x20, 0x30, 0xff, 0xff, 0x00, 0x80}));
    // wxImage needs its alpha channel allocated before single alpha values can be set.
    image.InitAlpha();
    image.SetAlpha(0, 0, 0x00);
    image.SetAlpha(1, 0, 0x7f);
    // The colours are not multiplied by alpha: the fully transparent first pixel still carries 10
    // 20 30.
    EXPECT_EQ(StatusIconPixmap::ToArgb32(image),
              (std::vector<uint8_t>{0x00, 0x10, 0x20, 0x30, 0x7f, 0xff, 0x00, 0x80}));
    EXPECT_TRUE(StatusIconPixmap::ToArgb32(wxImage()).empty());

    const std::string png = StatusIconPixmap::ToPng(image);
    ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    wxMemoryInputStream in(png.data(), png.size());
    wxImage back(in, wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(back.IsOk());
    // The image has alpha by now, so the comparison also proves that transparency survives the
    // PNG.
    EXPECT_EQ(StatusIconPixmap::ToArgb32(back), StatusIconPixmap::ToArgb32(image));
}
