// Small readers and change-only writers shared by the settings pages.
#pragma once

#include <optional>
#include <wx/string.h>

class wxConfigBase;

namespace Options
{
long ReadLong(const wxConfigBase& config, const wxString& key, long defaultValue);
// Reads an integer and clamps it into [low, high].
long ReadClamped(const wxConfigBase& config, const wxString& key, long defaultValue, long low, long high);
bool ReadBool(const wxConfigBase& config, const wxString& key, bool defaultValue);
wxString ReadString(const wxConfigBase& config, const wxString& key, const wxString& defaultValue);

// Each writes only when the value differs from what a reader with the same
// default finds; true when it wrote.
bool WriteLongIfChanged(wxConfigBase& config, const wxString& key, long value, long defaultValue);
bool WriteBoolIfChanged(wxConfigBase& config, const wxString& key, bool value, bool defaultValue);
bool WriteStringIfChanged(wxConfigBase& config, const wxString& key, const wxString& value,
                          const wxString& defaultValue);

// A whole decimal integer from low to high, else nothing.
std::optional<long> ParseIntegerInRange(const wxString& text, long low, long high);
} // namespace Options
