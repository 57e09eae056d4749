// The application-wide event filter: themes menus as they open and every new
// or newly shown top-level window, follows a change of the system's light or
// dark appearance, and zooms the interface with Ctrl + mouse wheel over the
// main window.
#pragma once

#include "appearance/InterfaceScale.h"

#include <wx/event.h>
#include <wx/eventfilter.h>

class AppEventFilter : public wxEventFilter
{
public:
    // 1 when the event is consumed, -1 when normal processing continues.
    int FilterEvent(wxEvent& event) override;
    void ResetWheel() { m_wheel.Reset(); }

private:
    int FilterMouseWheel(wxMouseEvent& event);

    WheelStepAccumulator m_wheel;
};
