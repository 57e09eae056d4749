/*
 * Places the program's icon in the notification area and turns its clicks and menu commands into
 * calls on the TrayIconHost. The constructor tries once; if that fails, a timer tries again until
 * the icon is placed or the failures reach their limit. The same class draws the application icon
 * at any size, for the tray and for the windows. A test can override whether a notification area
 * exists, and TrySetIcon obeys that answer.
 */
#include "ui/mainframe/TrayIcon.h"

#include "ui/appearance/FluentIcons.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/appearance/ToolbarIcons.h"
#include "ui/appearance/WindowHelpers.h"

#include <wx/menu.h>

// clang-format off
wxBEGIN_EVENT_TABLE(CTrayIcon, wxTaskBarIcon)
    EVT_TIMER(CTrayIcon::ID_RETRY_TIMER, CTrayIcon::OnTimer)
    EVT_TASKBAR_MOVE(CTrayIcon::OnTaskbarMove)
    EVT_TASKBAR_BALLOON_CLICK(CTrayIcon::OnBalloonClick)
    EVT_TASKBAR_BALLOON_TIMEOUT(CTrayIcon::OnBalloonTimeout)
    EVT_TASKBAR_LEFT_DOWN(CTrayIcon::OnLeftDown)
    EVT_MENU(CTrayIcon::ID_EXIT, CTrayIcon::OnExitClick)
    EVT_MENU(CTrayIcon::ID_OPEN_MAIN_WINDOW, CTrayIcon::OnOpenMainWindowClick)
wxEND_EVENT_TABLE()
    // clang-format on

    namespace
{
    // Empty means that the toolkit is asked; a stored value replaces its answer, false as well as
    // true.
    std::optional<bool>& AvailableOverride()
    {
        static std::optional<bool> available;
        return available;
    }
} // namespace

CTrayIcon::CTrayIcon(TrayIconHost& host, const wxIcon& icon, const wxString& tooltip)
    : m_host(host), m_icon(icon), m_tooltip(tooltip)
{
    if (!TrySetIcon())
    {
        m_timer = std::make_unique<wxTimer>(this, ID_RETRY_TIMER);
        m_timer->Start(kRetryPeriodMs);
    }
}

CTrayIcon::~CTrayIcon()
{
    // Ends a running retry before the rest of the icon is torn down, as the timer sends its events
    // to this object.
    m_timer.reset();
}

bool CTrayIcon::TrySetIcon()
{
    // Without a notification area the icon would never be seen, whatever SetIcon says.
    if (!IsAvailable())
        return false;
    return SetIcon(wxBitmapBundle(m_icon), m_tooltip);
}

bool CTrayIcon::IsAvailable()
{
    if (AvailableOverride())
        return *AvailableOverride();
    return wxTaskBarIcon::IsAvailable();
}

bool CTrayIcon::IsAvailableDecidedForTesting()
{
    return AvailableOverride().has_value();
}

// Passing std::nullopt gives the decision back to the toolkit.
void CTrayIcon::SetAvailableForTesting(std::optional<bool> available)
{
    AvailableOverride() = available;
}

// Returns an invalid icon when there is no bitmap, so callers test IsOk before using it.
wxIcon CTrayIcon::GetAppIcon(int size)
{
    const wxBitmapBundle bundle =
        FluentIcons::Get(FLUENT_EDIT_32_REGULAR, GetThemeColours().Accent, wxSize(size, size));
    wxIcon icon;
    if (bundle.IsOk())
        icon.CopyFromBitmap(bundle.GetBitmap(wxSize(size, size)));
    return icon;
}

wxIconBundle CTrayIcon::GetAppIcons()
{
    wxIconBundle icons;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        if (const wxIcon icon = GetAppIcon(size); icon.IsOk())
            icons.AddIcon(icon);
    return icons;
}

// Called by wxTaskBarIcon for each popup; the base class deletes the menu afterwards, so a new one
// is built each time with the current toolbar style.
wxMenu* CTrayIcon::CreatePopupMenu()
{
    const int setting = m_host.GetToolbarSetting();
    auto* menu = new wxMenu;
    AppendMenuItem(menu, ID_OPEN_MAIN_WINDOW, _("&Open main window"), wxEmptyString,
                   ToolbarIcons::MenuBitmap("open_main", setting), wxBitmapBundle());
    menu->AppendSeparator();
    AppendMenuItem(menu, ID_EXIT, _("E&xit"), wxEmptyString, ToolbarIcons::MenuBitmap("power", setting),
                   wxBitmapBundle());
    return menu;
}

void CTrayIcon::OnTimer(wxTimerEvent&)
{
    if (TrySetIcon())
    {
        // Without a timer IsRetrying turns false, both here and when the retries are given up.
        m_timer.reset();
        return;
    }
    // The constructor's attempt is not counted: with 12 ticks of 1000 ms, the retries end about 12
    // seconds after it.
    if (++m_failedTicks >= kMaxFailedTicks)
        m_timer.reset();
}

void CTrayIcon::OnTaskbarMove(wxTaskBarIconEvent&)
{
    m_host.OnTrayPointerMoved();
}

void CTrayIcon::OnBalloonClick(wxTaskBarIconEvent&)
{
    // The updater's balloons arrive with the updater.
}

void CTrayIcon::OnBalloonTimeout(wxTaskBarIconEvent&) {}

void CTrayIcon::OnLeftDown(wxTaskBarIconEvent&)
{
    m_host.ShowFromTray();
}

void CTrayIcon::OnExitClick(wxCommandEvent&)
{
    m_host.ExitApplication(false);
}

void CTrayIcon::OnOpenMainWindowClick(wxCommandEvent&)
{
    m_host.ShowMainWindow();
}
