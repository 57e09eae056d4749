/*
 * Checks the load, save and validate functions behind the options pages against an in-memory
 * configuration. Each test loads a page's settings into a plain struct, edits or keeps them, saves
 * them and then looks at the raw entries or loads again. Together the tests fix which pages write
 * only what changed, which ones write on every save, and how stored values outside the limits are
 * repaired on loading. The hotkey page differs in that it takes a callback that registers the key
 * and can refuse it.
 */
#include "OptionsTestSupport.h"
#include "settings/OptionsAdvanced.h"
#include "settings/OptionsApplicationFilter.h"
#include "settings/OptionsDatabase.h"
#include "settings/OptionsGeneral.h"
#include "settings/OptionsHotkey.h"
#include "settings/OptionsInterface.h"
#include "settings/OptionsMarkdownPreview.h"
#include "settings/OptionsSync.h"
#include "support/TestSupport.h"

#include <functional>
#include <gtest/gtest.h>

using namespace Options;
using OptionsTest::Entries;

// Nothing is stored here, so each value checked is the one a load falls back to when its entry is
// missing.
TEST(OptionsPagesTest, DefaultsOnAnEmptyConfiguration)
{
    TestSupport::ScopedMemoryConfig config;
    const InterfaceSettings ui = LoadInterfaceSettings(*config);
    EXPECT_EQ(ui.theme, 0);
    EXPECT_EQ(ui.scalePercent, 100);
    EXPECT_EQ(ui.toolbar, 6);
    EXPECT_EQ(ui.treeRowHeight, 100);
    EXPECT_TRUE(ui.showNoteIcons);
    EXPECT_TRUE(ui.useThemeNoteColours);
    EXPECT_TRUE(ui.useThemeTreeColours);
    const AdvancedSettings adv = LoadAdvancedSettings(*config);
    EXPECT_TRUE(adv.fillNewFromClipboard);
    EXPECT_FALSE(adv.allowTabInTextEditor);
    EXPECT_EQ(adv.newNoteName, "New Note %ExTime(#c)%");
    EXPECT_TRUE(adv.searchString.StartsWith("https://"));
    EXPECT_TRUE(adv.searchString.EndsWith("/search?q={SelectedText}"));
    const MarkdownPreviewSettings md = LoadMarkdownPreviewSettings(*config);
    EXPECT_EQ(md.layout.quoteIndent, 500);
    EXPECT_EQ(md.externalImages, 1);
    EXPECT_EQ(LoadDatabaseSettings(*config).saveIntervalMinutes, 1);
    EXPECT_TRUE(LoadApplicationFilterSettings(*config).programs.empty());
    EXPECT_EQ(LoadHotKeySettings().hotKey, (HotKey{83, HotKey::ModAlt, 0, 0}));
}

// Runs once on an empty configuration and once on one holding values that loading alters. A save
// has to compare with the value as loaded, not with the raw entry: row height 77 loads as 75, 75
// is saved back unchanged, and the entry must still read 77.
TEST(OptionsPagesTest, SavingUnchangedPagesWritesNothing)
{
    for (bool filled : {false, true})
    {
        TestSupport::ScopedMemoryConfig config;
        if (filled)
        {
            config->Write("/Options/Theme", 2L);
            config->Write("/Options/TreeRowHeight", 77L); // shown as 75
            config->Write("/Options/ForegroundColour", "#112233");
            config->Write("/Options/MarkdownQuoteIndent", 9000L); // clamped
            config->Write("/Options/HotKeyAppsFilter", "/usr/bin/Game*/opt/b/tool*");
            config->Write("/Options/SaveDBInterval", 5L);
            // An empty name that is stored differs from a missing entry, which would load the
            // default name. The save must neither drop it nor replace it.
            config->Write("/Macros/NewNoteName", "");
        }
        const auto before = Entries(*config);
        // Seven entries are written above, and the empty name counts as one of them.
        EXPECT_EQ(before.size(), filled ? 7u : 0u);
        SaveInterfaceSettings(LoadInterfaceSettings(*config), *config);
        SaveAdvancedSettings(LoadAdvancedSettings(*config), *config);
        SaveMarkdownPreviewSettings(LoadMarkdownPreviewSettings(*config), *config);
        // False from these two saves means that nothing was changed.
        EXPECT_FALSE(SaveApplicationFilterSettings(LoadApplicationFilterSettings(*config), *config));
        EXPECT_FALSE(SaveDatabaseSettings(LoadDatabaseSettings(*config), *config));
        int registrations = 0;
        // An unchanged hotkey counts as success without calling the callback, so the counter stays
        // at 0.
        EXPECT_TRUE(SaveHotKeySettings(
            LoadHotKeySettings(), [&](const HotKey&) { return ++registrations, true; }, nullptr));
        EXPECT_EQ(registrations, 0);
        EXPECT_EQ(Entries(*config), before) << "filled " << filled;
    }
}

// The counterpart of the previous test: these keys are written even when the user changed nothing.
// Comparing the whole map also catches a key that should not have been written.
TEST(OptionsPagesTest, SwitchesAndScheduleAreWrittenOnEveryOk)
{
    using Keys = std::map<std::string, std::string>;
    const wxString db = "/data/work.db";
    struct Case
    {
        const char* what;
        std::function<void(wxConfigBase&)> save;
        Keys written;
    };
    const Case cases[] = {
        {"general page unchanged",
         [](wxConfigBase& c)
         { SaveGeneralSettings(LoadGeneralSettings(c, AutoRunEntry{}), c, AutoRunEntry{}); },
         {{"/Options/MinimizeOnRun", "1"}, {"/updates/CCheckForUpdates", "1"}}},
        {"sync page of a database without a folder",
         [&](wxConfigBase& c) { SaveSyncSettings(LoadSyncSettings(c, db), c, db); },
         {{"/Options/Sync/CheckMinutes", "15"},
          {"/Options/Sync/CheckOnOpen", "1"},
          {"/Options/Sync/InstanceName", ""},
          {"/Options/Sync/PublishMinutes", "15"}}},
        {"sync page with an interval out of range",
         [&](wxConfigBase& c)
         {
             // An interval of 0 is not stored; 15 is written in its place. The 7 is accepted as it
             // stands, and the save reports a changed schedule.
             SyncSettings s = LoadSyncSettings(c, db);
             s.checkMinutes = 0;
             s.publishMinutes = 7;
             EXPECT_TRUE(SaveSyncSettings(s, c, db).schedule);
         },
         {{"/Options/Sync/CheckMinutes", "15"},
          {"/Options/Sync/CheckOnOpen", "1"},
          {"/Options/Sync/InstanceName", ""},
          {"/Options/Sync/PublishMinutes", "7"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestSupport::ScopedMemoryConfig config;
        c.save(*config);
        EXPECT_EQ(Entries(*config), c.written);
    }
}

// Edits the loaded defaults, saves them and loads them into a second struct, so a value lost on
// either way shows up. It also pins down when an entry is removed, kept empty or not created.
TEST(OptionsPagesTest, ChangedValuesRoundTrip)
{
    TestSupport::ScopedMemoryConfig config;
    InterfaceSettings ui = LoadInterfaceSettings(*config);
    ui.theme = 2;
    ui.customTheme = "mine";
    ui.scalePercent = 125;
    ui.toolbar = 1;
    ui.treeOnRight = true;
    ui.treeRowHeight = 150;
    ui.treeSelectionStyle = 1;
    ui.showNoteIcons = false;
    ui.useNoteFontColorForTree = true;
    ui.noteFont = "Sans 12";
    ui.treeBackground = "#FAFAFA";
    ui.useThemeNoteColours = false;
    SaveInterfaceSettings(ui, *config);
    const InterfaceSettings ui2 = LoadInterfaceSettings(*config);
    EXPECT_EQ(ui2.theme, 2);
    EXPECT_EQ(ui2.customTheme, "mine");
    EXPECT_EQ(ui2.scalePercent, 125);
    EXPECT_EQ(ui2.toolbar, 1);
    EXPECT_TRUE(ui2.treeOnRight);
    EXPECT_EQ(ui2.treeRowHeight, 150);
    EXPECT_EQ(ui2.treeSelectionStyle, 1);
    EXPECT_FALSE(ui2.showNoteIcons);
    EXPECT_TRUE(ui2.useNoteFontColorForTree);
    EXPECT_EQ(ui2.noteFont, "Sans 12");
    EXPECT_EQ(ui2.treeBackground, "#FAFAFA");
    EXPECT_FALSE(ui2.useThemeNoteColours);
    // A tree colour was stored with the theme colours kept on: the switch must
    // not flip because its default follows the colour keys.
    EXPECT_TRUE(ui2.useThemeTreeColours);

    // Clearing the theme name removes its entry, whereas the cleared search string further down
    // stays as an empty entry.
    ui.customTheme.clear();
    ui.theme = 0;
    SaveInterfaceSettings(ui, *config);
    EXPECT_FALSE(config->HasEntry("/Options/CustomTheme"));
    EXPECT_EQ(LoadInterfaceSettings(*config).theme, 0);

    AdvancedSettings adv = LoadAdvancedSettings(*config);
    adv.confirmationExit = false;
    adv.allowTabInTextEditor = true;
    adv.newNoteName = "new note %ExTime(#c)%"; // only the letter case differs
    // The empty string has to be stored, because a missing entry would bring the default search
    // address back on the next load.
    adv.searchString.clear();
    SaveAdvancedSettings(adv, *config);
    const AdvancedSettings adv2 = LoadAdvancedSettings(*config);
    EXPECT_FALSE(adv2.confirmationExit);
    EXPECT_TRUE(adv2.allowTabInTextEditor);
    EXPECT_EQ(adv2.newNoteName, "new note %ExTime(#c)%");
    EXPECT_TRUE(config->HasEntry("/Options/SearchString"));
    EXPECT_EQ(adv2.searchString, "");
    // This setting was not touched, so it gets no entry and keeps following its default.
    EXPECT_FALSE(config->HasEntry("/Options/FillNewFromClipboard"));

    MarkdownPreviewSettings md = LoadMarkdownPreviewSettings(*config);
    md.layout.paragraphSpacing = 175;
    md.layout.tableBorders = false;
    md.externalImages = 2;
    SaveMarkdownPreviewSettings(md, *config);
    const MarkdownPreviewSettings md2 = LoadMarkdownPreviewSettings(*config);
    EXPECT_EQ(md2.layout.paragraphSpacing, 175);
    EXPECT_FALSE(md2.layout.tableBorders);
    EXPECT_EQ(md2.externalImages, 2);
    EXPECT_FALSE(config->HasEntry("/Options/MarkdownListSpacing"));

    DatabaseSettings db{12};
    EXPECT_TRUE(SaveDatabaseSettings(db, *config));
    EXPECT_EQ(LoadDatabaseSettings(*config).saveIntervalMinutes, 12);
}

// Loading repairs bad entries silently, while validation reports bad values in a struct. An
// unknown choice falls back to its default, as theme 7 becomes 0 and toolbar 4 becomes 6. A number
// beyond its range moves to the nearest limit, as margin -5 becomes 0 and save interval 99 becomes
// 20.
TEST(OptionsPagesTest, LimitsAndValidation)
{
    TestSupport::ScopedMemoryConfig config;
    config->Write("/Options/Theme", 7L);
    // The entry holds a factor and the struct a percentage: 3.0 would be 300 percent and is cut to
    // 150.
    config->Write("/Options/InterfaceFontScale", 3.0);
    config->Write("/Options/ToolbarSettings", 4L);
    config->Write("/Options/TreeRowHeight", 77L);
    config->Write("/Options/MarkdownPreviewMargin", -5L);
    config->Write("/Options/MarkdownExternalImages", 9L);
    config->Write("/Options/SaveDBInterval", 99L);
    const InterfaceSettings ui = LoadInterfaceSettings(*config);
    EXPECT_EQ(ui.theme, 0);
    EXPECT_EQ(ui.scalePercent, 150);
    EXPECT_EQ(ui.toolbar, 6);
    EXPECT_EQ(ui.treeRowHeight, 75);
    // Whatever loading has repaired must pass validation, or the page could refuse values the user
    // never touched.
    EXPECT_TRUE(ValidateInterfaceSettings(ui).empty());
    const MarkdownPreviewSettings md = LoadMarkdownPreviewSettings(*config);
    EXPECT_EQ(md.layout.previewMargin, 0);
    EXPECT_EQ(md.externalImages, 1);
    EXPECT_TRUE(ValidateMarkdownPreviewSettings(md).empty());
    EXPECT_EQ(LoadDatabaseSettings(*config).saveIntervalMinutes, 20);

    // Values set in the struct are not repaired. Each of the three bad fields adds one message, so
    // one mistake does not hide another.
    InterfaceSettings bad = ui;
    bad.scalePercent = 77;
    bad.toolbar = 3;
    bad.treeRowHeight = 250;
    EXPECT_EQ(ValidateInterfaceSettings(bad).size(), 3u);
    MarkdownPreviewSettings badMd = md;
    badMd.layout.paragraphSpacing = 30;
    badMd.externalImages = 3;
    EXPECT_EQ(ValidateMarkdownPreviewSettings(badMd).size(), 2u);

    // Covers empty text, text without a number, values on both sides of the range, a negative
    // number and digits followed by a letter.
    for (const char* text : {"", "abc", "0", "21", "-3", "5x"})
        EXPECT_FALSE(ParseSaveInterval(text)) << text;
    EXPECT_EQ(ParseSaveInterval("20"), 20);
    // Zero is refused with the same false that an unchanged value gives, so the result alone does
    // not tell a caller which of the two happened.
    EXPECT_FALSE(SaveDatabaseSettings(DatabaseSettings{0}, *config));
}

TEST(OptionsPagesTest, ApplicationFilterKeepsPathsAndRefusesStarsAndDuplicates)
{
    TestSupport::ScopedMemoryConfig config;
    ApplicationFilterSettings filter = LoadApplicationFilterSettings(*config);
    wxString error;
    EXPECT_TRUE(AddFilteredApplication(filter, "/opt/Games/Quake", &error));
    EXPECT_TRUE(AddFilteredApplication(filter, "/usr/bin/Steam", &error));
    // Duplicates are found by file name, ignoring folder and letter case: "quake" here matches
    // "/opt/Games/Quake".
    EXPECT_FALSE(AddFilteredApplication(filter, "/other/folder/quake", &error));
    EXPECT_EQ(error, "This application is already in the list.");
    // Cleared so that the check below proves the next refusal set its own message.
    error.clear();
    // The saved list ends each path with a star, so a star inside a path would split it in two on
    // loading.
    EXPECT_FALSE(AddFilteredApplication(filter, "/opt/odd*name/tool", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(SaveApplicationFilterSettings(filter, *config));
    EXPECT_EQ(config->Read("/Options/HotKeyAppsFilter", wxString()), "/opt/Games/Quake*/usr/bin/Steam*");

    // Empty pieces between stars are skipped, leaving "/a/b" twice. Loading keeps both, since
    // duplicates are refused when adding, not when reading.
    config->Write("/Options/HotKeyAppsFilter", "**/a/b**/a/b*");
    EXPECT_EQ(LoadApplicationFilterSettings(*config).programs, (std::vector<wxString>{"/a/b", "/a/b"}));
}

TEST(OptionsPagesTest, RefusedHotKeyWritesNothing)
{
    TestSupport::ScopedMemoryConfig config;
    const auto before = Entries(*config);
    // Differs from the default hotkey, so the save has to call the callback instead of returning
    // early.
    const HotKeySettings wanted{HotKey{'Q', HotKey::ModControl, 0, 0}};
    wxString error;
    // A refused registration must leave the configuration as it was, otherwise the next load would
    // return a hotkey that could not be registered.
    EXPECT_FALSE(SaveHotKeySettings(
        wanted, [](const HotKey&) { return false; }, &error));
    EXPECT_EQ(error, "Could not register the global hotkey.\nPlease choose another combination in Options.");
    EXPECT_EQ(Entries(*config), before);

    EXPECT_TRUE(SaveHotKeySettings(
        wanted, [](const HotKey&) { return true; }, &error));
    EXPECT_EQ(LoadHotKeySettings().hotKey, wanted.hotKey);
    // A hotkey with no modifiers and a nonzero third field, to show that this field survives the
    // round trip as well.
    const HotKeySettings taps{HotKey{162, 0, 2, 0}};
    EXPECT_TRUE(SaveHotKeySettings(
        taps, [](const HotKey&) { return true; }, &error));
    EXPECT_EQ(LoadHotKeySettings().hotKey, taps.hotKey);
}
