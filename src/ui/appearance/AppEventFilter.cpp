/*
 * Looks at events before their usual handlers and passes them on, except for Ctrl + wheel turns
 * over the main window, which it consumes. Menu and window events lead to the theme and font
 * functions. Wheel events go to FilterMouseWheel, where m_wheel carries part turns from one event
 * to the next. The main window is asked for anew through Host() when needed, as there may be none.
 */
#include "ui/appearance/AppEventFilter.h"

#include "app/ConfigFile.h"
#include "ui/appearance/InterfaceFont.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/appearance/ThemedMenus.h"
#include "ui/platform/GtkTheme.h"

#include <wx/config.h>
#include <wx/menu.h>
#include <wx/toplevel.h>

namespace
{
wxTopLevelWindow* AsTopLevel(wxObject* object)
{
    return dynamic_cast<wxTopLevelWindow*>(object);
}
} // namespace

int AppEventFilter::FilterEvent(wxEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_MENU_OPEN)
    {
        if (wxMenu* menu = static_cast<wxMenuEvent&>(event).GetMenu())
            ApplyMenuTheme(menu);
        return Event_Skip;
    }
    if (type == wxEVT_MOUSEWHEEL)
        return FilterMouseWheel(static_cast<wxMouseEvent&>(event));
    if (type == wxEVT_CREATE)
    {
        if (wxTopLevelWindow* window = AsTopLevel(event.GetEventObject()))
        {
            window->SetDoubleBuffered(true);
            ApplyWindowTheme(window);
            // Get(false) creates no configuration object, so a window made before there is one
            // keeps its own font.
            if (wxConfigBase::Get(false))
                ApplyInterfaceFont(window);
        }
        return Event_Skip;
    }
    if (type == wxEVT_SYS_COLOUR_CHANGED)
    {
        if (GtkTheme::IsSystemThemeDark() != GetThemeColours().dark)
        {
            // The colours come first: ApplyWindowTheme reads the stored set.
            UpdateThemeColours();
            for (wxWindow* window : wxTopLevelWindows)
                ApplyWindowTheme(window);
            if (AppEventFilterHost* host = Host(); host && host->GetZoomWindow())
                host->ApplyThemeIcons();
        }
        return Event_Skip;
    }
    if (type == wxEVT_SHOW)
    {
        if (static_cast<wxShowEvent&>(event).IsShown())
            if (wxTopLevelWindow* window = AsTopLevel(event.GetEventObject()))
                ApplyWindowTheme(window);
        return Event_Skip;
    }
    return Event_Skip;
}

int AppEventFilter::FilterMouseWheel(wxMouseEvent& event)
{
    auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
    // Meta is masked out, so holding it as well still zooms; Shift or Alt does not.
    const int modifiers = event.GetModifiers() & ~wxMOD_META;
    AppEventFilterHost* host = Host();
    wxWindow* frame = host ? host->GetZoomWindow() : nullptr;
    if (!(modifiers == wxMOD_CONTROL && event.GetWheelAxis() == wxMOUSE_WHEEL_VERTICAL &&
          event.GetWheelDelta() > 0 && frame && frame->IsEnabled() && window &&
          wxGetTopLevelParent(window) == frame))
    {
        // Drops a part turn, so that it cannot add to a later zoom.
        m_wheel.Reset();
        return Event_Skip;
    }
    const int steps = m_wheel.Feed(event.GetWheelRotation(), event.GetWheelDelta(),
                                   static_cast<uint32_t>(event.GetTimestamp()));
    // A part turn is consumed too, or the control under the pointer would scroll.
    if (steps == 0)
        return Event_Processed;
    const double current = GetInterfaceFontScale();
    const double scale = StepInterfaceFontScale(current, steps);
    if (scale == current)
        return Event_Processed;
    wxConfigBase* config = wxConfigBase::Get();
    // ApplyFonts takes no scale, so the new one must be stored before the call.
    config->Write("/Options/InterfaceFontScale", scale);
    host->ApplyFonts();
    FlushConfig(config);
    return Event_Processed;
}
