/*
 * Builds up a flat field in layers: the parent's colour over the client area, a filled rounded
 * rectangle with a thin outline, then a line near the bottom edge. A true result tells the caller
 * that there is a field on which it can draw its own content.
 */
#include "ui/controls/FluentFieldPainting.h"

#include "ui/appearance/ThemeColours.h"

#include <memory>
#include <wx/dc.h>
#include <wx/graphics.h>
#include <wx/window.h>

void ClearWithParentBackground(wxDC& dc, const wxWindow* window)
{
    const wxWindow* parent = window->GetParent();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(parent ? parent->GetBackgroundColour() : window->GetBackgroundColour()));
    dc.DrawRectangle(wxPoint(0, 0), window->GetClientSize());
}

bool PaintFlatField(wxDC& dc, const wxWindow* window, const wxColour& fill, bool active)
{
    ClearWithParentBackground(dc, window);
    const wxSize size = window->GetClientSize();
    if (size.x < 2 || size.y < 2)
        return false;
    const ThemeColours& colours = GetThemeColours();
    const int radius = window->FromDIP(4);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::CreateFromUnknownDC(dc));
    if (gc)
    {
        gc->SetBrush(wxBrush(fill));
        gc->SetPen(wxPen(colours.Border, 1));
        // The half-pixel offset puts the one-pixel outline on whole pixels: 100 pixels wide, it
        // runs from 0.5 to 99.5 and covers columns 0 to 99.
        gc->DrawRoundedRectangle(0.5, 0.5, size.x - 1, size.y - 1, radius);
        // Destroying the context finishes its drawing, so the bottom line drawn through dc comes
        // out on top of the field.
        gc.reset();
    }
    else
    {
        dc.SetBrush(wxBrush(fill));
        dc.SetPen(wxPen(colours.Border, 1));
        dc.DrawRoundedRectangle(wxPoint(0, 0), size, radius);
    }
    dc.SetPen(active ? wxPen(colours.Accent, window->FromDIP(2)) : wxPen(colours.Border, window->FromDIP(1)));
    const int y = size.y - window->FromDIP(1);
    dc.DrawLine(window->FromDIP(4), y, size.x - window->FromDIP(4), y);
    return true;
}
