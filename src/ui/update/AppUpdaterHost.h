// What the updater needs of the main window.
#pragma once

#include <wx/string.h>

class wxTopLevelWindow;

class AppUpdaterHost
{
public:
    // The window that the update dialog and the offer belong to.
    virtual wxTopLevelWindow* GetUpdaterWindow() = 0;
    virtual bool IsIdle() const = 0;
    virtual int ShowMessageBox(const wxString& message, const wxString& caption, long style) = 0;

protected:
    ~AppUpdaterHost() = default;
};
