// A small flat button that shows only an icon: a rounded highlight under the
// mouse or while pressed, an accent ring while it has the keyboard focus, its
// text as a fluent tooltip and as the name screen readers announce.
#pragma once

#include <wx/bmpbndl.h>
#include "ui/controls/FluentClickable.h"

class FluentIconButton : public FluentClickable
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

    // The fill colour for the current state.
    wxColour GetFillColour() const;

protected:
    wxSize DoGetBestSize() const override;
    // Sends wxEVT_BUTTON.
    void OnClick() override;
    // Enter, keypad Enter and Space.
    bool IsClickKey(const wxKeyEvent& event) const override;

private:
    void OnPaint(wxPaintEvent& event);

    wxBitmapBundle m_bitmap;
    wxBitmapBundle m_disabledBitmap;
    bool m_borderVisible = false;
};
