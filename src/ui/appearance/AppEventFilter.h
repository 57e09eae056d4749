// The application-wide event filter: themes menus as they open and every new
// or newly shown top-level window, follows a change of the system's light or
// dark appearance, and zooms the interface with Ctrl + mouse wheel over the
// main window.
#pragma once

#include "appearance/InterfaceScale.h"
#include "ui/appearance/AppEventFilterHost.h"

#include <functional>
#include <wx/event.h>
#include <wx/eventfilter.h>

class wxWindow;

class AppEventFilter : public wxEventFilter
{
public:
    // host gives the main window, or null while there is none.
    explicit AppEventFilter(std::function<AppEventFilterHost*()> host) : m_host(std::move(host)) {}

    // 1 when the event is consumed, -1 when normal processing continues.
    int FilterEvent(wxEvent& event) override;
    void ResetWheel() { m_wheel.Reset(); }

private:
    int FilterMouseWheel(wxMouseEvent& event);

    AppEventFilterHost* Host() const { return m_host ? m_host() : nullptr; }

    std::function<AppEventFilterHost*()> m_host;
    WheelStepAccumulator m_wheel;
};
