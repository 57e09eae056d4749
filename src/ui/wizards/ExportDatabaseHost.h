// What the Export database wizard needs of the main window, its parent.
#pragma once

#include <wx/string.h>

class MyDataProvider;

class ExportDatabaseHost
{
public:
    // Saves the note being edited; false when that failed (the user was told).
    virtual bool SaveNote() = 0;
    // The working database, or null.
    virtual MyDataProvider* GetStore() const = 0;
    virtual int ShowMessageBox(const wxString& message, const wxString& caption, long style) = 0;

protected:
    ~ExportDatabaseHost() = default;
};
