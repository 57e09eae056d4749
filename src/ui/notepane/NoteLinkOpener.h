// What the note pane and the preview hand to the desktop: web addresses to
// the browser, local files and folders to their applications after the user
// confirmed the path. One replaceable object, so that tests launch nothing.
#pragma once

#include <wx/string.h>

class wxWindow;

class NoteLinkOpener
{
public:
    virtual ~NoteLinkOpener() = default;
    virtual bool OpenWebAddress(const wxString& url);
    // Asks whether to open the path shown.
    virtual bool ConfirmOpenPath(wxWindow* parent, const wxString& path);
    virtual bool LaunchPath(const wxString& path);
    virtual void ShowOpenFailure(wxWindow* parent, const wxString& path);

    static NoteLinkOpener& Get();
    // Installs an opener (null restores the desktop's); returns the previous one.
    static NoteLinkOpener* Set(NoteLinkOpener* opener);
};

// Opens a local file or folder link: never a program or a desktop entry, and
// only after the user confirmed the path. False when nothing was opened.
bool OpenLocalPathLink(wxWindow* parent, const wxString& path);
