// The Database page's setting: the autosave interval.
#pragma once

#include <optional>
#include <wx/string.h>

class wxConfigBase;

namespace Options
{
extern const char kSaveIntervalKey[];

struct DatabaseSettings
{
    long saveIntervalMinutes = 1; // 1 to 20
};

DatabaseSettings LoadDatabaseSettings(const wxConfigBase& config);
// The interval field's text as minutes, or nothing when it is not 1 to 20.
std::optional<long> ParseSaveInterval(const wxString& text);
// Writes the interval when it is valid and differs; true when it wrote.
bool SaveDatabaseSettings(const DatabaseSettings& settings, wxConfigBase& config);
} // namespace Options
