/*
 * Reads typed values with a fallback and writes them only when they change something. Each writer
 * first calls the reader of its type with the same default, so a missing key whose value would be
 * the default stays missing. Callers must therefore pass one default per key to both sides.
 */
#include "settings/OptionsConfig.h"

#include <wx/config.h>

namespace Options
{
long ReadLong(const wxConfigBase& config, const wxString& key, long defaultValue)
{
    long value = defaultValue;
    config.Read(key, &value, defaultValue);
    return value;
}

long ReadClamped(const wxConfigBase& config, const wxString& key, long defaultValue, long low, long high)
{
    const long value = ReadLong(config, key, defaultValue);
    // With 1 to 20, a stored 45 reads as 20 and 0 as 1; the configuration itself is not corrected.
    return value < low ? low : (value > high ? high : value);
}

bool ReadBool(const wxConfigBase& config, const wxString& key, bool defaultValue)
{
    bool value = defaultValue;
    config.Read(key, &value, defaultValue);
    return value;
}

wxString ReadString(const wxConfigBase& config, const wxString& key, const wxString& defaultValue)
{
    wxString value;
    // Only a missing key gives the default; a stored empty text is returned as empty.
    if (!config.Read(key, &value))
        return defaultValue;
    return value;
}

bool WriteLongIfChanged(wxConfigBase& config, const wxString& key, long value, long defaultValue)
{
    // A stored value is not removed when the default returns: with 5 stored and default 1, saving
    // 1 writes 1.
    if (ReadLong(config, key, defaultValue) == value)
        return false;
    config.Write(key, value);
    return true;
}

bool WriteBoolIfChanged(wxConfigBase& config, const wxString& key, bool value, bool defaultValue)
{
    if (ReadBool(config, key, defaultValue) == value)
        return false;
    config.Write(key, value);
    return true;
}

bool WriteStringIfChanged(wxConfigBase& config, const wxString& key, const wxString& value,
                          const wxString& defaultValue)
{
    if (ReadString(config, key, defaultValue) == value)
        return false;
    config.Write(key, value);
    return true;
}

std::optional<long> ParseIntegerInRange(const wxString& text, long low, long high)
{
    long value = 0;
    // ToLong must convert the whole text, so "7x" and a number too large for long give nothing,
    // just like one out of range.
    if (text.empty() || !text.ToLong(&value, 10) || value < low || value > high)
        return std::nullopt;
    return value;
}
} // namespace Options
