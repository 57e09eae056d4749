// What the settings dialog keeps itself: the page shown last, and the flush
// with the guard copy refresh when it closes (after OK and after Cancel).
#pragma once

#include <wx/string.h>

class wxConfigBase;

namespace Options
{
extern const char kOptionsPageKey[];

// The translated label of the page shown last; empty the first time.
wxString ReadRememberedPage(const wxConfigBase& config);

// Writes the page label, flushes, and only when the flush succeeded refreshes
// configPath + ".bak". False when the settings could not be written.
bool CloseOptionsDialog(wxConfigBase* config, const wxString& pageLabel, const wxString& configPath);
} // namespace Options
