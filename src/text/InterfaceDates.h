// Dates and times in the interface language: day and month names and the
// locale's own patterns (%c, %x, %X) come from the program's catalogue, so
// they follow the chosen language even where the system lacks its locale.
#pragma once

#include <ctime>
#include <wx/datetime.h>
#include <wx/string.h>

// A strftime format (glibc's dialect) formatted with the interface language's
// names and patterns; the numbers as strftime writes them.
wxString FormatInterfaceTime(const wxString& format, const std::tm& when);
wxString FormatInterfaceTime(const wxString& format, const wxDateTime& when);

// The format with the names and patterns above written out, ready for strftime.
wxString ExpandInterfaceTimeNames(const wxString& format, const std::tm& when);
