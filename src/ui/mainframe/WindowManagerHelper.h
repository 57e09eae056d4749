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
    // Whether the user has seen the window on the screen (in any state but
    // minimised); only then is its layout worth keeping.
    bool WasSeen() const { return m_seen; }

    // Pushes this helper onto the window's handlers, so it sees the window's
    // size and move events first; Detach removes it again before the window
    // goes (the owner then deletes it).
    void Attach();
    void Detach();

    // The window's rectangle now (before it shows, as the program made it)
    // is where it goes the first time it shows in the normal state.
    void HoldPlace();

    void OnSize(wxSizeEvent& event);
    void OnMove(wxMoveEvent& event);

private:
    // Follows the window while it is on the screen; the first time it shows
    // in the normal state it gets the rectangle it asked for (the loaded one,
    // or the one held), which a window manager may have ignored when it
    // placed the window.
    void Observe(bool sized);
    // Marks the placing on and off; its dialogs follow it.
    void SetPlacing(bool placing);
    // Asks for the held rectangle from the one the server has now.
    void AskForTarget(const wxRect& now);

    wxTopLevelWindow* m_window;
    wxString m_name;
    int m_posX = 0;
    int m_posY = 0;
    int m_sizeW = 100;
    int m_sizeH = 100;
    bool m_maximised = false;
    bool m_attached = false;
    wxRect m_target;
    bool m_seen = false;
    bool m_seenNormal = false;
    bool m_placing = false;
    // The server's rectangle when the last step was asked for.
    wxRect m_askedAt;
    int m_unchangedAnswers = 0;
    int m_placingRequests = 0;
    static constexpr int kMostPlacingRequests = 8;
    unsigned long m_mapHandler = 0;
    unsigned long m_stateHandler = 0;
    unsigned long m_configureHandler = 0;

    wxDECLARE_EVENT_TABLE();
};
