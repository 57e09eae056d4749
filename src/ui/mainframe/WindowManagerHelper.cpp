#include "ui/mainframe/WindowManagerHelper.h"

#include "app/WindowGeometry.h"
#include "ui/platform/DesktopSession.h"
#include "ui/platform/WindowPlacement.h"

#include <gtk/gtk.h>
#include <vector>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/toplevel.h>

wxBEGIN_EVENT_TABLE(WindowManagerHelper, wxEvtHandler) EVT_SIZE(WindowManagerHelper::OnSize)
    EVT_MOVE(WindowManagerHelper::OnMove) wxEND_EVENT_TABLE()

        namespace
{
    std::vector<ScreenRect> CurrentDisplays()
    {
        std::vector<ScreenRect> displays;
        const unsigned int count = wxDisplay::GetCount();
        for (unsigned int i = 0; i < count; ++i)
        {
            const wxRect area = wxDisplay(i).GetClientArea();
            ScreenRect rect{area.x, area.y, area.width, area.height};
            if (wxDisplay(i).IsPrimary())
                displays.insert(displays.begin(), rect);
            else
                displays.push_back(rect);
        }
        return displays;
    }

    // Switches the configuration to a group and back.
    class ScopedConfigPath
    {
    public:
        ScopedConfigPath(wxConfigBase* config, const wxString& path)
            : m_config(config), m_old(config->GetPath())
        {
            m_config->SetPath(path);
        }
        ~ScopedConfigPath() { m_config->SetPath(m_old); }

    private:
        wxConfigBase* m_config;
        wxString m_old;
    };
} // namespace

WindowManagerHelper::WindowManagerHelper(wxTopLevelWindow* window, const wxString& name)
    : m_window(window), m_name(name)
{
}

void WindowManagerHelper::LoadPosition(wxPoint& position, wxSize& size)
{
    wxConfigBase* config = wxConfigBase::Get();
    if (config)
    {
        ScopedConfigPath path(config, "/Layout/" + m_name);
        m_posX = config->ReadLong("PosX", -1);
        m_posY = config->ReadLong("PosY", -1);
        m_sizeW = config->ReadLong("SizeW", size.x);
        m_sizeH = config->ReadLong("SizeH", size.y);
        m_maximised = config->ReadBool("IsMaximized", false);
    }
    else
    {
        m_posX = m_posY = -1;
        m_sizeW = size.x;
        m_sizeH = size.y;
    }
    const ScreenRect placed = PlaceOnDisplays({m_posX, m_posY, m_sizeW, m_sizeH}, CurrentDisplays());
    m_posX = placed.x;
    m_posY = placed.y;
    m_sizeW = placed.width;
    m_sizeH = placed.height;
    position = wxPoint(m_posX, m_posY);
    size = wxSize(m_sizeW, m_sizeH);
    m_target = wxRect(position, size);
}

void WindowManagerHelper::SavePosition()
{
    wxConfigBase* config = wxConfigBase::Get();
    if (!config)
        return;
    {
        ScopedConfigPath path(config, "/Layout/" + m_name);
        // A Wayland window is placed by the compositor and never learns where:
        // the place an X11 start stored stays.
        if (!DesktopSession::IsWaylandDisplay())
        {
            config->Write("PosX", static_cast<long>(m_posX));
            config->Write("PosY", static_cast<long>(m_posY));
        }
        config->Write("SizeW", static_cast<long>(m_sizeW));
        config->Write("SizeH", static_cast<long>(m_sizeH));
        config->Write("IsMaximized", m_maximised);
    }
    config->Flush();
}

void WindowManagerHelper::Attach()
{
    if (m_attached || !m_window)
        return;
    m_window->PushEventHandler(this);
    m_attached = true;
    // The window manager has placed the window when it maps it, and when it
    // brings it back from the taskbar; while the first rectangle is asked for,
    // each answer of the server counts (wx reports no change of a place its
    // own record already holds).
    if (GtkWidget* widget = m_window->GetHandle())
    {
        const auto observe = G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer helper)
                                        {
                                            static_cast<WindowManagerHelper*>(helper)->Observe(true);
                                            return FALSE;
                                        });
        m_mapHandler = g_signal_connect(widget, "map-event", observe, this);
        m_stateHandler = g_signal_connect_after(widget, "window-state-event", observe, this);
        m_configureHandler =
            g_signal_connect_after(widget, "configure-event",
                                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data)
                                              {
                                                  auto* helper = static_cast<WindowManagerHelper*>(data);
                                                  if (helper->m_placing)
                                                      helper->Observe(false);
                                                  return FALSE;
                                              }),
                                   this);
    }
}

void WindowManagerHelper::HoldPlace()
{
    if (!m_seenNormal && m_window && !m_window->IsIconized())
    {
        m_target = m_window->GetRect();
        // Dialogs shown before it is there centre on where it goes.
        if (!m_maximised && !DesktopSession::IsWaylandDisplay())
            WindowPlacement::BeginPlacing(m_window, m_target);
    }
}

void WindowManagerHelper::Detach()
{
    if (!m_attached)
        return;
    for (unsigned long* handler : {&m_mapHandler, &m_stateHandler, &m_configureHandler})
    {
        if (*handler != 0 && m_window->GetHandle())
            g_signal_handler_disconnect(m_window->GetHandle(), *handler);
        *handler = 0;
    }
    m_window->RemoveEventHandler(this);
    m_attached = false;
    WindowPlacement::ForgetPlacing(m_window);
}

namespace
{
// On the screen, not minimised: mapped by the window manager and not iconic.
bool IsOnScreen(const wxTopLevelWindow* window)
{
    GtkWidget* widget = window->GetHandle();
    GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!gdk || !window->IsShown() || window->IsIconized() || !gdk_window_is_viewable(gdk))
        return false;
    return (gdk_window_get_state(gdk) & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) == 0;
}
} // namespace

void WindowManagerHelper::Observe(bool sized)
{
    if (!IsOnScreen(m_window))
        return;
    m_seen = true;
    const bool maximised = m_window->IsMaximized();
    if (sized)
        m_maximised = maximised;
    if (maximised || m_window->IsFullScreen())
        return;
    const bool placedByCompositor = DesktopSession::IsWaylandDisplay();
    // The rectangle asked for comes in steps (the size, then the place), each
    // asked for once the server's rectangle moved on from where the last one
    // was asked (or again after a few answers without a change); one still
    // not reached after a few rounds is left as the window manager has it.
    if (m_seenNormal && m_placing && !placedByCompositor)
    {
        wxRect now;
        if (!WindowPlacement::GetFrameRect(m_window, now) || now == m_target)
            SetPlacing(false);
        else if (now == m_askedAt && ++m_unchangedAnswers < 3)
            return;
        else if (m_placingRequests < kMostPlacingRequests)
        {
            AskForTarget(now);
            return;
        }
        else
            SetPlacing(false);
    }
    if (!m_seenNormal)
    {
        m_seenNormal = true;
        if (m_target.width > 0 && m_target.height > 0)
        {
            if (placedByCompositor)
            {
                if (m_window->GetSize() != m_target.GetSize())
                {
                    wxWindow* window = m_window;
                    const wxSize size = m_target.GetSize();
                    m_window->CallAfter([window, size] { window->SetSize(size); });
                    return;
                }
            }
            else if (WindowPlacement::HasWindowManager())
            {
                // What the server has, not wx's record: that may still hold
                // the request, or a size from the minimised start.
                wxRect now;
                if (!WindowPlacement::GetFrameRect(m_window, now) || now != m_target)
                {
                    SetPlacing(true);
                    AskForTarget(now);
                    return;
                }
            }
        }
    }
    // Where it stays (a no-op but for the first time).
    WindowPlacement::EndPlacing(m_window);
    const wxRect rect = m_window->GetRect();
    if (!placedByCompositor)
    {
        m_posX = rect.x;
        m_posY = rect.y;
    }
    if (sized)
    {
        m_sizeW = rect.width;
        m_sizeH = rect.height;
    }
}

void WindowManagerHelper::SetPlacing(bool placing)
{
    m_placing = placing;
    if (placing)
        WindowPlacement::BeginPlacing(m_window, m_target);
    else
        WindowPlacement::EndPlacing(m_window);
}

void WindowManagerHelper::AskForTarget(const wxRect& now)
{
    m_askedAt = now;
    m_unchangedAnswers = 0;
    ++m_placingRequests;
    WindowPlacement::RequestRect(m_window, m_target);
}

void WindowManagerHelper::OnSize(wxSizeEvent& event)
{
    Observe(true);
    event.Skip();
}

void WindowManagerHelper::OnMove(wxMoveEvent& event)
{
    Observe(false);
    event.Skip();
}
