// The flat read-only drop-down list: the closed control is painted by the
// program (rounded field, value, chevron, accent line while active), the list
// items in the theme colours. Keyboard use is the list control's own: arrows
// change the choice, Alt+Down or F4 opens the list; in the open list typing
// moves to the first entry that starts with the typed text (else contains
// it), arrows move, Enter picks and Esc closes without changing the choice.
#pragma once

#include <wx/bmpbndl.h>
#include <wx/longlong.h>
#include <wx/odcombo.h>

class FluentComboBox : public wxOwnerDrawnComboBox
{
public:
    FluentComboBox(wxWindow* parent, wxWindowID id, const wxArrayString& choices);

    void ApplyStyle(const wxFont& font, const wxColour& background, const wxColour& foreground);
    // The name screen readers announce for the control.
    void SetAccessibleName(const wxString& name);
    bool IsHovered() const { return m_hovered; }

protected:
    wxSize DoGetBestSize() const override;
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
    void OnDrawBackground(wxDC& dc, const wxRect& rect, int item, int flags) const override;
    wxCoord OnMeasureItem(size_t item) const override;

private:
    void OnPaint(wxPaintEvent& event);
    void HookPopup();
    void OnPopupKey(wxKeyEvent& event);
    void OnPopupChar(wxKeyEvent& event);
    // Highlights the list entry; -1 is ignored.
    void Highlight(int item);

    wxBitmapBundle m_chevron;
    wxBitmapBundle m_chevronDisabled;
    bool m_hovered = false;
    bool m_popupHooked = false;
    wxString m_typed;
    wxLongLong m_lastTyped = 0;
};
