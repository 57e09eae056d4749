/*
 * Moves the Interface page's values between the configuration and an InterfaceSettings. Loading
 * repairs what it reads: a number outside its list becomes the default or the nearest allowed
 * step, so a freshly loaded value passes ValidateInterfaceSettings. Saving does not check its
 * input, so validation belongs before it. It loads the stored state, writes the differences, then
 * loads a second time, because the two colour switches take their defaults from colour keys that
 * the same save may just have created.
 */
#include "settings/OptionsInterface.h"

#include "settings/OptionsConfig.h"

#include <cmath>
#include <wx/config.h>
#include <wx/intl.h>

namespace Options
{
// The extern declarations in the header give these two const arrays external linkage; the restart
// rules read the same keys through them. The keys in the unnamed namespace stay private to this
// file.
const char kThemeKey[] = "/Options/Theme";
const char kCustomThemeKey[] = "/Options/CustomTheme";

namespace
{
const char kScaleKey[] = "/Options/InterfaceFontScale";
const char kToolbarKey[] = "/Options/ToolbarSettings";
const char kTreeOnRightKey[] = "/Options/NotesTreeOnRight";
const char kRowHeightKey[] = "/Options/TreeRowHeight";
const char kSelectionStyleKey[] = "/Options/TreeSelectionStyle";
const char kShowNoteIconsKey[] = "/Options/ShowNoteIcons";
const char kUseThemeNoteColoursKey[] = "/Options/UseThemeNoteColours";
const char kUseNoteFontColorForTreeKey[] = "/Options/UseNoteFontColorForTree";
const char kUseThemeTreeColoursKey[] = "/Options/UseThemeTreeColours";
const char kNoteFontKey[] = "/Options/Font2";
const char kTreeFontKey[] = "/Options/TreeFont2";
const char kNoteFgKey[] = "/Options/ForegroundColour";
const char kNoteBgKey[] = "/Options/BackgroundColour";
const char kTreeFgKey[] = "/Options/TreeForegroundColour";
const char kTreeBgKey[] = "/Options/TreeBackgroundColour";

// Shared by loading and validation so that both accept the same set. The set has a gap: 3 and 4
// are refused, so a plain range test would not do.
bool IsToolbarSetting(long value)
{
    return value == 0 || value == 1 || value == 2 || value == 5 || value == 6 || value == 7;
}

// Snaps a percentage down onto the page's list of steps.
long SnapToStep(long percent, long low, long high)
{
    if (percent < low)
        return low;
    if (percent > high)
        return high;
    // Integer division drops the remainder: 83 with low 75 gives 75 + 8 / 5 * 5 = 80. Because low
    // is itself a multiple of 5 in both uses, the result also meets the % 5 tests in
    // ValidateInterfaceSettings.
    return low + (percent - low) / 5 * 5;
}

// The scale is stored as a factor, 1.25 for 125%, and is turned into a percentage here.
long ReadScalePercent(const wxConfigBase& config)
{
    double scale = 1.0;
    config.Read(kScaleKey, &scale, 1.0);
    // NaN or infinity has no meaningful rounded value, so it is replaced before lround sees it.
    if (!std::isfinite(scale))
        scale = 1.0;
    // Rounding has to come before the snap: 1.15 * 100.0 is slightly below 115 in floating point,
    // and cutting it to 114 would snap down to 110.
    return SnapToStep(std::lround(scale * 100.0), 75, 150);
}
} // namespace

InterfaceSettings LoadInterfaceSettings(const wxConfigBase& config)
{
    InterfaceSettings s;
    const long theme = ReadLong(config, kThemeKey, 0);
    // An unknown theme falls back to 0 instead of the nearest number, since the values are choices
    // and not a scale.
    s.theme = theme >= 0 && theme <= 2 ? theme : 0;
    s.customTheme = ReadString(config, kCustomThemeKey, wxString());
    s.scalePercent = ReadScalePercent(config);
    const long toolbar = ReadLong(config, kToolbarKey, 6);
    s.toolbar = IsToolbarSetting(toolbar) ? toolbar : 6;
    s.treeOnRight = ReadBool(config, kTreeOnRightKey, false);
    s.treeRowHeight = SnapToStep(ReadLong(config, kRowHeightKey, 100), 75, 200);
    s.treeSelectionStyle = ReadLong(config, kSelectionStyleKey, 0) == 1 ? 1 : 0;
    s.showNoteIcons = ReadBool(config, kShowNoteIconsKey, true);
    // Without a stored switch, the theme's colours apply only while neither note colour is stored;
    // one stored colour is enough to make the default false. The tree switch below follows the
    // same rule with its own two keys.
    s.useThemeNoteColours = ReadBool(config, kUseThemeNoteColoursKey,
                                     !config.HasEntry(kNoteFgKey) && !config.HasEntry(kNoteBgKey));
    s.useNoteFontColorForTree = ReadBool(config, kUseNoteFontColorForTreeKey, false);
    s.useThemeTreeColours = ReadBool(config, kUseThemeTreeColoursKey,
                                     !config.HasEntry(kTreeFgKey) && !config.HasEntry(kTreeBgKey));
    s.noteFont = ReadString(config, kNoteFontKey, wxString());
    s.treeFont = ReadString(config, kTreeFontKey, wxString());
    s.noteForeground = ReadString(config, kNoteFgKey, wxString());
    s.noteBackground = ReadString(config, kNoteBgKey, wxString());
    s.treeForeground = ReadString(config, kTreeFgKey, wxString());
    s.treeBackground = ReadString(config, kTreeBgKey, wxString());
    return s;
}

// Collects one message per bad field instead of stopping at the first. Fonts, colours and the user
// theme id are not checked.
wxArrayString ValidateInterfaceSettings(const InterfaceSettings& s)
{
    wxArrayString errors;
    if (s.theme < 0 || s.theme > 2)
        errors.push_back(_("Choose a theme from the list."));
    if (s.scalePercent < 75 || s.scalePercent > 150 || s.scalePercent % 5 != 0)
        errors.push_back(_("Choose an interface scale from 75% to 150%."));
    if (!IsToolbarSetting(s.toolbar))
        errors.push_back(_("Choose a toolbar setting from the list."));
    if (s.treeRowHeight < 75 || s.treeRowHeight > 200 || s.treeRowHeight % 5 != 0)
        errors.push_back(_("Choose a row height from 75% to 200%."));
    if (s.treeSelectionStyle != 0 && s.treeSelectionStyle != 1)
        errors.push_back(_("Choose a selected row style from the list."));
    return errors;
}

void SaveInterfaceSettings(const InterfaceSettings& s, wxConfigBase& config)
{
    // Taken before the first write, so the comparisons below see the old values.
    const InterfaceSettings stored = LoadInterfaceSettings(config);
    if (s.customTheme.empty())
    {
        if (config.HasEntry(kCustomThemeKey))
            config.DeleteEntry(kCustomThemeKey);
    }
    else
        WriteStringIfChanged(config, kCustomThemeKey, s.customTheme, wxString());
    if (s.theme != stored.theme)
        config.Write(kThemeKey, s.theme);
    // Dividing by 100.0 keeps the fraction: 125 is written as 1.25, the form ReadScalePercent
    // expects.
    if (s.scalePercent != stored.scalePercent)
        config.Write(kScaleKey, s.scalePercent / 100.0);
    if (s.toolbar != stored.toolbar)
        config.Write(kToolbarKey, s.toolbar);
    if (s.treeRowHeight != stored.treeRowHeight)
        config.Write(kRowHeightKey, s.treeRowHeight);
    if (s.treeSelectionStyle != stored.treeSelectionStyle)
        config.Write(kSelectionStyleKey, s.treeSelectionStyle);
    // The last argument repeats the default used in LoadInterfaceSettings; the two must be changed
    // together.
    WriteBoolIfChanged(config, kTreeOnRightKey, s.treeOnRight, false);
    WriteBoolIfChanged(config, kShowNoteIconsKey, s.showNoteIcons, true);
    WriteBoolIfChanged(config, kUseNoteFontColorForTreeKey, s.useNoteFontColorForTree, false);
    const struct
    {
        const char* key;
        // A reference into s, so the table copies no strings and is valid only as long as s is.
        const wxString& value;
    } texts[] = {{kNoteFontKey, s.noteFont},     {kTreeFontKey, s.treeFont},
                 {kNoteFgKey, s.noteForeground}, {kNoteBgKey, s.noteBackground},
                 {kTreeFgKey, s.treeForeground}, {kTreeBgKey, s.treeBackground}};
    // An empty text is skipped, which leaves a font or colour already in the configuration as it
    // is.
    for (const auto& text : texts)
        if (!text.value.empty())
            WriteStringIfChanged(config, text.key, text.value, wxString());
    // The colour switches default from the colour keys: compare with what a
    // reader finds once the colours are written.
    const InterfaceSettings now = LoadInterfaceSettings(config);
    // Example: no switch is stored and the first note colour was written above. A reader would now
    // get false, so a wanted true must be written out, although it equalled the loaded value
    // before the save.
    if (s.useThemeNoteColours != now.useThemeNoteColours)
        config.Write(kUseThemeNoteColoursKey, s.useThemeNoteColours);
    if (s.useThemeTreeColours != now.useThemeTreeColours)
        config.Write(kUseThemeTreeColoursKey, s.useThemeTreeColours);
}
} // namespace Options
