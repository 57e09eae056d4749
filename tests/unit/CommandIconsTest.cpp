/*
 * Checks the table that maps a command name to its icon, and the setting that picks the icon style
 * and size. A name is looked up once, and the entry found then gives either a Fluent drawing for a
 * pixel size or the path of a classic picture in the icon archive. The toolbar setting decides
 * which of the two applies and at what size, and unusable stored values fall back to a default.
 */
#include "appearance/CommandIcons.h"

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/sstream.h>

using namespace ToolbarIcons;

TEST(CommandIcons, EveryCommandTheProgramAsksForHasAnIcon)
{
    // The note toolbar's tools, the search panel's buttons and the menus' icons.
    const char* const names[] = {"new",
                                 "rename",
                                 "delete",
                                 "down",
                                 "up",
                                 "world_go",
                                 "markdown_format",
                                 "markdown_preview",
                                 "next",
                                 "prev",
                                 "backup",
                                 "capture",
                                 "copy_clipboard",
                                 "cut_clipboard",
                                 "exit",
                                 "export_database",
                                 "facebook",
                                 "find",
                                 "folder_open",
                                 "global_find",
                                 "hide",
                                 "home",
                                 "information",
                                 "loadfromfile",
                                 "lock",
                                 "mail",
                                 "new_sub",
                                 "options",
                                 "page_setup",
                                 "password",
                                 "paste_clipboard",
                                 "print",
                                 "printpreview",
                                 "reload",
                                 "reload_page",
                                 "restore",
                                 "save",
                                 "sort_descending",
                                 "sync",
                                 "updates",
                                 "edit_menu",
                                 "recreate_menu",
                                 "switch_database",
                                 "database",
                                 "open_main",
                                 "power",
                                 "push",
                                 "pull",
                                 "find_next"};
    for (const char* name : names)
    {
        // The check must be an ASSERT, since the pointer is dereferenced for each size below.
        const CommandIcon* icon = FindCommandIcon(name);
        ASSERT_NE(icon, nullptr) << name;
        for (const int size : {16, 24, 32})
        {
            const int id = FluentIconForSize(*icon, size);
            EXPECT_TRUE(id >= 0 && id < FLUENT_ICON_COUNT) << name << " " << size;
        }
    }
    // The list above has 49 names, so the count also catches a table entry that no name here
    // covers. Adding a command means changing both.
    EXPECT_EQ(CommandIconCount(), 49u);
    // The lookup is case-sensitive, and an unknown or empty name gives a null pointer, not a
    // placeholder icon.
    EXPECT_EQ(FindCommandIcon("New"), nullptr);
    EXPECT_EQ(FindCommandIcon(""), nullptr);
}

TEST(CommandIcons, SizeChoosesTheDrawing)
{
    const CommandIcon& add = *FindCommandIcon("new");
    EXPECT_EQ(FluentIconForSize(add, 16), FLUENT_ADD_16_REGULAR);
    // A size between two drawings takes the next larger one, so 17 uses the 24 pixel drawing and
    // 25 the 32 pixel one. Scaling down loses less than scaling up.
    EXPECT_EQ(FluentIconForSize(add, 17), FLUENT_ADD_24_REGULAR);
    EXPECT_EQ(FluentIconForSize(add, 24), FLUENT_ADD_24_REGULAR);
    EXPECT_EQ(FluentIconForSize(add, 25), FLUENT_ADD_32_REGULAR);
    const CommandIcon& preview = *FindCommandIcon("markdown_preview");
    EXPECT_TRUE(preview.fluentOnly);
    EXPECT_EQ(FluentIconForSize(preview, 16), FLUENT_EYE_16_REGULAR);
    EXPECT_EQ(FluentIconForSize(preview, 32), FLUENT_EYE_32_REGULAR);
    // This command has no 16 pixel drawing of its own, so size 16 gets the 24 pixel one.
    EXPECT_EQ(FluentIconForSize(*FindCommandIcon("power"), 16), FLUENT_POWER_24_REGULAR);
}

TEST(CommandIcons, ClassicArchiveEntries)
{
    struct Case
    {
        const char* name;
        int size;
        const char* entry;
    };
    // Not each classic picture has a large version: "print" gives the same file at 32, while "new"
    // switches to new_32.png. Some commands borrow a picture, as "power" does from exit, and an
    // empty entry means there is no classic picture.
    const Case cases[] = {
        {"new", 32, "icons/new_32.png"},
        {"new", 16, "icons/new.png"},
        {"print", 32, "icons/print.png"},
        {"power", 16, "icons/exit.png"},
        {"power", 32, "icons/exit_32.png"},
        {"markdown_format", 16, "icons/rename.png"},
        {"open_main", 32, "icons/main16.png"},
        {"page_setup", 16, ""},
        {"sync", 32, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassicIconEntry(*FindCommandIcon(c.name), c.size), c.entry) << c.name << " " << c.size;
}

TEST(CommandIcons, ToolbarSettings)
{
    const struct
    {
        int setting;
        int size;
        // Settings 5, 6 and 7 are the Fluent style at 16, 24 and 32 pixels. Setting 3 is not one
        // that can be stored, yet the two functions still answer for it with the large classic
        // icons.
        bool fluent;
    } cases[] = {{0, 32, false}, {1, 16, false}, {2, 32, false}, {5, 16, true},
                 {6, 24, true},  {7, 32, true},  {3, 32, false}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(IconSizeForSetting(c.setting), c.size) << c.setting;
        EXPECT_EQ(IsFluentSetting(c.setting), c.fluent) << c.setting;
    }

    // A configuration read from a stream has no file behind it, so the writes below stay in
    // memory. With nothing stored the answer is the default, 6.
    wxStringInputStream empty("");
    wxFileConfig config(empty);
    EXPECT_EQ(ReadToolbarSetting(config), 6);
    for (const long stored : {0L, 1L, 2L, 5L, 6L, 7L})
    {
        config.Write("/Options/ToolbarSettings", stored);
        EXPECT_EQ(ReadToolbarSetting(config), stored);
    }
    // The gap between 2 and 5 is refused like values beyond either end, so a range check from 0 to
    // 7 would not be enough.
    for (const long stored : {3L, 4L, 8L, -1L})
    {
        config.Write("/Options/ToolbarSettings", stored);
        EXPECT_EQ(ReadToolbarSetting(config), 6) << stored;
    }
    config.Write("/Options/ToolbarSettings", "not a number");
    EXPECT_EQ(ReadToolbarSetting(config), 6);
}
