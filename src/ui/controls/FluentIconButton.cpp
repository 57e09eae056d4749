/*
 * Paints an icon button by hand and turns a click into wxEVT_BUTTON, which starts at the button
 * itself and can propagate to its parents. The base class supplies the pressed and hovered state,
 * and OnPaint turns that state into a fill through GetFillColour. The setters that change the look
 * store the new value and request a repaint; the drawing itself happens in the paint handler.
 */
#include "ui/controls/FluentIconButton.h"

#include "ui/appearance/ThemeColours.h"
#include "ui/controls/FluentFieldPainting.h"
#include "ui/controls/FluentToolTip.h"
#include "ui/platform/GtkAccessibility.h"

#include <memory>
#include <wx/dcbuffer.h>
#include <wx/graphics.h>

FluentIconButton::FluentIconButton(wxWindow* parent, wxWindowID id, const wxBitmapBundle& bitmap,
                                   const wxString& tooltip, const wxSize& size)
{
    // The base is default-constructed and the window is made here, so the calls that work on an
    // existing window come after this one.
    CreateClickable(parent, id, size, "button");
    m_bitmap = bitmap;
    SetText(tooltip);
    SetBackgroundColour(GetThemeColours().ControlBackground);
    GtkAccessibility::SetAccessibleRole(this, GtkAccessibility::Role::PushButton);
    Bind(wxEVT_PAINT, &FluentIconButton::OnPaint, this);
    Refresh();
}

FluentIconButton::~FluentIconButton()
{
    SetFluentToolTip(this, wxString());
}

void FluentIconButton::SetBitmap(const wxBitmapBundle& bitmap)
{
    m_bitmap = bitmap;
    InvalidateBestSize();
    Refresh(false);
}

void FluentIconButton::SetBitmapDisabled(const wxBitmapBundle& bitmap)
{
    m_disabledBitmap = bitmap;
    Refresh(false);
}

void FluentIconButton::SetText(const wxString& text)
{
    SetName(text);
    SetLabel(text);
    SetFluentToolTip(this, text);
    GtkAccessibility::SetAccessibleName(this, text);
}

void FluentIconButton::ApplyBackgroundColour(const wxColour& colour)
{
    SetBackgroundColour(colour);
    Refresh(false);
}

void FluentIconButton::SetBorderVisible(bool visible)
{
    m_borderVisible = visible;
    Refresh(false);
}

wxSize FluentIconButton::DoGetBestSize() const
{
    return FromDIP(wxSize(36, 32));
}

// Pressed is tested before hovered because a button held down is usually under the mouse as well.
// ChangeLightness treats 100 as unchanged: a dark theme brightens the background (125, then 145),
// a light theme darkens it (95, then 88).
wxColour FluentIconButton::GetFillColour() const
{
    const bool dark = GetThemeColours().dark;
    const wxColour background = GetBackgroundColour();
    if (IsPressed())
        return background.ChangeLightness(dark ? 145 : 88);
    if (IsHovered())
        return background.ChangeLightness(dark ? 125 : 95);
    return background;
}

void FluentIconButton::OnClick()
{
    wxCommandEvent click(wxEVT_BUTTON, GetId());
    click.SetEventObject(this);
    ProcessWindowEvent(click);
}

bool FluentIconButton::IsClickKey(const wxKeyEvent& event) const
{
    const int key = event.GetKeyCode();
    return key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_SPACE;
}

void FluentIconButton::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const ThemeColours& colours = GetThemeColours();
    const bool enabled = IsEnabled();
    const bool focused = enabled && HasFocus();
    const wxSize size = GetClientSize();
    const wxColour parentBackground =
        GetParent() ? GetParent()->GetBackgroundColour() : GetBackgroundColour();
    // The rounded shape leaves the corners uncovered, so the parent's colour goes down first.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(parentBackground));
    dc.DrawRectangle(wxPoint(0, 0), size);

    wxBitmap bitmap;
    if (enabled)
        bitmap = m_bitmap.GetBitmapFor(this);
    else if (m_disabledBitmap.IsOk())
        bitmap = m_disabledBitmap.GetBitmapFor(this);
    else if (m_bitmap.IsOk())
    {
        const wxBitmap normal = m_bitmap.GetBitmapFor(this);
        if (normal.IsOk())
        {
            // Without a disabled bitmap, the normal one is faded toward the brightness of the
            // background: a luminance of 0.5 becomes 127.
            const double luminance = RelativeLuminance(GetBackgroundColour());
            bitmap = wxBitmap(
                normal.ConvertToImage().ConvertToDisabled(static_cast<unsigned char>(luminance * 255)));
            // The trip through wxImage loses the scale factor. Without it, a 32-pixel bitmap made
            // for a 2x display would count as 32 logical pixels instead of 16 and be drawn too
            // large.
            bitmap.SetScaleFactor(normal.GetScaleFactor());
        }
    }

    const int r = FromDIP(4);
    const wxPen outline = m_borderVisible ? wxPen(colours.Border, 1) : *wxTRANSPARENT_PEN;
    const wxSize logical = bitmap.IsOk() ? bitmap.GetLogicalSize() : wxSize();
    // Centred by logical size: a 16-pixel icon in a 36-pixel wide button starts at 10.
    const int bx = (size.x - logical.x) / 2;
    const int by = (size.y - logical.y) / 2;
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (gc)
    {
        gc->SetPen(outline);
        gc->SetBrush(wxBrush(GetFillColour()));
        gc->DrawRoundedRectangle(0.5, 0.5, size.x - 1, size.y - 1, r);
        if (focused)
        {
            const int i = FromDIP(2);
            gc->SetBrush(*wxTRANSPARENT_BRUSH);
            gc->SetPen(wxPen(colours.Accent, FromDIP(1)));
            // The focus ring lies inside the outline: with i at 2 and a width of 36 it runs from
            // 2.5 to 33.5.
            gc->DrawRoundedRectangle(i + 0.5, i + 0.5, size.x - 2 * i - 1, size.y - 2 * i - 1, r);
        }
        if (bitmap.IsOk())
            gc->DrawBitmap(bitmap, bx, by, logical.x, logical.y);
        // gc was declared after dc, so it is destroyed first on return and its drawing is finished
        // before dc brings the buffer to the window.
        return;
    }
    dc.SetPen(outline);
    dc.SetBrush(wxBrush(GetFillColour()));
    dc.DrawRoundedRectangle(wxPoint(0, 0), size, r);
    if (focused)
    {
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(colours.Accent, FromDIP(1)));
        dc.DrawRoundedRectangle(wxRect(size).Deflate(FromDIP(2)), r);
    }
    if (bitmap.IsOk())
        dc.DrawBitmap(bitmap, bx, by, true);
}
