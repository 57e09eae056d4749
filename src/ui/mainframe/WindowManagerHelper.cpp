#include "ui/mainframe/WindowManagerHelper.h"

#include "app/WindowGeometry.h"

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
}

void WindowManagerHelper::SavePosition()
{
    wxConfigBase* config = wxConfigBase::Get();
    if (!config)
        return;
    {
        ScopedConfigPath path(config, "/Layout/" + m_name);
        config->Write("PosX", static_cast<long>(m_posX));
        config->Write("PosY", static_cast<long>(m_posY));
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
}

void WindowManagerHelper::Detach()
{
    if (!m_attached)
        return;
    m_window->RemoveEventHandler(this);
    m_attached = false;
}

void WindowManagerHelper::OnSize(wxSizeEvent& event)
{
    m_maximised = m_window->IsMaximized();
    if (!m_maximised && !m_window->IsIconized())
    {
        const wxPoint position = m_window->GetPosition();
        const wxSize size = m_window->GetSize();
        m_posX = position.x;
        m_posY = position.y;
        m_sizeW = size.x;
        m_sizeH = size.y;
    }
    event.Skip();
}

void WindowManagerHelper::OnMove(wxMoveEvent& event)
{
    if (!m_window->IsMaximized() && !m_window->IsIconized())
    {
        const wxPoint position = m_window->GetPosition();
        m_posX = position.x;
        m_posY = position.y;
    }
    event.Skip();
}
