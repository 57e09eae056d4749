/*
 * Compares the stored theme, user theme id and language from before and after a save to decide
 * whether a restart is needed.
 */
#include "settings/OptionsRestartRules.h"

#include "settings/OptionsConfig.h"
#include "settings/OptionsGeneral.h"
#include "settings/OptionsInterface.h"

#include <wx/config.h>

namespace Options
{
RestartSnapshot ReadRestartSnapshot(const wxConfigBase& config)
{
    RestartSnapshot s;
    // Read without the range correction of LoadInterfaceSettings, so the comparison sees the
    // stored number itself.
    s.theme = ReadLong(config, kThemeKey, 0);
    s.customTheme = ReadString(config, kCustomThemeKey, wxString());
    s.language = ReadString(config, kLanguageKey, wxString());
    return s;
}

bool NeedsRestart(const RestartSnapshot& before, const RestartSnapshot& after, bool activeThemeColoursEdited)
{
    return activeThemeColoursEdited || !(before == after);
}
} // namespace Options
