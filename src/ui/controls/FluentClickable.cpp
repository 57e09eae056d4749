/*
 * Turns raw mouse, key and focus events into hover and pressed states, repaints and a call to the
 * derived class's OnClick. A mouse click needs a press and a release inside the control; the mouse
 * is captured between them so that a release outside arrives too and ends the press.
 */
#include "ui/controls/FluentClickable.h"

bool FluentClickable::CreateClickable(wxWindow* parent, wxWindowID id, const wxSize& size,
                                      const wxString& name)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxControl::Create(parent, id, wxDefaultPosition, size, wxBORDER_NONE, wxDefaultValidator, name))
        return false;
    Bind(wxEVT_KEY_DOWN, &FluentClickable::OnKeyDown, this);
    Bind(wxEVT_LEFT_DOWN, &FluentClickable::OnLeftDown, this);
    // The second press of a quick pair arrives as a double click; handled as a press, it leads to
    // a second OnClick.
    Bind(wxEVT_LEFT_DCLICK, &FluentClickable::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &FluentClickable::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST,
         [this](wxMouseCaptureLostEvent&)
         {
             // Once capture is lost the release may never arrive, so the press is dropped without
             // a click.
             m_pressed = false;
             Refresh(false);
         });
    auto refresh = [this](wxEvent& event)
    {
        if (event.GetEventType() == wxEVT_ENTER_WINDOW)
            m_hovered = true;
        else if (event.GetEventType() == wxEVT_LEAVE_WINDOW)
            m_hovered = false;
        Refresh(false);
        event.Skip();
    };
    Bind(wxEVT_ENTER_WINDOW, refresh);
    Bind(wxEVT_LEAVE_WINDOW, refresh);
    Bind(wxEVT_SET_FOCUS, refresh);
    Bind(wxEVT_KILL_FOCUS, refresh);
    return true;
}

void FluentClickable::OnKeyDown(wxKeyEvent& event)
{
    if (IsEnabled() && !event.HasAnyModifiers() && IsClickKey(event))
    {
        OnClick();
        return;
    }
    event.Skip();
}

void FluentClickable::OnLeftDown(wxMouseEvent& event)
{
    if (!IsEnabled())
        return;
    SetFocus();
    m_pressed = true;
    if (!HasCapture())
        CaptureMouse();
    Refresh(false);
    event.Skip();
}

void FluentClickable::OnLeftUp(wxMouseEvent& event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    if (HasCapture())
        ReleaseMouse();
    Refresh(false);
    // Capture is already released here, so OnClick can open a dialog or menu.
    if (wasPressed && IsEnabled() && GetClientRect().Contains(event.GetPosition()))
        OnClick();
}
