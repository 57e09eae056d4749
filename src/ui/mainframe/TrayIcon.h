// The program's icon in the notification area: a left click shows or hides
// the main window, its menu opens the window or exits. Placing the icon may
// fail while the desktop starts; it then retries on a timer, never waiting.
#pragma once

#include "ui/mainframe/TrayIconHost.h"

#include <wx/icon.h>
#include <wx/iconbndl.h>
#include <wx/taskbar.h>
#include <wx/timer.h>

#include <memory>
#include <optional>

class CTrayIcon : public wxTaskBarIcon
{
public:
    enum
    {
        ID_RETRY_TIMER = 1,
        ID_OPEN_MAIN_WINDOW = 2,
        ID_EXIT = 3,
    };
    static constexpr int kRetryPeriodMs = 1000;
    static constexpr int kMaxFailedTicks = 12;

    CTrayIcon(TrayIconHost& host, const wxIcon& icon, const wxString& tooltip);
    ~CTrayIcon() override;

    bool TrySetIcon();
    bool IsRetrying() const { return m_timer != nullptr; }
    int GetFailedTicks() const { return m_failedTicks; }

    // The program's icon at a size in pixels.
    static wxIcon GetAppIcon(int size);
    // The icon at each size of the desktop's icon theme, 16 to 256 pixels, for the windows.
    static wxIconBundle GetAppIcons();
    // Whether the desktop shows tray icons; tests may decide it.
    static bool IsAvailable();
    static void SetAvailableForTesting(std::optional<bool> available);
    static bool IsAvailableDecidedForTesting();

protected:
    wxMenu* CreatePopupMenu() override;

private:
    void OnTimer(wxTimerEvent& event);
    void OnTaskbarMove(wxTaskBarIconEvent& event);
    void OnBalloonClick(wxTaskBarIconEvent& event);
    void OnBalloonTimeout(wxTaskBarIconEvent& event);
    void OnLeftDown(wxTaskBarIconEvent& event);
    void OnExitClick(wxCommandEvent& event);
    void OnOpenMainWindowClick(wxCommandEvent& event);

    TrayIconHost& m_host;
    wxIcon m_icon;
    wxString m_tooltip;
    int m_failedTicks = 0;
    std::unique_ptr<wxTimer> m_timer;

    wxDECLARE_EVENT_TABLE();
};
