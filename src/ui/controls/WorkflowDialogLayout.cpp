/*
 * Arranges a dialog as a scrolling content panel above a separator and a button row, and sizes it
 * to its content within a display's work area. CreateContentPanel comes first and sets up the
 * sizers, the caller fills them, and FitDialog then measures them. Labels wrap to the width they
 * get and ask the scrolling panel for a deferred layout when that changes their text. Deferred
 * calls hold weak references, so a panel destroyed in the meantime is skipped.
 */
#include "ui/controls/WorkflowDialogLayout.h"

#include "ui/appearance/InterfaceFont.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/controls/FluentTextCtrl.h"
#include "ui/platform/WindowPlacement.h"

#include <algorithm>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/statline.h>

namespace WorkflowDialogLayout
{
// The sizer returned through buttons belongs to the dialog's main sizer, so the caller adds to it
// but must not delete it.
wxScrolledWindow* CreateContentPanel(wxDialog* dialog, wxBoxSizer*& buttons)
{
    dialog->SetFont(GetInterfaceFont());
    ApplyWindowTheme(dialog);
    dialog->SetDoubleBuffered(true);
    auto* main = new wxBoxSizer(wxVERTICAL);
    dialog->SetSizer(main);

    auto* content = new wxScrolledWindow(dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                         wxVSCROLL | wxTAB_TRAVERSAL, "panel");
    content->SetName("WorkflowContent");
    content->SetFont(dialog->GetFont());
    content->SetBackgroundColour(GetThemeColours().WindowBackground);
    // A horizontal rate of 0 turns sideways scrolling off, so content has to fit the width. The
    // vertical step is the unit ScrollFocusedChildIntoView divides by.
    content->SetScrollRate(0, FromScaledDIP(8, content));
    // With a minimum of one pixel the panel adds almost nothing to the main sizer's minimum, which
    // FitDialog relies on when it adds the content height itself.
    content->SetMinSize(wxSize(1, 1));
    content->Bind(wxEVT_CHILD_FOCUS, &OnContentChildFocus);
    content->SetSizer(new wxBoxSizer(wxVERTICAL));
    main->Add(content, 1, wxEXPAND | wxALL, FromScaledDIP(12, dialog));

    main->Add(
        new wxStaticLine(dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL, "staticLine"),
        0, wxEXPAND, 0);
    buttons = new wxBoxSizer(wxHORIZONTAL);
    main->Add(buttons, 0, wxEXPAND | wxALL, FromScaledDIP(16, dialog));
    return content;
}

wxRect UsableDisplayArea(const wxRect& area)
{
    if (area.width > 0 && area.height > 0)
        return area;
    return wxGetClientDisplayRect();
}

wxRect GetDisplayArea(const wxWindow* window)
{
    const wxWindow* reference = window;
    if (window && !window->IsShown() && window->GetParent())
        reference = window->GetParent();
    // A null window and a window on no display both end in wxNOT_FOUND, and the empty rectangle
    // then selects the primary display.
    int index = reference ? wxDisplay::GetFromWindow(reference) : wxNOT_FOUND;
    if (index == wxNOT_FOUND)
        return UsableDisplayArea(wxRect());
    return UsableDisplayArea(wxDisplay(static_cast<unsigned int>(index)).GetClientArea());
}

// Works in two passes because the content's height depends on its width: a first size lets the
// labels wrap, then the height is taken from the result. Both sizers must be filled before the
// call.
void FitDialog(wxDialog* dialog, wxScrolledWindow* content, const wxRect& givenArea)
{
    const wxRect area = UsableDisplayArea(givenArea);
    auto limit = [&area](wxSize size)
    {
        if (area.width > 0 && area.height > 0)
        {
            size.x = std::min(size.x, area.width);
            size.y = std::min(size.y, area.height);
        }
        return size;
    };
    wxSizer* sizer = dialog->GetSizer();
    // Covers borders, separator and button row, plus the single pixel of the content panel.
    const wxSize min0 = sizer->CalcMin();

    const wxSize first = limit(dialog->ClientToWindowSize(
        wxSize(std::max(FromScaledDIP(560, dialog), min0.x), FromScaledDIP(480, dialog))));
    dialog->SetSize(first);
    dialog->Layout();
    content->Layout();
    content->FitInside();

    // The panel's one pixel is already in min0, hence the -1: a content height of 500 and a min0.y
    // of 90 need 589.
    const int needed = content->GetSizer()->CalcMin().y + min0.y - 1;
    int height = std::max(dialog->ClientToWindowSize(wxSize(1, needed)).y, FromScaledDIP(360, dialog));
    if (area.height > 0)
        height = std::min(height, area.height);
    dialog->SetSize(wxSize(dialog->GetSize().x, height));

    // Leaves about 100 DIP of content visible at the smallest size, but never asks for more than
    // the work area holds.
    const wxSize minimum = limit(dialog->ClientToWindowSize(
        wxSize(std::max(FromScaledDIP(360, dialog), min0.x), min0.y + FromScaledDIP(100, dialog))));
    dialog->SetMinSize(minimum);
    dialog->Layout();
    content->FitInside();

    dialog->Centre(wxBOTH);
    wxPoint position = dialog->GetPosition();
    const wxSize size = dialog->GetSize();
    // In an area from 0 to 1920, a dialog 600 wide at 1500 moves to 1320. The outer max wins if
    // the dialog is larger than the area, so its top left corner stays inside.
    position.x = std::max(area.x, std::min(position.x, area.x + area.width - size.x));
    position.y = std::max(area.y, std::min(position.y, area.y + area.height - size.y));
    dialog->Move(position);
    WindowPlacement::CentreOnParentWhenMapped(dialog, area);
}

void OnContentChildFocus(wxChildFocusEvent& event)
{
    event.Skip();
    auto* content = dynamic_cast<wxScrolledWindow*>(event.GetEventObject());
    if (!content)
        return;
    wxWeakRef<wxScrolledWindow> weak(content);
    content->CallAfter(
        [weak]
        {
            if (weak)
                ScrollFocusedChildIntoView(weak.get());
        });
}

void ScrollFocusedChildIntoView(wxScrolledWindow* content)
{
    wxWindow* focus = wxWindow::FindFocus();
    if (!content || !focus)
        return;
    bool inside = false;
    // The walk starts at the parent, so focus on the panel itself does not count as inside.
    for (wxWindow* w = focus->GetParent(); w; w = w->GetParent())
        if (w == content)
        {
            inside = true;
            break;
        }
    if (!inside)
        return;
    // The inner control of a FluentTextCtrl holds the focus, but the whole field around it should
    // come into view.
    wxWindow* target = focus;
    if (dynamic_cast<FluentTextCtrl*>(focus->GetParent()))
        target = focus->GetParent();

    const int clientHeight = content->GetClientSize().y;
    // Goes through screen coordinates because the target may be nested deeper, where its own
    // position is relative to another parent.
    const wxPoint position = content->ScreenToClient(target->GetScreenPosition());
    int unitX = 0;
    int unit = 0;
    content->GetScrollPixelsPerUnit(&unitX, &unit);
    if (unit <= 0)
        return;
    const int height = target->GetSize().y;
    // A control taller than the view cannot be shown whole, so the view stays where it is.
    if (height > clientHeight)
        return;
    const wxPoint unscrolled = content->CalcUnscrolledPosition(position);
    int viewX = 0;
    int viewY = 0;
    content->GetViewStart(&viewX, &viewY);
    // Scrolling up rounds down: a top at 100 with a unit of 8 gives step 12, or 96 pixels.
    // Scrolling down rounds up so the bottom edge is not cut off: top 500, height 30 and view 300
    // give (230 + 7) / 8 = 29, or 232 pixels.
    if (position.y < 0)
        content->Scroll(viewX, std::max(0, unscrolled.y / unit));
    else if (position.y + height > clientHeight)
        content->Scroll(viewX, std::max(0, (unscrolled.y + height - clientHeight + unit - 1) / unit));
}

WrappedLabel::WrappedLabel(wxWindow* parent, wxScrolledWindow* relayoutOwner, const wxString& text,
                           bool secondary)
    : wxStaticText(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE,
                   "staticText"),
      m_owner(relayoutOwner), m_text(text)
{
    SetFont(parent->GetFont());
    const ThemeColours& colours = GetThemeColours();
    SetForegroundColour(secondary ? colours.SecondaryText : colours.Text);
    const int width = GetSize().x;
    // A new label may not have a usable width yet; 480 DIP then serves until the first size event.
    WrapToWidth(width > 1 ? width : FromScaledDIP(480, this));
    if (m_text.length() > 100)
        SetToolTip(m_text);
    else
        UnsetToolTip();
    Bind(wxEVT_SIZE,
         [this](wxSizeEvent& event)
         {
             event.Skip();
             if (!WrapToWidth(event.GetSize().x))
                 return;
             // The deferred call captures this copy and not the label, which may be gone by the
             // time it runs. Without an owner the label still wraps but nobody is asked for a
             // layout.
             wxWeakRef<wxScrolledWindow> owner = m_owner;
             if (!owner)
                 return;
             owner->CallAfter(
                 [owner]
                 {
                     if (!owner)
                         return;
                     owner->Layout();
                     owner->FitInside();
                 });
         });
}

bool WrappedLabel::WrapToWidth(int width)
{
    if (width < 1 || width == m_lastWidth)
        return false;
    m_lastWidth = width;
    // Removes the breaks of the previous wrap, which would otherwise remain at a larger width.
    SetLabelText(m_text);
    Wrap(width);
    SetMinSize(wxSize(1, -1));
    // Drops the cached best size, so that the minimum height below is that of the newly wrapped
    // text. The width of 1 still lets the label shrink.
    InvalidateBestSize();
    SetMinSize(wxSize(1, GetBestSize().y));
    return true;
}
} // namespace WorkflowDialogLayout
