/*
 * Draws the page rows of the settings tree itself, while the toolkit's tree keeps the items, the
 * selection and the label positions. ApplyStyle brings colours, images, indent and row height up
 * to date; the constructor and the handlers for colour and DPI changes call it, and so must code
 * that changes the font or scale. An item's image number links the two sides: the image list
 * reserves the room and PaintItem draws the icon with that number. GetFittingWidth repeats
 * PaintItem's text margins, so the two have to change together.
 */
#include "ui/settings/OptionsTree.h"

#include "appearance/FluentIconResources.h"
#include "appearance/InterfaceScale.h"
#include "ui/appearance/FluentIcons.h"
#include "ui/appearance/InterfaceFont.h"
#include "ui/appearance/ThemeColours.h"

#include <algorithm>
#include <wx/dcclient.h>
#include <wx/control.h>
#include <wx/dc.h>

namespace
{
// Indexed by an item's image number, so the order here must match the numbers given to the page
// items.
const FluentIconId kPageIcons[] = {FLUENT_HOME_16_REGULAR,           FLUENT_KEYBOARD_16_REGULAR,
                                   FLUENT_SETTINGS_16_REGULAR,       FLUENT_DATABASE_16_REGULAR,
                                   FLUENT_SAVE_16_REGULAR,           FLUENT_ARROW_SYNC_16_REGULAR,
                                   FLUENT_FILTER_DISMISS_16_REGULAR, FLUENT_INFO_16_REGULAR};
} // namespace

OptionsTree::OptionsTree(wxWindow* parent, wxWindowID id)
{
    Create(parent, id, wxDefaultPosition, wxDefaultSize,
           wxTR_HAS_BUTTONS | wxTR_NO_LINES | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_FULL_ROW_HIGHLIGHT |
               wxBORDER_NONE,
           wxDefaultValidator, "treeCtrl");
    InitAppearance();
    wxFont font = GetInterfaceFont();
    font.SetFractionalPointSize(font.GetFractionalPointSize() * 1.3);
    SetFont(font);
    ApplyStyle();
    // Theme colours are copied into the control and the image list, so a system colour change has
    // to apply them again.
    Bind(wxEVT_SYS_COLOUR_CHANGED,
         [this](wxSysColourChangedEvent& event)
         {
             ApplyStyle();
             event.Skip();
         });
    Bind(wxEVT_DPI_CHANGED,
         [this](wxDPIChangedEvent& event)
         {
             ApplyStyle();
             event.Skip();
         });
}

int OptionsTree::IconSide() const
{
    return ScaleLength(20, GetInterfaceFontScale());
}

// The font and the interface scale must be set beforehand, since the images, the indent and the
// row height are computed from them. PaintItem later reads back the two colours set here for
// unselected rows.
void OptionsTree::ApplyStyle()
{
    const ThemeColours& colours = GetThemeColours();
    SetBackgroundColour(colours.SurfaceBackground);
    SetForegroundColour(colours.Text);
    RebuildImageList();
    SetIndent(IconSide());
    UpdateRowHeight();
    Refresh(false);
}

void OptionsTree::RebuildImageList()
{
    // Before the native window exists there is nothing to give the images to.
    if (!GetHandle())
        return;
    // The images give the toolkit the room left of each label; the rows
    // draw the icons themselves.
    const int side = IconSide();
    const wxColour colour = GetThemeColours().Text;
    wxVector<wxBitmapBundle> images;
    for (FluentIconId icon : kPageIcons)
        images.push_back(
            wxBitmapBundle(FluentIcons::Get(icon, colour, wxSize(side, side)).GetBitmap(wxSize(side, side))));
    SetImages(images);
}

// The larger of two heights wins: the text plus 14, or 42 times the interface scale. At 96 DPI and
// scale 1, text 20 pixels high gives 42, while text 30 pixels high gives 44.
int OptionsTree::ComputeRowHeight() const
{
    return std::max(FromDIP(14) + GetCharHeight(), FromDIP(ScaleLength(42, GetInterfaceFontScale())));
}

int OptionsTree::GetFittingWidth()
{
    // The rectangles read below are only current after pending layout work is done.
    UpdateLayout();
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    const double scale = GetInterfaceFontScale();
    int width = 0;
    for (const wxTreeItemId& item : GetShownItems())
    {
        wxRect label;
        if (!GetBoundingRect(item, label, true))
            continue;
        // As PaintItem places the text: after the label's start, before the right margin.
        int x = 0, y = 0;
        // Removes the scroll offset, so a tree scrolled sideways yields the same width.
        CalcUnscrolledPosition(label.x, label.y, &x, &y);
        const int right = x + FromDIP(ScaleLength(4, scale)) + dc.GetTextExtent(GetItemText(item)).x;
        // Reverses PaintItem's right edge and leaves one spare pixel. At 96 DPI, text 100 wide
        // starting at left needs left + 108; PaintItem then has left + 101 as its right edge, so
        // nothing is shortened.
        width = std::max(width, right + 1 + FromDIP(6) + 1);
    }
    // Adds what borders and a scrollbar take from the client area, giving an outer width.
    return width + (GetSize().x - GetClientSize().x);
}

// Returns false only when the item has no rectangle; an empty row counts as painted. Both early
// exits come before the clipping region is set, so they need no cleanup.
bool OptionsTree::PaintItem(wxDC& dc, const wxTreeItemId& item)
{
    wxRect label;
    if (!GetBoundingRect(item, label, true))
        return false;
    const int cw = GetClientSize().x;
    // Spans the client width from its left edge, so the selection fills the row whatever the
    // label's indent.
    const wxRect row(0, label.y, cw, label.height);
    if (row.width <= 0 || row.height <= 0)
        return true;
    const ThemeColours& colours = GetThemeColours();
    const double scale = GetInterfaceFontScale();
    const bool selected = IsSelected(item);
    const wxColour background = selected ? colours.NavigationSelection : GetBackgroundColour();
    const wxColour text = selected ? colours.NavigationSelectionText : GetForegroundColour();

    dc.SetClippingRegion(row);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(background));
    dc.DrawRectangle(row);
    if (selected)
    {
        dc.SetBrush(wxBrush(colours.Accent));
        dc.DrawRectangle(wxRect(0, row.y, FromDIP(3), row.height));
    }

    wxRect button;
    if (ItemHasChildren(item) && GetExpanderRect(item, button))
    {
        const int side = FromDIP(12);
        const wxBitmapBundle chevron = FluentIcons::Get(IsExpanded(item) ? FLUENT_CHEVRON_DOWN_16_REGULAR
                                                                         : FLUENT_CHEVRON_RIGHT_16_REGULAR,
                                                        text, wxSize(16, 16));
        if (chevron.IsOk())
            dc.DrawBitmap(chevron.GetBitmap(wxSize(side, side)), button.x + (button.width - side) / 2,
                          row.y + (row.height - side) / 2, true);
    }

    const int image = GetItemImage(item);
    // Guards the array access: an item without an image reports -1.
    if (image >= 0 && image < static_cast<int>(std::size(kPageIcons)))
    {
        const int side = FromDIP(ScaleLength(20, scale));
        const wxBitmapBundle icon =
            FluentIcons::Get(kPageIcons[image], selected ? text : colours.SecondaryText, wxSize(side, side));
        // The icon ends 3 DIP before the label, in the room the image list reserved. At 96 DPI a
        // label at 40 with an icon of 20 puts it at 17.
        if (icon.IsOk())
            dc.DrawBitmap(icon.GetBitmap(wxSize(side, side)), label.x - FromDIP(3) - side,
                          row.y + (row.height - side) / 2, true);
    }

    dc.SetFont(GetFont());
    dc.SetTextForeground(text);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const int left = label.x + FromDIP(ScaleLength(4, scale));
    const int right = (cw - 1) - FromDIP(6);
    // With no room between the margins the text is left out; otherwise a long name is cut at its
    // end with an ellipsis.
    if (right > left)
    {
        const wxString shown = wxControl::Ellipsize(GetItemText(item), dc, wxELLIPSIZE_END, right - left,
                                                    wxELLIPSIZE_FLAGS_NONE);
        const wxSize extent = dc.GetTextExtent(shown);
        dc.DrawText(shown, left, row.y + (row.height - extent.y) / 2);
    }

    // The accent bar marks the selected page; no focus box around it.
    dc.DestroyClippingRegion();
    return true;
}
