/*
 * Paints the parts of a toolbar from colours cached by UpdateColoursFromSystem, so a theme change
 * shows only once that has run again. Both button methods lay down the highlight first and the
 * bitmap over it; the drop-down variant then adds its arrow.
 */
#include "ui/controls/NoteToolbarArt.h"

#include "ui/appearance/ThemeColours.h"
#include "ui/appearance/ToolbarIcons.h"

#include <wx/aui/framemanager.h>
#include <wx/dc.h>

NoteToolbarArt::NoteToolbarArt()
{
    // Called here because a virtual call during the base constructor would reach the base version
    // and leave these colours unset.
    UpdateColoursFromSystem();
}

wxAuiToolBarArt* NoteToolbarArt::Clone()
{
    // The copy reads the theme afresh instead of copying the cached colours; the caller owns it.
    return new NoteToolbarArt;
}

void NoteToolbarArt::UpdateColoursFromSystem()
{
    const ThemeColours& colours = GetThemeColours();
    m_background = colours.WindowBackground;
    m_text = colours.Text;
    m_border = colours.Border;
    m_hover = MixColours(colours.WindowBackground, colours.Text, 10);
    m_pressed = MixColours(colours.WindowBackground, colours.Text, 18);
    // These two fields belong to the base class, so parts it still draws itself follow the theme
    // too.
    m_baseColour = m_background;
    m_highlightColour = colours.Accent;
}

void NoteToolbarArt::DrawBackground(wxDC& dc, wxWindow* window, const wxRect& rect)
{
    DrawPlainBackground(dc, window, rect);
}

void NoteToolbarArt::DrawPlainBackground(wxDC& dc, wxWindow*, const wxRect& rect)
{
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(m_background));
    // Reaches one pixel past the rectangle on each side, so no unpainted edge remains.
    dc.DrawRectangle(rect.x - 1, rect.y - 1, rect.width + 2, rect.height + 2);
}

void NoteToolbarArt::DrawHighlight(wxDC& dc, const wxAuiToolBarItem& item, const wxRect& rect) const
{
    const int state = item.GetState();
    if (state & wxAUI_BUTTON_STATE_DISABLED)
        return;
    wxColour fill;
    // Pressed wins over hover and checked. A checked tool shares the hover fill and is told apart
    // by the accent outline below.
    if (state & wxAUI_BUTTON_STATE_PRESSED)
        fill = m_pressed;
    else if (state & (wxAUI_BUTTON_STATE_HOVER | wxAUI_BUTTON_STATE_CHECKED))
        fill = m_hover;
    // No state matched, so the plain background stays.
    if (!fill.IsOk())
        return;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(fill));
    dc.DrawRoundedRectangle(rect, 4);
    if (state & wxAUI_BUTTON_STATE_CHECKED)
    {
        dc.SetPen(wxPen(m_highlightColour));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRoundedRectangle(rect, 4);
    }
}

void NoteToolbarArt::DrawBitmap(wxDC& dc, wxWindow* window, const wxAuiToolBarItem& item,
                                const wxRect& rect) const
{
    const bool disabled = (item.GetState() & wxAUI_BUTTON_STATE_DISABLED) != 0;
    wxBitmap bitmap = disabled ? item.GetDisabledBitmapFor(window) : item.GetBitmapFor(window);
    // Without a disabled bitmap of its own, the tool gets a greyed copy of the normal one.
    if (disabled && !bitmap.IsOk() && item.GetBitmapFor(window).IsOk())
        bitmap = item.GetBitmapFor(window).ConvertToDisabled();
    if (!bitmap.IsOk())
        return;
    // The logical size matches the units of the rectangle, so centring also holds at high scale: a
    // width of 16 in 32 starts 8 in.
    const wxSize size = bitmap.GetLogicalSize();
    dc.DrawBitmap(bitmap, rect.x + (rect.width - size.x) / 2, rect.y + (rect.height - size.y) / 2, true);
}

void NoteToolbarArt::DrawButton(wxDC& dc, wxWindow* window, const wxAuiToolBarItem& item, const wxRect& rect)
{
    DrawHighlight(dc, item, rect);
    DrawBitmap(dc, window, item, rect);
}

void NoteToolbarArt::DrawDropDownButton(wxDC& dc, wxWindow* window, const wxAuiToolBarItem& item,
                                        const wxRect& rect)
{
    // Covers the arrow part as well, so both halves light up as one button; the bitmap is then
    // centred in what is left of the arrow.
    DrawHighlight(dc, item, rect);
    const int arrowWidth = window->FromDIP(m_dropdownSize);
    const wxRect button(rect.x, rect.y, rect.width - arrowWidth, rect.height);
    DrawBitmap(dc, window, item, button);
    const bool disabled = (item.GetState() & wxAUI_BUTTON_STATE_DISABLED) != 0;
    const wxColour arrow = disabled ? ToolbarIcons::GetDisabledIconColour() : m_text;
    const int half = window->FromDIP(3);
    const wxPoint centre(rect.GetRight() - arrowWidth / 2, rect.y + rect.height / 2);
    // Integer division shapes the triangle: with half = 3 the top corners lie 1 above the centre
    // and the tip 2 below it.
    const wxPoint points[3] = {wxPoint(centre.x - half, centre.y - half / 2),
                               wxPoint(centre.x + half, centre.y - half / 2),
                               wxPoint(centre.x, centre.y + half / 2 + 1)};
    dc.SetPen(wxPen(arrow));
    dc.SetBrush(wxBrush(arrow));
    dc.DrawPolygon(3, points);
}

void NoteToolbarArt::DrawSeparator(wxDC& dc, wxWindow*, const wxRect& rect)
{
    const int x = rect.x + rect.width / 2;
    dc.SetPen(wxPen(m_border));
    // Leaves a fifth free at both ends: a height of 30 from y = 0 gives a line from 6 to 23.
    dc.DrawLine(x, rect.y + rect.height / 5, x, rect.GetBottom() - rect.height / 5);
}
