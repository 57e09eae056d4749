// The on/off switch of the settings pages: the label on the left, a pill-shaped
// track with a round knob at the right edge, lengths grown with the interface
// font scale. Used like a check box: GetValue / SetValue (no event), and a
// flip by the user (click or Space) sends wxEVT_CHECKBOX. A high-contrast
// theme gets a plain check box square instead of the switch.
#pragma once

#include <wx/control.h>

class FluentToggle : public wxControl
{
public:
    FluentToggle(wxWindow* parent, wxWindowID id, const wxString& label);

    bool GetValue() const { return m_value; }
    bool IsChecked() const { return m_value; }
    void SetValue(bool value);

    bool AcceptsFocus() const override { return IsEnabled() && IsShown(); }
    bool HasTransparentBackground() override { return false; }
    void SetLabel(const wxString& label) override;

    // The rectangle of the track in client coordinates.
    wxRect GetTrackRect() const;
    bool IsHovered() const { return m_hovered && IsEnabled(); }

protected:
    wxSize DoGetBestClientSize() const override;

private:
    int S(int length) const;
    void Flip();
    void OnPaint(wxPaintEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);

    bool m_value = false;
    bool m_hovered = false;
    bool m_pressed = false;
};
