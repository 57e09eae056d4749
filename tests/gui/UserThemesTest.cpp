/*
 * Checks that user themes survive a round trip through the configuration and that loading copes
 * with damaged or incomplete entries. Each test puts a ScopedMemoryConfig in place first, because
 * SaveUserThemes and LoadUserThemes take no configuration argument and the tests read and write
 * the same entries through that object. Themes lie in groups under /UserThemes named by their id,
 * with the current colours and the original ones kept apart.
 */
#include "gui/AppearanceTestSupport.h"
#include "support/TestSupport.h"
#include "ui/appearance/UserThemes.h"

#include <gtest/gtest.h>

using AppearanceTest::Hex;
using TestSupport::ScopedMemoryConfig;

namespace
{
// The two flags are separate so that a theme can have a dark current set and a light original one,
// which shows up any mixing of the two on the way.
UserTheme MakeTheme(const wxString& id, const wxString& name, bool dark, bool originalDark)
{
    UserTheme theme;
    theme.id = id;
    theme.name = name;
    theme.colours = GetDefaultThemeColours(dark);
    theme.originalColours = GetDefaultThemeColours(originalDark);
    return theme;
}

// The order of the arguments matters: b is the loaded side and must be opaque in every role, while
// the alpha of a is not looked at.
void ExpectSameColours(const ThemeColours& a, const ThemeColours& b)
{
    EXPECT_EQ(a.dark, b.dark);
    // Goes through the role table, so a role added there is compared without a change here.
    for (const ThemeColourRole& role : GetThemeColourRoles())
    {
        EXPECT_EQ(Hex(a.*role.member), Hex(b.*role.member)) << role.key;
        EXPECT_EQ((b.*role.member).Alpha(), 255) << role.key;
    }
}
} // namespace

TEST(UserThemes, SaveAndLoadKeepEveryColour)
{
    ScopedMemoryConfig config;
    std::vector<UserTheme> themes = {MakeTheme("theme1", "Sea", true, false),
                                     MakeTheme("theme2", wxString::FromUTF8("Łąka ☀"), false, false)};
    themes[0].colours.Accent = wxColour(0x12, 0x34, 0x56, 0x80); // alpha is not kept
    themes[0].colours.Text = wxColour(0xAB, 0xCD, 0xEF);
    themes[1].originalColours.Border = wxColour(0x01, 0x02, 0x03);
    SaveUserThemes(themes);
    EXPECT_EQ(config->Read("/UserThemes/theme1/Colours/Accent", ""), "#123456");

    const std::vector<UserTheme> loaded = LoadUserThemes();
    // Stops the test here on a wrong count, since the loop below indexes both themes.
    ASSERT_EQ(loaded.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(loaded[i].id, themes[i].id);
        EXPECT_EQ(loaded[i].name, themes[i].name);
        ExpectSameColours(themes[i].colours, loaded[i].colours);
        ExpectSameColours(themes[i].originalColours, loaded[i].originalColours);
    }

    // Saving replaces the whole group.
    SaveUserThemes({themes[1]});
    // Had the second save merely added its entries, theme1 would still be loaded and the count
    // would be 2.
    ASSERT_EQ(LoadUserThemes().size(), 1u);
    EXPECT_FALSE(config->HasGroup("/UserThemes/theme1"));
    // The path of the configuration object is left alone.
    config->SetPath("/Options");
    LoadUserThemes();
    EXPECT_EQ(config->GetPath(), "/Options");
}

TEST(UserThemes, DamagedEntriesFallBack)
{
    ScopedMemoryConfig config;
    const char* const damaged[] = {"", "not a colour", "#12", "#GGGGGG", "rgb(300,", "#1234567", "\x01\x02"};
    int n = 0;
    for (const char* text : damaged)
    {
        const wxString prefix = wxString::Format("/UserThemes/t%d", n++);
        config->Write(prefix + "/Name", "Broken");
        // n was already raised in the prefix above, so t0 gets false, t1 true and so on. The
        // fallback is thus tried for light and dark themes.
        config->Write(prefix + "/Dark", n % 2 == 0);
        config->Write(prefix + "/Colours/Text", text);
        config->Write(prefix + "/Colours/Accent", "#00FF00");
        config->Write(prefix + "/Original/Border", text);
    }
    config->Write("/UserThemes/t0/Dark", "maybe"); // not a bool
    const std::vector<UserTheme> loaded = LoadUserThemes();
    // A bad colour costs a theme that one colour, not its place in the list.
    ASSERT_EQ(loaded.size(), std::size(damaged));
    for (const UserTheme& theme : loaded)
    {
        // The built-in set is chosen by the flag as loaded, so for t0 the test does not settle
        // which way "maybe" is read.
        const ThemeColours builtIn = GetDefaultThemeColours(theme.colours.dark);
        EXPECT_EQ(Hex(theme.colours.Text), Hex(builtIn.Text)) << theme.id;
        EXPECT_EQ(Hex(theme.colours.Accent), "#00FF00") << theme.id;
        // OriginalDark defaults to Dark.
        EXPECT_EQ(theme.originalColours.dark, theme.colours.dark) << theme.id;
        EXPECT_EQ(Hex(theme.originalColours.Border), Hex(builtIn.Border)) << theme.id;
    }
}

// Loading passes over a theme without a name, whereas saving writes it; saving skips ids that
// would lead to another group.
TEST(UserThemes, NamelessAndUnwritableThemes)
{
    ScopedMemoryConfig config;
    config->Write("/UserThemes/hidden/Colours/Text", "#101010");
    config->Write("/UserThemes/shown/Name", "Shown");
    config->Write("/UserThemes/shown/OriginalDark", true);
    std::vector<UserTheme> loaded = LoadUserThemes();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].id, "shown");
    // No Dark entry was written, so the current colours are light although OriginalDark makes the
    // original ones dark.
    EXPECT_FALSE(loaded[0].colours.dark);
    EXPECT_TRUE(loaded[0].originalColours.dark);
    EXPECT_EQ(Hex(loaded[0].originalColours.WindowBackground), "#202020");
    // The result points into the vector passed in, so it is good only until loaded is assigned
    // again below.
    EXPECT_EQ(FindUserTheme(loaded, "shown"), &loaded[0]);
    EXPECT_EQ(FindUserTheme(loaded, "hidden"), nullptr);

    // Every given theme is written, named or not; ids that are no single group are not.
    SaveUserThemes({MakeTheme("unnamed", "", false, false), MakeTheme("", "Empty id", false, false),
                    MakeTheme("../Options", "Escape", true, true), MakeTheme("ok", "Fine", true, true)});
    EXPECT_TRUE(config->HasGroup("/UserThemes/unnamed"));
    // An empty id would put its entries straight into /UserThemes, and "../Options" would climb
    // out of it into /Options.
    EXPECT_FALSE(config->HasEntry("/UserThemes/Name"));
    EXPECT_FALSE(config->HasGroup("/Options"));
    loaded = LoadUserThemes();
    // Of the four themes given, "unnamed" and "ok" were written, and just the second has a name to
    // be loaded by.
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].name, "Fine");
}
