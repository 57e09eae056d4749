/*
 * Turns the colours, the font and the scale into the text of one GTK style sheet and installs it.
 * RefreshAppearanceCss collects the current values, and BuildAppearanceCss makes the text from
 * that input alone, with small helpers for colours, pixel lengths and the font. The text holds the
 * values as they were, so the sheet has to be refreshed after the stored colours change.
 */
#include "ui/appearance/AppearanceCss.h"

#include "appearance/InterfaceScale.h"
#include "ui/appearance/InterfaceFont.h"
#include "ui/appearance/ToolbarIcons.h"
#include "ui/platform/GtkTheme.h"

#include <algorithm>
#include <charconv>

const char kThemedToolbarCssName[] = "quillmark-toolbar";
const char kFlatEntryCssName[] = "quillmark-flat-entry";

namespace
{
// Gives "#3A3A3A" for three channels of 0x3A. Alpha is dropped, and an invalid colour gives empty
// text, so a rule needs a valid one.
std::string Css(const wxColour& colour)
{
    return ColourToHtml(colour).utf8_string();
}

std::string Px(int pixels)
{
    return std::to_string(pixels) + "px";
}

// Gives declarations without a selector, to be put inside a rule. An invalid font gives none, and
// the rule then leaves the font alone.
std::string FontRule(const wxFont& font)
{
    if (!font.IsOk())
        return std::string();
    std::string face = font.GetFaceName().utf8_string();
    // The face goes into a quoted CSS string, which a quote would end and a backslash would turn
    // into an escape.
    face.erase(std::remove_if(face.begin(), face.end(), [](char c) { return c == '"' || c == '\\'; }),
               face.end());
    // A decimal point whatever the C locale (a German one writes a comma).
    char size[32];
    char* end =
        std::to_chars(size, size + sizeof size, font.GetFractionalPointSize(), std::chars_format::fixed, 2)
            .ptr;
    // to_chars writes no terminating null, so the text is taken up to end: 10.5 points become
    // "font-size: 10.50pt;".
    std::string rule = "font-size: " + std::string(size, end) + "pt;";
    if (!face.empty())
        rule += " font-family: \"" + face + "\";";
    return rule;
}
} // namespace

// The sheet has button padding for 16, 24 and 32 only; a toolbar with the class of another size
// matches no padding rule here.
std::string ToolbarIconSizeClass(int iconSize)
{
    return "qm-icons-" + std::to_string(iconSize);
}

std::string BuildAppearanceCss(const AppearanceCssInput& in)
{
    const ThemeColours& c = in.colours;
    const auto S = [&](int n) { return Px(ScaleMenuMetric(n, in.scale)); };
    const std::string font = FontRule(in.font);
    std::string css;

    // In high contrast the menu rules are left out, so that the desktop theme's own apply. The
    // field and toolbar rules below are written in both cases.
    if (!in.highContrast)
    {
        css += "menubar, menubar > menuitem { background-color: " + Css(c.SurfaceBackground) +
               "; background-image: none; color: " + Css(c.Text) + "; box-shadow: none; " + font + " }\n";
        css += "menubar { border: none; }\n";
        css += "menubar > menuitem { min-height: " + S(24) + "; padding: 0 " + S(8) + "; }\n";
        css += "menubar > menuitem:hover { background-color: " + Css(c.Selection) + "; }\n";
        css += "menu, .menu, .context-menu { background-color: " + Css(c.SurfaceBackground) +
               "; background-image: none; color: " + Css(c.Text) + "; border: 1px solid " + Css(c.Border) +
               "; padding: " + S(4) + " 0; " + font + " }\n";
        css += "menu menuitem, .menu menuitem { min-height: " + S(24) + "; padding: 0 " + S(20) + " 0 " +
               S(8) + "; color: " + Css(c.Text) + "; background-color: " + Css(c.SurfaceBackground) + "; " +
               font + " }\n";
        css += "menu menuitem:hover, .menu menuitem:hover { background-color: " + Css(c.Selection) +
               "; color: " + Css(c.Text) + "; }\n";
        // This wins over the accelerator rule after it although it comes first, because :disabled
        // makes its selector more specific.
        css += "menu menuitem:disabled, menu menuitem:disabled label, menu menuitem:disabled accelerator { "
               "color: " +
               Css(c.SecondaryText) + "; }\n";
        css += "menu menuitem accelerator { color: " + Css(c.Text) + "; }\n";
        css +=
            "menu menuitem check, menu menuitem radio, menu menuitem arrow { color: " + Css(c.Text) + "; }\n";
        css += "menu separator, .menu separator { background-color: " + Css(c.Border) +
               "; min-height: 1px; margin: " + S(4) + " " + S(8) + " " + S(4) + " " + S(28) + "; }\n";
    }

    const std::string entry = std::string("entry#") + kFlatEntryCssName;
    css += entry + ", " + entry +
           ":focus { border: none; box-shadow: none; outline: none; "
           "background-image: none; }\n";

    const std::string bar = std::string("#") + kThemedToolbarCssName;
    css += bar + ", " + bar + " toolbar { background-color: " + Css(c.WindowBackground) +
           "; background-image: none; color: " + Css(c.Text) + "; border: none; box-shadow: none; }\n";
    css += bar +
           " button { background-color: transparent; background-image: none; border: none; "
           "box-shadow: none; color: " +
           Css(c.Text) + "; }\n";
    css += bar + " button:hover { background-color: " + Css(c.Selection) + "; }\n";
    css += bar + " button:disabled, " + bar + " button:disabled arrow { color: " +
           Css(in.disabledIconColour.IsOk() ? in.disabledIconColour : c.SecondaryText) + "; }\n";
    // Horizontal padding 12 DIP, vertical max(12, 32 - icon size) DIP, shared by both sides.
    for (const int iconSize : {16, 24, 32})
    {
        // The total is halved for the two sides: 16 gives max(12, 16) = 16, so 8px above and
        // below; 24 and 32 give 12, so 6px. Px is used here, not S, so the interface scale does
        // not change this padding.
        const int vertical = std::max(12, 32 - iconSize);
        css += bar + "." + ToolbarIconSizeClass(iconSize) + " button { padding: " + Px(vertical / 2) + " " +
               Px(6) + "; }\n";
    }
    return css;
}

void RefreshAppearanceCss()
{
    AppearanceCssInput input;
    input.colours = GetThemeColours();
    // This font already has the interface scale in its size; the scale below is for lengths only,
    // or text would be scaled twice.
    input.font = GetInterfaceFont();
    // Menu metrics follow the interface scale and the monitor's DPI.
    input.scale = GetInterfaceFontScale() * GetDisplayLengthScale();
    input.highContrast = GtkTheme::IsHighContrast();
    input.disabledIconColour = ToolbarIcons::GetDisabledIconColour();
    GtkTheme::SetApplicationCss(BuildAppearanceCss(input));
}
