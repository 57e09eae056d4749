// The one file dialog through which the user names a database file to switch
// to (the Database page, the password dialog and the main window use it).
#pragma once

#include <functional>
#include <wx/string.h>

class wxWindow;

// The chosen path, always ending in ".db" (any case); empty when cancelled.
// The file need not exist; it is neither opened nor created.
wxString ChooseDatabaseFile(wxWindow* parent);

// Answers instead of the file dialog while set (tests); the hook's path still
// gets the ".db" rule.
void SetDatabaseFileChooserHook(std::function<wxString(wxWindow* parent)> hook);
