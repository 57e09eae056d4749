// Remembers a top-level window's last normal position and size and whether it
// was maximised, under "/Layout/" + a name in the configuration, and gives
// them back placed on a display that exists.
#pragma once

#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxTopLevelWindow;

class WindowManagerHelper : public wxEvtHandler
{
public:
    // The window may still be waiting for its Create.
    WindowManagerHelper(wxTopLevelWindow* window, const wxString& name);

    // Reads the stored geometry (the caller's values are the defaults for the
    // size), places it on the displays and hands it back.
    void LoadPosition(wxPoint& position, wxSize& size);
    // Writes the five keys and flushes the configuration.
    void SavePosition();
    bool IsMaximised() const { return m_maximised; }

    // Pushes this helper onto the window's handlers, so it sees the window's
    // size and move events first; Detach removes it again before the window
    // goes (the owner then deletes it).
    void Attach();
    void Detach();

    void OnSize(wxSizeEvent& event);
    void OnMove(wxMoveEvent& event);

private:
    wxTopLevelWindow* m_window;
    wxString m_name;
    int m_posX = 0;
    int m_posY = 0;
    int m_sizeW = 100;
    int m_sizeH = 100;
    bool m_maximised = false;
    bool m_attached = false;

    wxDECLARE_EVENT_TABLE();
};
