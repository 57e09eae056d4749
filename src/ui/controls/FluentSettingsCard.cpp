/*
 * Paints a rounded panel and the thin lines between its rows. The registered list says which
 * windows may get a line, while the sizer says which item comes last and goes without. Both are
 * read at paint time, so a row shown or hidden is taken into account at the next repaint. The card
 * keeps plain pointers to its rows, so a registered row must not be destroyed while the card can
 * still paint.
 */
#include "ui/controls/FluentSettingsCard.h"

#include "ui/appearance/ThemeColours.h"

#include <memory>
#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/sizer.h>

FluentSettingsCard::FluentSettingsCard(wxWindow* parent)
{
    // wxAutoBufferedPaintDC needs this style; creating the panel in two steps lets it be set
    // before the native window exists.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    wxPanel::Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
                    "panel");
    const ThemeColours& colours = GetThemeColours();
    SetBackgroundColour(colours.SurfaceBackground);
    SetForegroundColour(colours.Text);
    Bind(wxEVT_SIZE,
         [this](wxSizeEvent& event)
         {
             // The border and corners move with the size, so the whole card is repainted, not just
             // the newly exposed strip.
             Refresh(false);
             event.Skip();
         });
    Bind(wxEVT_PAINT, &FluentSettingsCard::OnPaint, this);
}

std::vector<wxWindow*> FluentSettingsCard::RowsWithSeparator() const
{
    std::vector<wxWindow*> result;
    wxSizer* sizer = GetSizer();
    if (m_rows.empty() || !sizer)
        return result;
    wxWindow* last = nullptr;
    const wxSizerItemList& items = sizer->GetChildren();
    // Searches backwards for the last shown item that is not a spacer. With rows A, B and C in the
    // sizer and C hidden, it stops at B, so only A gets a line. If that item is a nested sizer,
    // GetWindow gives null and every shown row gets a line.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
    {
        const wxSizerItem* item = *it;
        if (!item->IsShown() || item->IsSpacer())
            continue;
        last = item->GetWindow();
        break;
    }
    for (wxWindow* row : m_rows)
        if (row->IsShown() && row != last)
            result.push_back(row);
    return result;
}

void FluentSettingsCard::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const ThemeColours& colours = GetThemeColours();
    const wxColour parentBackground =
        GetParent() ? GetParent()->GetBackgroundColour() : GetBackgroundColour();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(parentBackground));
    const wxSize size = GetClientSize();
    dc.DrawRectangle(wxPoint(0, 0), size);
    if (size.x < 2 || size.y < 2)
        return;

    const wxPen border(colours.Border, 1, wxPENSTYLE_SOLID);
    const wxBrush fill(GetBackgroundColour());
    const int radius = FromDIP(10);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (gc)
    {
        gc->SetPen(border);
        gc->SetBrush(fill);
        gc->DrawRoundedRectangle(0.5, 0.5, size.x - 1, size.y - 1, radius);
        // The context has to finish before dc draws the separators over the card.
        gc.reset();
    }
    else
    {
        dc.SetPen(border);
        dc.SetBrush(fill);
        dc.DrawRoundedRectangle(wxPoint(0, 0), size, radius);
    }

    dc.SetPen(border);
    for (const wxWindow* row : RowsWithSeparator())
    {
        const wxRect rect = row->GetRect();
        // The line lies just outside the row: one at y 10 with height 40 covers 10 to 49, and its
        // line is drawn at 50.
        dc.DrawLine(rect.x, rect.y + rect.height, rect.x + rect.width, rect.y + rect.height);
    }
}
