/*
 * Loads and saves the Advanced page's settings through the change-only helpers of OptionsConfig.
 * The switches live in one table that both directions walk, while the two texts are handled by
 * name. Load and save must use the same default for a key, because a missing key is compared as if
 * it held that default.
 */
#include "settings/OptionsAdvanced.h"

#include "settings/OptionsConfig.h"

#include <wx/config.h>
#include <wx/intl.h>

namespace Options
{
const char kNewNoteNameKey[] = "/Macros/NewNoteName";
const char kSearchStringKey[] = "/Options/SearchString";
const char kDefaultSearchString[] = "https://duckduckgo.com/search?q={SelectedText}";

namespace
{
struct Switch
{
    const char* key;
    // A pointer to member, so that one loop can read or write this field in whichever
    // AdvancedSettings it is given.
    bool AdvancedSettings::*field;
    bool defaultValue;
};

const Switch kSwitches[] = {
    {"/Options/FillNewFromClipboard", &AdvancedSettings::fillNewFromClipboard, true},
    {"/Options/AllowTabInTextEditor", &AdvancedSettings::allowTabInTextEditor, false},
    {"/Options/HideFindDialogAfterFirstFind", &AdvancedSettings::hideFindDialogAfterFirstFind, true},
    {"/Options/ConfirmationNewNote", &AdvancedSettings::confirmationNewNote, true},
    {"/Options/ConfirmationExit", &AdvancedSettings::confirmationExit, true},
};

// A function rather than a constant, so that the text is translated at each call, in the language
// then active.
wxString DefaultNewNoteName()
{
    return _("New Note %ExTime(#c)%");
}
} // namespace

AdvancedSettings LoadAdvancedSettings(const wxConfigBase& config)
{
    AdvancedSettings s;
    for (const Switch& sw : kSwitches)
        s.*sw.field = ReadBool(config, sw.key, sw.defaultValue);
    s.newNoteName = ReadString(config, kNewNoteNameKey, DefaultNewNoteName());
    s.searchString = ReadString(config, kSearchStringKey, kDefaultSearchString);
    return s;
}

void SaveAdvancedSettings(const AdvancedSettings& s, wxConfigBase& config)
{
    for (const Switch& sw : kSwitches)
        WriteBoolIfChanged(config, sw.key, s.*sw.field, sw.defaultValue);
    // While the key is missing, an unedited name is not written, so the default keeps following
    // the interface language.
    WriteStringIfChanged(config, kNewNoteNameKey, s.newNoteName, DefaultNewNoteName());
    WriteStringIfChanged(config, kSearchStringKey, s.searchString, kDefaultSearchString);
}
} // namespace Options
