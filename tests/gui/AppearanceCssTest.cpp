/*
 * Checks the style sheet text that BuildAppearanceCss makes from colours, font, scale and contrast
 * setting. One input is changed step by step and the text built anew, so later expectations depend
 * on the values set before them.
 */
#include "support/TestSupport.h"
#include "ui/appearance/AppearanceCss.h"

#include <gtest/gtest.h>

namespace
{
// A plain substring search, so spaces and the order of declarations have to match exactly.
bool Has(const std::string& css, const std::string& fragment)
{
    return css.find(fragment) != std::string::npos;
}
} // namespace

TEST(AppearanceCss, MenusAndToolbarTakeTheThemeFontAndScale)
{
    AppearanceCssInput input;
    input.colours = GetDefaultThemeColours(true);
    input.font = wxFont(wxFontInfo(10.5).FaceName("DejaVu \"Sans\""));
    input.scale = 1.25;
    input.disabledIconColour = wxColour(0x77, 0x77, 0x77);
    const std::string css = BuildAppearanceCss(input);
    EXPECT_TRUE(Has(css, "menu, .menu, .context-menu { background-color: #272727"));
    EXPECT_TRUE(Has(css, "menu menuitem:hover, .menu menuitem:hover { background-color: #3A3A3A"));
    EXPECT_TRUE(Has(css, "color: #C8C8C8"));                                    // disabled items
    EXPECT_TRUE(Has(css, "min-height: 30px"));                                  // 24 at 1.25
    EXPECT_TRUE(Has(css, "margin: 5px 10px 5px 35px"));                         // separator: 4, 8, 4, 28
    EXPECT_TRUE(Has(css, "font-size: 10.50pt; font-family: \"DejaVu Sans\";")); // quotes dropped
    EXPECT_TRUE(Has(css, "#quillmark-toolbar, #quillmark-toolbar toolbar { background-color: #202020"));
    EXPECT_TRUE(Has(css, "#quillmark-toolbar.qm-icons-16 button { padding: 8px 6px; }"));
    EXPECT_TRUE(Has(css, "#quillmark-toolbar.qm-icons-24 button { padding: 6px 6px; }"));
    EXPECT_TRUE(Has(css, "button:disabled arrow { color: #777777; }"));

    // A metric never drops below one pixel.
    input.scale = 0.01;
    // 24 times 0.01 is 0.24, which would round to 0 and is raised to 1.
    EXPECT_TRUE(Has(BuildAppearanceCss(input), "min-height: 1px"));

    // High contrast leaves the menus to the GTK theme.
    input.highContrast = true;
    const std::string contrast = BuildAppearanceCss(input);
    EXPECT_FALSE(Has(contrast, "menuitem"));
    EXPECT_TRUE(Has(contrast, "#quillmark-toolbar"));

    // GTK's CSS wants a decimal point, also when the interface runs in German.
    TestSupport::ScopedDecimalCommaLocale german;
    // Without a locale that writes a decimal comma the last expectation would prove nothing.
    ASSERT_TRUE(german.IsOk());
    input.highContrast = false;
    // The scale is still 0.01 here, yet the size stays 10.50pt: the scale applies to the pixel
    // metrics, not to the font size in points.
    EXPECT_TRUE(Has(BuildAppearanceCss(input), "font-size: 10.50pt;"));
}
