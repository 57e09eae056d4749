/*
 * Maps a command name to its toolbar icons, and the stored toolbar setting to an icon size and
 * style. FindCommandIcon yields a row of one constant table, and FluentIconForSize or
 * ClassicIconEntry then picks the drawing for a pixel size from that row. The setting takes a
 * separate path: ReadToolbarSetting passes the stored number through NormaliseToolbarSetting, so
 * that IconSizeForSetting and IsFluentSetting can work on a known value. Nothing here changes
 * after start-up, so row pointers stay valid while the program runs.
 */
#include "appearance/CommandIcons.h"

#include <cstring>
#include <wx/config.h>

namespace ToolbarIcons
{
namespace
{
// Rows are filled by position, in the field order of CommandIcon, so the last two flags are
// hasPng32 and fluentOnly; swapping them would still compile. A row without a drawing of its own
// for a size repeats another one: new_sub uses its 24 drawing for large, and power uses a 24
// drawing for all three. The classic name is independent of the command name, as with power, which
// shares the exit PNG. Keep names unique, because the lookup stops at the first match and a second
// row of the same name would never be found.
const CommandIcon kCommandIcons[] = {
    {"new", FLUENT_ADD_16_REGULAR, FLUENT_ADD_24_REGULAR, FLUENT_ADD_32_REGULAR, "new", true, false},
    {"new_sub", FLUENT_DOCUMENT_ADD_16_REGULAR, FLUENT_DOCUMENT_ADD_24_REGULAR,
     FLUENT_DOCUMENT_ADD_24_REGULAR, "new_sub", true, false},
    {"rename", FLUENT_EDIT_16_REGULAR, FLUENT_EDIT_24_REGULAR, FLUENT_EDIT_32_REGULAR, "rename", true, false},
    {"delete", FLUENT_DELETE_16_REGULAR, FLUENT_DELETE_24_REGULAR, FLUENT_DELETE_32_REGULAR, "delete", true,
     false},
    {"up", FLUENT_ARROW_UP_16_REGULAR, FLUENT_ARROW_UP_24_REGULAR, FLUENT_ARROW_UP_32_REGULAR, "up", true,
     false},
    {"down", FLUENT_ARROW_DOWN_16_REGULAR, FLUENT_ARROW_DOWN_24_REGULAR, FLUENT_ARROW_DOWN_32_REGULAR, "down",
     true, false},
    {"world_go", FLUENT_GLOBE_16_REGULAR, FLUENT_GLOBE_16_REGULAR, FLUENT_GLOBE_16_REGULAR, "world_go", true,
     false},
    {"exit", FLUENT_DISMISS_16_REGULAR, FLUENT_DISMISS_16_REGULAR, FLUENT_DISMISS_16_REGULAR, "exit", true,
     false},
    {"power", FLUENT_POWER_24_REGULAR, FLUENT_POWER_24_REGULAR, FLUENT_POWER_24_REGULAR, "exit", true, false},
    {"open_main", FLUENT_DOCUMENT_TEXT_16_REGULAR, FLUENT_DOCUMENT_TEXT_16_REGULAR,
     FLUENT_DOCUMENT_TEXT_16_REGULAR, "main16", false, false},
    {"print", FLUENT_PRINT_16_REGULAR, FLUENT_PRINT_16_REGULAR, FLUENT_PRINT_16_REGULAR, "print", false,
     false},
    {"printpreview", FLUENT_DOCUMENT_SEARCH_16_REGULAR, FLUENT_DOCUMENT_SEARCH_16_REGULAR,
     FLUENT_DOCUMENT_SEARCH_16_REGULAR, "printpreview", false, false},
    {"markdown_preview", FLUENT_EYE_16_REGULAR, FLUENT_EYE_24_REGULAR, FLUENT_EYE_32_REGULAR, nullptr, false,
     true},
    {"markdown_format", FLUENT_CODE_16_REGULAR, FLUENT_CODE_16_REGULAR, FLUENT_CODE_16_REGULAR, "rename",
     true, false},
    {"page_setup", FLUENT_DOCUMENT_SETTINGS_16_REGULAR, FLUENT_DOCUMENT_SETTINGS_16_REGULAR,
     FLUENT_DOCUMENT_SETTINGS_16_REGULAR, nullptr, false, false},
    {"options", FLUENT_SETTINGS_16_REGULAR, FLUENT_SETTINGS_24_REGULAR, FLUENT_SETTINGS_32_REGULAR, "options",
     false, false},
    {"hide", FLUENT_ARROW_MINIMIZE_16_REGULAR, FLUENT_ARROW_MINIMIZE_16_REGULAR,
     FLUENT_ARROW_MINIMIZE_16_REGULAR, "hide", false, false},
    {"save", FLUENT_SAVE_16_REGULAR, FLUENT_SAVE_16_REGULAR, FLUENT_SAVE_16_REGULAR, "save", false, false},
    {"loadfromfile", FLUENT_FOLDER_16_REGULAR, FLUENT_FOLDER_16_REGULAR, FLUENT_FOLDER_16_REGULAR,
     "loadfromfile", false, false},
    {"reload", FLUENT_ARROW_SYNC_16_REGULAR, FLUENT_ARROW_SYNC_16_REGULAR, FLUENT_ARROW_SYNC_16_REGULAR,
     "loadfromfile", false, false},
    {"database", FLUENT_DATABASE_16_REGULAR, FLUENT_DATABASE_16_REGULAR, FLUENT_DATABASE_16_REGULAR, nullptr,
     false, false},
    {"switch_database", FLUENT_DATABASE_ARROW_RIGHT_16_REGULAR, FLUENT_DATABASE_ARROW_RIGHT_16_REGULAR,
     FLUENT_DATABASE_ARROW_RIGHT_16_REGULAR, nullptr, false, false},
    {"backup", FLUENT_DATABASE_16_REGULAR, FLUENT_DATABASE_16_REGULAR, FLUENT_DATABASE_16_REGULAR, nullptr,
     false, false},
    {"restore", FLUENT_ARROW_UNDO_16_REGULAR, FLUENT_ARROW_UNDO_16_REGULAR, FLUENT_ARROW_UNDO_16_REGULAR,
     nullptr, false, false},
    {"folder_open", FLUENT_FOLDER_16_REGULAR, FLUENT_FOLDER_16_REGULAR, FLUENT_FOLDER_16_REGULAR,
     "folder_open", false, false},
    {"sync", FLUENT_ARROW_SYNC_16_REGULAR, FLUENT_ARROW_SYNC_16_REGULAR, FLUENT_ARROW_SYNC_16_REGULAR,
     nullptr, false, false},
    {"push", FLUENT_ARROW_UPLOAD_16_REGULAR, FLUENT_ARROW_UPLOAD_16_REGULAR, FLUENT_ARROW_UPLOAD_16_REGULAR,
     "push", false, false},
    {"pull", FLUENT_ARROW_DOWNLOAD_16_REGULAR, FLUENT_ARROW_DOWNLOAD_16_REGULAR,
     FLUENT_ARROW_DOWNLOAD_16_REGULAR, "pull", false, false},
    {"export_database", FLUENT_DATABASE_ARROW_RIGHT_16_REGULAR, FLUENT_DATABASE_ARROW_RIGHT_16_REGULAR,
     FLUENT_DATABASE_ARROW_RIGHT_16_REGULAR, "export_database", false, false},
    {"password", FLUENT_KEY_16_REGULAR, FLUENT_KEY_16_REGULAR, FLUENT_KEY_16_REGULAR, "password", false,
     false},
    {"lock", FLUENT_LOCK_CLOSED_16_REGULAR, FLUENT_LOCK_CLOSED_24_REGULAR, FLUENT_LOCK_CLOSED_32_REGULAR,
     "lock", false, false},
    {"cut_clipboard", FLUENT_CUT_16_REGULAR, FLUENT_CUT_16_REGULAR, FLUENT_CUT_16_REGULAR, "cut_clipboard",
     false, false},
    {"copy_clipboard", FLUENT_COPY_16_REGULAR, FLUENT_COPY_24_REGULAR, FLUENT_COPY_32_REGULAR,
     "copy_clipboard", false, false},
    {"paste_clipboard", FLUENT_CLIPBOARD_PASTE_16_REGULAR, FLUENT_CLIPBOARD_PASTE_24_REGULAR,
     FLUENT_CLIPBOARD_PASTE_32_REGULAR, "paste_clipboard", false, false},
    {"capture", FLUENT_CLIPBOARD_MULTIPLE_16_REGULAR, FLUENT_CLIPBOARD_MULTIPLE_16_REGULAR,
     FLUENT_CLIPBOARD_MULTIPLE_16_REGULAR, "copy_clipboard", false, false},
    {"find", FLUENT_SEARCH_16_REGULAR, FLUENT_SEARCH_16_REGULAR, FLUENT_SEARCH_16_REGULAR, "find", false,
     false},
    {"find_next", FLUENT_SEARCH_16_REGULAR, FLUENT_SEARCH_16_REGULAR, FLUENT_SEARCH_16_REGULAR, "find_next",
     false, false},
    {"global_find", FLUENT_SEARCH_16_REGULAR, FLUENT_SEARCH_16_REGULAR, FLUENT_SEARCH_16_REGULAR, nullptr,
     false, false},
    {"sort_descending", FLUENT_ARROW_SORT_DOWN_LINES_16_REGULAR, FLUENT_ARROW_SORT_DOWN_LINES_16_REGULAR,
     FLUENT_ARROW_SORT_DOWN_LINES_16_REGULAR, "sort_descending", false, false},
    {"reload_page", FLUENT_ARROW_SYNC_16_REGULAR, FLUENT_ARROW_SYNC_16_REGULAR, FLUENT_ARROW_SYNC_16_REGULAR,
     nullptr, false, false},
    {"edit_menu", FLUENT_EDIT_16_REGULAR, FLUENT_EDIT_24_REGULAR, FLUENT_EDIT_32_REGULAR, nullptr, false,
     false},
    {"recreate_menu", FLUENT_ARROW_SYNC_16_REGULAR, FLUENT_ARROW_SYNC_16_REGULAR,
     FLUENT_ARROW_SYNC_16_REGULAR, nullptr, false, false},
    {"information", FLUENT_INFO_16_REGULAR, FLUENT_INFO_16_REGULAR, FLUENT_INFO_16_REGULAR, "information",
     false, false},
    {"updates", FLUENT_ARROW_SYNC_16_REGULAR, FLUENT_ARROW_SYNC_16_REGULAR, FLUENT_ARROW_SYNC_16_REGULAR,
     "updates", false, false},
    {"home", FLUENT_HOME_16_REGULAR, FLUENT_HOME_16_REGULAR, FLUENT_HOME_16_REGULAR, "home", false, false},
    {"mail", FLUENT_MAIL_16_REGULAR, FLUENT_MAIL_16_REGULAR, FLUENT_MAIL_16_REGULAR, "mail", false, false},
    {"facebook", FLUENT_GLOBE_16_REGULAR, FLUENT_GLOBE_16_REGULAR, FLUENT_GLOBE_16_REGULAR, "facebook", false,
     false},
    {"next", FLUENT_ARROW_RIGHT_16_REGULAR, FLUENT_ARROW_RIGHT_16_REGULAR, FLUENT_ARROW_RIGHT_16_REGULAR,
     "next", false, false},
    {"prev", FLUENT_ARROW_LEFT_16_REGULAR, FLUENT_ARROW_LEFT_16_REGULAR, FLUENT_ARROW_LEFT_16_REGULAR, "prev",
     false, false},
};
} // namespace

// Points at the first row. The table has no terminating row, so a loop over it must be bounded by
// CommandIconCount.
const CommandIcon* CommandIcons()
{
    return kCommandIcons;
}

// Follows the table by itself when rows are added or removed. The division works only where
// kCommandIcons is visible as an array; on the pointer from CommandIcons it would give a wrong
// number.
size_t CommandIconCount()
{
    return sizeof(kCommandIcons) / sizeof(kCommandIcons[0]);
}

const CommandIcon* FindCommandIcon(const wxString& name)
{
    // Held in a local because data() points into this buffer, which has to outlive the whole loop.
    // Converting once also avoids a conversion per row.
    const wxScopedCharBuffer wanted = name.utf8_str();
    for (const CommandIcon& icon : kCommandIcons)
    {
        // Compares bytes, so "Save" does not find the row "save".
        if (std::strcmp(icon.name, wanted.data()) == 0)
            return &icon;
    }
    // Callers have to test for this before using the row, since the functions below take it by
    // reference.
    return nullptr;
}

// Rounds up to the next size class rather than to the nearest one: 16 gives small, 17 and 24 give
// medium, 25 and 48 give large. Zero or a negative size gives small.
FluentIconId FluentIconForSize(const CommandIcon& icon, int size)
{
    return size <= 16 ? icon.small : size <= 24 ? icon.medium : icon.large;
}

wxString ClassicIconEntry(const CommandIcon& icon, int size)
{
    // Has to come before the concatenation, which needs a real C string. The empty result tells
    // the caller that there is no classic picture, as for "database".
    if (!icon.classicPng)
        return wxString();
    // The suffix needs both the exact size 32 and a row that has such a file. "new" gives
    // icons/new_32.png at 32 but icons/new.png at 24, while "save" gives icons/save.png at either
    // size.
    return wxString("icons/") + icon.classicPng + (size == 32 && icon.hasPng32 ? "_32" : "") + ".png";
}

// Classic and Fluent settings share the same sizes, so the result alone does not tell the styles
// apart; IsFluentSetting does that.
int IconSizeForSetting(int setting)
{
    switch (setting)
    {
    case TOOLBAR_CLASSIC_16:
    case TOOLBAR_FLUENT_16:
        return 16;
    case TOOLBAR_FLUENT_24:
        return 24;
    // Reached by both 32-pixel settings, but also by TOOLBAR_NONE and unknown numbers. A result of
    // 32 therefore does not mean that a toolbar is to be shown.
    default:
        return 32;
    }
}

bool IsFluentSetting(int setting)
{
    return setting == TOOLBAR_FLUENT_16 || setting == TOOLBAR_FLUENT_24 || setting == TOOLBAR_FLUENT_32;
}

// Takes a long, the type the configuration returns, and narrows it only after a match. Where long
// has 64 bits, 4294967297 thus becomes the default instead of being cut down to 1.
int NormaliseToolbarSetting(long setting)
{
    switch (setting)
    {
    case TOOLBAR_NONE:
    case TOOLBAR_CLASSIC_16:
    case TOOLBAR_CLASSIC_32:
    case TOOLBAR_FLUENT_16:
    case TOOLBAR_FLUENT_24:
    case TOOLBAR_FLUENT_32:
        return static_cast<int>(setting);
    // Also catches the gaps in the numbering: 3 and 4 are not settings and become
    // TOOLBAR_FLUENT_24. A new setting needs its own case above, or it would be turned into the
    // default here.
    default:
        return TOOLBAR_FLUENT_24;
    }
}

// A missing entry and an unusable one end at the same default, the first through ReadLong and the
// second through the normalising. The stored entry itself is not corrected.
int ReadToolbarSetting(wxConfigBase& config)
{
    return NormaliseToolbarSetting(config.ReadLong("/Options/ToolbarSettings", TOOLBAR_FLUENT_24));
}
} // namespace ToolbarIcons
