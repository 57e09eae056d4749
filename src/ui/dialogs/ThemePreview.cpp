/*
 * Paints a small sample of the interface from the colours of a theme that it only points to.
 * Nothing is cached: OnPaint reads the colours anew each time, so the owner changes the theme and
 * then calls Refresh.
 */
#include "ui/dialogs/ThemePreview.h"

#include "ui/appearance/UserThemes.h"

#include <wx/dcbuffer.h>
#include <wx/intl.h>

ThemePreview::ThemePreview(wxWindow* parent, const UserTheme* theme) : m_theme(theme)
{
    // wxAutoBufferedPaintDC needs this style. The base is built with its default constructor so
    // that the style can be set before Create makes the window.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    wxPanel::Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    SetMinSize(FromDIP(wxSize(265, 270)));
    Bind(wxEVT_PAINT, &ThemePreview::OnPaint, this);
}

void ThemePreview::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const ThemeColours& c = m_theme->colours;
    // a is the margin and b the row step; row n of the panel starts at 2a + n * b. At scale 1 the
    // rows lie at 56, 88, 120, 152 and 184, inside a panel from 44 to 216.
    const int a = FromDIP(12);
    const int b = FromDIP(32);
    const int w = GetClientSize().x;
    auto text = [&dc](const wxString& label, int x, int y, const wxColour& colour)
    {
        dc.SetTextForeground(colour);
        dc.DrawText(label, x, y);
    };

    dc.SetBackground(wxBrush(c.WindowBackground));
    dc.Clear();
    dc.SetFont(GetFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    text(_("Preview"), a, a, c.Text);

    dc.SetPen(wxPen(c.Border, 1, wxPENSTYLE_SOLID));
    dc.SetBrush(wxBrush(c.SurfaceBackground));
    dc.DrawRoundedRectangle(a, a + b, w - 2 * a, a + 5 * b, FromDIP(5));
    text(_("Notes"), 2 * a, 2 * a + b, c.Text);

    dc.SetPen(*wxTRANSPARENT_PEN);
    const int rowHeight = b - FromDIP(4);
    dc.SetBrush(wxBrush(c.ControlBackground));
    dc.DrawRectangle(2 * a, 2 * a + 2 * b, w - 4 * a, rowHeight);
    text(_("Search..."), 3 * a, 2 * a + 2 * b + FromDIP(4), c.SecondaryText);

    dc.SetBrush(wxBrush(c.Selection));
    dc.DrawRectangle(2 * a, 2 * a + 3 * b, w - 4 * a, rowHeight);
    // Drawn after the selection, whose left edge it covers.
    dc.SetBrush(wxBrush(c.Accent));
    dc.DrawRectangle(2 * a, 2 * a + 3 * b, FromDIP(3), rowHeight);
    text(_("Selected note"), 3 * a, 2 * a + 3 * b + FromDIP(4), c.Text);

    text(_("Folder"), 2 * a, 2 * a + 4 * b + FromDIP(4), c.SecondaryText);
    text("*", w - 3 * a - 1, 2 * a + 4 * b + FromDIP(4), c.Accent);

    dc.SetBrush(wxBrush(c.Accent));
    dc.DrawRoundedRectangle(2 * a, 2 * a + 5 * b, FromDIP(44), FromDIP(22), FromDIP(11));
    dc.SetBrush(wxBrush(GetContrastingTextColour(c)));
    // The knob's centre lies at (33, 11) in the 44 x 22 switch and its radius is 7, which leaves a
    // gap of 4 above, below and to the right.
    dc.DrawEllipse(2 * a - FromDIP(7) + FromDIP(33), 2 * a + 5 * b - FromDIP(7) + FromDIP(11), FromDIP(14),
                   FromDIP(14));
    text(_("Enabled"), 2 * a + FromDIP(52), 2 * a + 5 * b + FromDIP(2), c.SecondaryText);
}
