/*
 * Compares the theme colours, their contrast rules and the stored theme options with fixed
 * expected values. Built-in sets come straight from GetDefaultThemeColours; the tests of the
 * active set first store options in a memory configuration, then call RequestThemeAppearance to
 * choose light, dark or system, then UpdateThemeColours, and read GetThemeColours last. That order
 * matters, because the active set is process-wide state and is read only after the update. The
 * last test also changes the GTK theme name and has to put it back.
 */
#include "gui/AppearanceTestSupport.h"
#include "support/TestSupport.h"
#include "ui/appearance/AppearanceCss.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/appearance/UserThemes.h"
#include "ui/platform/GtkTheme.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

using AppearanceTest::Hex;
using TestSupport::ScopedMemoryConfig;

namespace
{
// Finds a colour by its text key through the role table, which holds a pointer to the matching
// ThemeColours member. The keys are compared as strings, not as pointers. An unknown key gives an
// invalid wxColour instead of stopping the test.
wxColour RoleColour(const ThemeColours& colours, const char* key)
{
    for (const ThemeColourRole& role : GetThemeColourRoles())
    {
        if (std::string(role.key) == key)
            return colours.*role.member;
    }
    return wxColour();
}
} // namespace

TEST(ThemeColours, BuiltInSets)
{
    const struct
    {
        const char* key;
        const char* dark;
        const char* light;
    } table[] = {
        {"WindowBackground", "#202020", "#F3F3F3"},
        {"SurfaceBackground", "#272727", "#FBFBFB"},
        {"ControlBackground", "#1F1F1F", "#FFFFFF"},
        {"Text", "#FFFFFF", "#1B1B1B"},
        {"SecondaryText", "#C8C8C8", "#5A5A5A"},
        {"Accent", "#60CDFF", "#005FB8"},
        {"Selection", "#3A3A3A", "#E6E6E6"},
        {"NavigationSelection", "#304F6E", "#DCEBFA"},
        {"NavigationSelectionText", "#FFFFFF", "#1B1B1B"},
        {"Border", "#3A3A3A", "#E0E0E0"},
        {"ToggleOff", "#595959", "#858585"},
        {"ToggleKnob", "#FFFFFF", "#FFFFFF"},
    };
    const ThemeColours dark = GetDefaultThemeColours(true);
    const ThemeColours light = GetDefaultThemeColours(false);
    EXPECT_TRUE(dark.dark);
    EXPECT_FALSE(light.dark);
    // The loop below indexes the role table by the position in this table, so a differing length
    // has to end the test here, before an index runs past the shorter one.
    ASSERT_EQ(GetThemeColourRoles().size(), std::size(table));
    for (size_t i = 0; i < std::size(table); ++i)
    {
        // The role table lists the colours in the theme editor's order.
        EXPECT_STREQ(GetThemeColourRoles()[i].key, table[i].key);
        const wxColour d = RoleColour(dark, table[i].key);
        const wxColour l = RoleColour(light, table[i].key);
        EXPECT_EQ(Hex(d), table[i].dark) << table[i].key;
        EXPECT_EQ(Hex(l), table[i].light) << table[i].key;
        // Both built-in sets are fully opaque.
        EXPECT_EQ(d.Alpha(), 255) << table[i].key;
        EXPECT_EQ(l.Alpha(), 255) << table[i].key;
    }
    EXPECT_EQ(GetThemeColourRoles()[0].label, "Window background");
    // Index 11 is the last of the twelve roles, ToggleKnob.
    EXPECT_EQ(GetThemeColourRoles()[11].group, "Controls");
}

TEST(ThemeColours, ContrastRules)
{
    const ThemeColours dark = GetDefaultThemeColours(true);
    const ThemeColours light = GetDefaultThemeColours(false);
    // The ratio runs from 1.0 for two equal colours to 21.0 for black on white.
    EXPECT_NEAR(ContrastRatio(*wxBLACK, *wxWHITE), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(light.Text, light.Text), 1.0, 1e-9);
    // A colour's ratios against black and against white multiply to 21, here about 11.7 × 1.8. The
    // text colour chosen for an accent is the one with the larger ratio: black on the dark set's
    // accent, white on the light set's (6.3 against 3.3).
    EXPECT_NEAR(ContrastRatio(dark.Accent, *wxBLACK), 11.7, 0.05);
    EXPECT_NEAR(ContrastRatio(dark.Accent, *wxWHITE), 1.8, 0.05);
    EXPECT_NEAR(ContrastRatio(light.Accent, *wxWHITE), 6.3, 0.05);
    EXPECT_NEAR(ContrastRatio(light.Accent, *wxBLACK), 3.3, 0.05);
    EXPECT_EQ(Hex(GetContrastingTextColour(dark)), "#000000");
    EXPECT_EQ(Hex(GetContrastingTextColour(light)), "#FFFFFF");
    EXPECT_TRUE(AccentHasContrast(dark, dark.Accent));
    EXPECT_TRUE(AccentHasContrast(light, light.Accent));
    EXPECT_NEAR(ContrastRatio(dark.Accent, dark.Selection), 6.3, 0.05);
    EXPECT_NEAR(ContrastRatio(light.Accent, light.Selection), 5.05, 0.05);
    // The dark set's accent reaches only about 1.8 against white, so it is too pale for the light
    // set.
    EXPECT_FALSE(AccentHasContrast(light, wxColour(0x60, 0xCD, 0xFF)));
}

TEST(ThemeColours, AccentIsFittedToTheSet)
{
    const ThemeColours dark = GetDefaultThemeColours(true);
    const ThemeColours light = GetDefaultThemeColours(false);
    // A candidate with contrast is used unchanged (and made opaque).
    EXPECT_EQ(Hex(FitAccentColour(dark, {wxColour(0x99, 0xEB, 0xFF, 10)})), "#99EBFF");
    // The candidate came in with an alpha of 10; fitting keeps its red, green and blue and raises
    // alpha to 255.
    EXPECT_EQ(FitAccentColour(dark, {wxColour(0x99, 0xEB, 0xFF, 10)}).Alpha(), 255);
    // The first passing candidate wins.
    EXPECT_EQ(Hex(FitAccentColour(light, {wxColour(0xFF, 0xFF, 0x00), wxColour(0x00, 0x40, 0x80),
                                          wxColour(0x00, 0x00, 0x00)})),
              "#004080");
    // With no candidate at all the set's own built-in accent is returned.
    EXPECT_EQ(Hex(FitAccentColour(dark, {})), "#60CDFF");

    // A failing dark candidate is mixed towards white, one per cent at a time.
    const wxColour blue(0x00, 0x3E, 0x92);
    // The expected result is not written out as a fixed colour. The test searches for the
    // percentage that produces it, then checks that one per cent less would still have failed.
    const wxColour fitted = FitAccentColour(dark, {blue});
    EXPECT_TRUE(AccentHasContrast(dark, fitted));
    // Zero means that no step has matched yet; it also ends the loop at the first match.
    int step = 0;
    for (int i = 1; i <= 100 && !step; ++i)
    {
        // Integer arithmetic that rounds down, done per channel. At 10 per cent the blue (0, 62,
        // 146) becomes (25, 81, 156). The fitted colour has to match this rounding exactly to be
        // found.
        const auto mix = [&](int c) { return (c * (100 - i) + 255 * i) / 100; };
        if (wxColour(mix(blue.Red()), mix(blue.Green()), mix(blue.Blue())) == fitted)
            step = i;
    }
    // A step of 0 would mean that the result is no such mix. A step of 1 would make the colour
    // before it the unmixed candidate, so the check below needs at least 2.
    ASSERT_GT(step, 1);
    const auto before = [&](int c) { return (c * (100 - (step - 1)) + 255 * (step - 1)) / 100; };
    EXPECT_FALSE(
        AccentHasContrast(dark, wxColour(before(blue.Red()), before(blue.Green()), before(blue.Blue()))));
    // In a light set the mix goes towards black.
    const wxColour lightFitted = FitAccentColour(light, {wxColour(0x60, 0xCD, 0xFF)});
    EXPECT_TRUE(AccentHasContrast(light, lightFitted));
    // A lower luminance than the candidate's shows the direction of the mix.
    EXPECT_LT(RelativeLuminance(lightFitted), RelativeLuminance(wxColour(0x60, 0xCD, 0xFF)));
}

TEST(ThemeColours, AppearanceFromTheConfiguration)
{
    ScopedMemoryConfig config;
    EXPECT_EQ(GetThemeAppearance(), 0);
    for (const long stored : {0L, 1L, 2L})
    {
        config->Write("/Options/Theme", stored);
        EXPECT_EQ(GetThemeAppearance(), stored);
    }
    // A number outside 0 to 2 counts as 0, the system appearance.
    config->Write("/Options/Theme", 5L);
    EXPECT_EQ(GetThemeAppearance(), 0);

    // A user theme with a dark flag and no colours: the built-in dark set, built-in accent.
    config->Write("/UserThemes/theme7/Name", "Night");
    config->Write("/UserThemes/theme7/Dark", true);
    config->Write("/Options/CustomTheme", "theme7");
    // The stored option is still the invalid 5, so the 2 can come only from the theme's dark flag:
    // a custom theme that exists takes precedence over /Options/Theme.
    EXPECT_EQ(GetThemeAppearance(), 2);
    // The request sets the appearance and the update then rebuilds the active colours;
    // GetThemeColours is read after both.
    RequestThemeAppearance(GetThemeAppearance());
    UpdateThemeColours();
    EXPECT_TRUE(GetThemeColours().dark);
    EXPECT_EQ(Hex(GetThemeColours().Accent), "#60CDFF");
    EXPECT_EQ(Hex(GetThemeColours().WindowBackground), "#202020");

    // An id that names no theme: appearance from the system, built-in set.
    config->Write("/Options/CustomTheme", "theme8");
    EXPECT_EQ(GetThemeAppearance(), 0);
    config->Write("/Options/Theme", 1L);
    config->Write("/Options/CustomTheme", "");
    RequestThemeAppearance(GetThemeAppearance());
    UpdateThemeColours();
    EXPECT_FALSE(GetThemeColours().dark);
    EXPECT_EQ(Hex(GetThemeColours().WindowBackground), "#F3F3F3");
    // The accent is checked for contrast only, not against a fixed value as the window background
    // is.
    EXPECT_TRUE(AccentHasContrast(GetThemeColours(), GetThemeColours().Accent));
}

TEST(ThemeColours, NoConfigurationMeansSystemAndNoCustomTheme)
{
    // Set returns the configuration that was active, which must go back at the end for later
    // tests. The checks between are EXPECT, not ASSERT, so a failed one does not skip the restore.
    wxConfigBase* previous = wxConfigBase::Set(nullptr);
    EXPECT_EQ(GetThemeAppearance(), 0);
    EXPECT_TRUE(GetCustomThemeId().empty());
    EXPECT_TRUE(LoadUserThemes().empty());
    wxConfigBase::Set(previous);
}

TEST(ThemeColours, ColourOptionsAndThemeColourDefaults)
{
    ScopedMemoryConfig config;
    const wxColour fallback(1, 2, 3);
    EXPECT_EQ(ReadColourOption("/Options/X", fallback), fallback);
    // Each of these is present but does not parse as a colour: empty, an unknown name, too few
    // digits, letters that are not hexadecimal, and too few components. The result is the same as
    // for a missing entry.
    for (const char* bad : {"", "bogus", "#12", "#GGHHII", "rgb(1,2)"})
    {
        config->Write("/Options/X", bad);
        EXPECT_EQ(ReadColourOption("/Options/X", fallback), fallback) << bad;
    }
    config->Write("/Options/X", "#A0B0C0");
    EXPECT_EQ(Hex(ReadColourOption("/Options/X", fallback)), "#A0B0C0");

    // With nothing stored, notes and tree both use the theme's colours. A stored colour of their
    // own turns that off.
    EXPECT_TRUE(UseThemeNoteColours());
    EXPECT_TRUE(UseThemeTreeColours());
    config->Write("/Options/BackgroundColour", "#FFFFFF");
    config->Write("/Options/TreeForegroundColour", "#000000");
    EXPECT_FALSE(UseThemeNoteColours());
    EXPECT_FALSE(UseThemeTreeColours());
    config->Write("/Options/UseThemeNoteColours", true);
    // The explicit option wins although /Options/BackgroundColour is still stored.
    EXPECT_TRUE(UseThemeNoteColours());
}

TEST(ThemeColours, SystemAppearanceFollowsTheGtkTheme)
{
    ScopedMemoryConfig config;
    GtkSettings* settings = gtk_settings_get_default();
    ASSERT_TRUE(settings);
    gchar* original = nullptr;
    // g_object_get hands over a copy of the name, which is freed at the end after it has been set
    // back.
    g_object_get(settings, "gtk-theme-name", &original, nullptr);

    // The configuration is empty, so this requests 0 and lets the GTK theme decide.
    RequestThemeAppearance(GetThemeAppearance());
    g_object_set(settings, "gtk-theme-name", "Adwaita", nullptr);
    // The answer follows the theme name at once, without UpdateThemeColours; the colour set itself
    // is read only after an update.
    EXPECT_FALSE(IsThemeAppearanceDark());
    g_object_set(settings, "gtk-theme-name", "Adwaita-dark", nullptr);
    EXPECT_TRUE(IsThemeAppearanceDark());
    UpdateThemeColours();
    EXPECT_TRUE(GetThemeColours().dark);
    EXPECT_EQ(Hex(GetThemeColours().SurfaceBackground), "#272727");
    EXPECT_TRUE(AccentHasContrast(GetThemeColours(), GetThemeColours().Accent));
    // A chosen appearance wins over the theme's.
    RequestThemeAppearance(THEME_APPEARANCE_LIGHT);
    EXPECT_FALSE(IsThemeAppearanceDark());

    // A high-contrast theme keeps its own menus.
    g_object_set(settings, "gtk-theme-name", "HighContrast", nullptr);
    // The application CSS has to be rebuilt after the theme change before it is read. Under this
    // theme it has no menu item rules but still styles the toolbar.
    RefreshAppearanceCss();
    EXPECT_EQ(GtkTheme::GetApplicationCss().find("menuitem"), std::string::npos);
    EXPECT_NE(GtkTheme::GetApplicationCss().find("#quillmark-toolbar"), std::string::npos);

    // The setting belongs to the whole process, so CSS and colours are rebuilt from the original
    // theme for the tests that follow.
    g_object_set(settings, "gtk-theme-name", original, nullptr);
    g_free(original);
    RefreshAppearanceCss();
    UpdateThemeColours();
}
