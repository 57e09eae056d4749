/*
 * Loads, parses and saves the autosave interval, with 1 to 20 minutes enforced in each direction:
 * loading clamps, while parsing and saving reject.
 */
#include "settings/OptionsDatabase.h"

#include "settings/OptionsConfig.h"

#include <wx/config.h>

namespace Options
{
const char kSaveIntervalKey[] = "/Options/SaveDBInterval";

DatabaseSettings LoadDatabaseSettings(const wxConfigBase& config)
{
    return DatabaseSettings{ReadClamped(config, kSaveIntervalKey, 1, 1, 20)};
}

std::optional<long> ParseSaveInterval(const wxString& text)
{
    return ParseIntegerInRange(text, 1, 20);
}

bool SaveDatabaseSettings(const DatabaseSettings& settings, wxConfigBase& config)
{
    // The comparison is with the clamped value, so when 45 is stored, saving 20 counts as no
    // change.
    if (settings.saveIntervalMinutes < 1 || settings.saveIntervalMinutes > 20 ||
        settings.saveIntervalMinutes == LoadDatabaseSettings(config).saveIntervalMinutes)
        return false;
    config.Write(kSaveIntervalKey, settings.saveIntervalMinutes);
    return true;
}
} // namespace Options
