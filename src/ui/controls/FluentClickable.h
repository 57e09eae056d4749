// The common base of the program's self-drawn clickable controls (icon button,
// switch): keyboard focus, hover and pressed states, and a click from the
// mouse (pressed and released inside) or from the control's keys.
#pragma once

#include <wx/control.h>

class FluentClickable : public wxControl
{
public:
    bool AcceptsFocus() const override { return IsEnabled() && IsShown(); }
    bool HasTransparentBackground() override { return false; }
    bool IsHovered() const { return IsEnabled() && (m_hovered || HasCapture()); }
    bool IsPressed() const { return IsEnabled() && m_pressed; }

protected:
    // Creates the window (borderless, painted by the program) and binds the handlers.
    bool CreateClickable(wxWindow* parent, wxWindowID id, const wxSize& size, const wxString& name);
    virtual void OnClick() = 0;
    // Whether the key clicks the control (it is not passed on then).
    virtual bool IsClickKey(const wxKeyEvent& event) const = 0;

private:
    void OnKeyDown(wxKeyEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);

    bool m_hovered = false;
    bool m_pressed = false;
};
