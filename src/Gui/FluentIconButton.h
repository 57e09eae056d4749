// A small flat button that shows only an icon: a rounded highlight under the
// mouse or while pressed, an accent ring while it has the keyboard focus, its
// text as a fluent tooltip and as the name screen readers announce.
#pragma once

#include <wx/bmpbndl.h>
#include <wx/control.h>

class FluentIconButton : public wxControl
{
public:
    FluentIconButton(wxWindow* parent, wxWindowID id, const wxBitmapBundle& bitmap, const wxString& tooltip,
                     const wxSize& size = wxDefaultSize);
    ~FluentIconButton() override;

    void SetBitmap(const wxBitmapBundle& bitmap);
    void SetBitmapDisabled(const wxBitmapBundle& bitmap);
    const wxBitmapBundle& GetBitmap() const { return m_bitmap; }
    // The text shown as tooltip and used as window name, label and accessible name.
    void SetText(const wxString& text);

    void ApplyBackgroundColour(const wxColour& colour);
    void SetBorderVisible(bool visible);
    bool IsBorderVisible() const { return m_borderVisible; }

    bool AcceptsFocus() const override { return IsEnabled() && IsShown(); }
    bool HasTransparentBackground() override { return false; }

    // States as painted: what the mouse and the keyboard focus do to the button.
    bool IsHovered() const;
    bool IsPressed() const { return m_pressed && IsEnabled(); }
    // The fill colour for the current state.
    wxColour GetFillColour() const;

protected:
    wxSize DoGetBestSize() const override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void Click();

    wxBitmapBundle m_bitmap;
    wxBitmapBundle m_disabledBitmap;
    bool m_borderVisible = false;
    bool m_pressed = false;
    bool m_hovered = false;
};
