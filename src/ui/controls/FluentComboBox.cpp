/*
 * Draws a flat read-only drop-down field and its list rows, and handles the keyboard while the
 * list is open. Opening hooks the list's key events once; from then on navigation keys and typed
 * text only move the highlighted row, and Enter turns that row into the selection and reports it.
 * ApplyStyle sets the colours and chevrons that OnPaint uses and sizes the popup from the current
 * entries, so it runs again when the display scale changes.
 */
#include "ui/controls/FluentComboBox.h"

#include "ui/appearance/FluentIcons.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/controls/FluentFieldPainting.h"
#include "ui/platform/GtkAccessibility.h"
#include "ui/platform/GtkMnemonic.h"

#include <algorithm>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/time.h>
#include <wx/vlbox.h>

FluentComboBox::FluentComboBox(wxWindow* parent, wxWindowID id, const wxArrayString& choices)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    wxOwnerDrawnComboBox::Create(parent, id, wxString(), wxDefaultPosition, wxDefaultSize, choices,
                                 wxBORDER_NONE | wxCB_READONLY, wxDefaultValidator, "comboBox");
    if (!choices.empty())
        SetSelection(0);
    GtkAccessibility::SetAccessibleRole(this, GtkAccessibility::Role::ComboBox);

    Bind(wxEVT_PAINT, &FluentComboBox::OnPaint, this);
    auto hover = [this](wxMouseEvent& event)
    {
        m_hovered = event.GetEventType() == wxEVT_ENTER_WINDOW;
        Refresh(false);
        event.Skip();
    };
    Bind(wxEVT_ENTER_WINDOW, hover);
    Bind(wxEVT_LEAVE_WINDOW, hover);
    auto refresh = [this](wxEvent& event)
    {
        Refresh(false);
        event.Skip();
    };
    Bind(wxEVT_SET_FOCUS, refresh);
    Bind(wxEVT_KILL_FOCUS, refresh);
    Bind(wxEVT_COMBOBOX_DROPDOWN,
         [this](wxCommandEvent& event)
         {
             // Tried at each opening, since the list may not exist before the first one.
             HookPopup();
             m_typed.clear();
             Refresh(false);
             event.Skip();
         });
    // GTK gives the key to the focused control before the access keys, and
    // the list would take Alt with a letter as a typed letter.
    Bind(wxEVT_KEY_DOWN,
         [this](wxKeyEvent& event)
         {
             if (!IsPopupShown() && GtkMnemonic::Activate(this, event))
                 return;
             event.Skip();
         });
    Bind(wxEVT_COMBOBOX_CLOSEUP, refresh);
    Bind(wxEVT_COMBOBOX, refresh);
    Bind(wxEVT_DPI_CHANGED,
         [this](wxDPIChangedEvent& event)
         {
             ApplyStyle(GetFont(), GetBackgroundColour(), GetForegroundColour());
             event.Skip();
         });

    const ThemeColours& colours = GetThemeColours();
    ApplyStyle(GetFont(), colours.ControlBackground, colours.Text);
}

// Call it again after the entries change too: the popup's minimum width is measured here from the
// entries present at the time.
void FluentComboBox::ApplyStyle(const wxFont& font, const wxColour& background, const wxColour& foreground)
{
    SetFont(font);
    SetBackgroundColour(background);
    SetForegroundColour(foreground);
    const ThemeColours& colours = GetThemeColours();
    // Lightness below 100 darkens and above 100 lightens, so with light text on dark or dark text
    // on light the chevron comes out fainter than the text.
    m_chevron = FluentIcons::Get(FLUENT_CHEVRON_DOWN_16_REGULAR,
                                 foreground.ChangeLightness(colours.dark ? 75 : 130), wxSize(16, 16));
    m_chevronDisabled =
        FluentIcons::Get(FLUENT_CHEVRON_DOWN_16_REGULAR, colours.SecondaryText, wxSize(16, 16));
    InvalidateBestSize();

    wxClientDC dc(this);
    dc.SetFont(font);
    int widest = 0;
    for (unsigned int i = 0; i < GetCount(); ++i)
        widest = std::max(widest, dc.GetTextExtent(GetString(i)).x);
    // GetMetric gives -1 for a metric it does not know, hence the floor of 0. At 100% scale an
    // entry of 120 and a scrollbar of 14 make 120 + 14 + 20 = 154.
    const int scrollbar = std::max(0, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this));
    SetPopupMinWidth(widest + scrollbar + FromDIP(20));
    Refresh();
}

void FluentComboBox::HookPopup()
{
    if (m_popupHooked)
        return;
    wxComboPopup* popup = GetPopupControl();
    wxWindow* list = popup ? popup->GetControl() : nullptr;
    if (!list)
        return;
    // Set only once the list was found, so a failed try is repeated; binding a second time could
    // handle one key twice.
    m_popupHooked = true;
    list->Bind(wxEVT_KEY_DOWN, &FluentComboBox::OnPopupKey, this);
    list->Bind(wxEVT_CHAR, &FluentComboBox::OnPopupChar, this);
}

void FluentComboBox::Highlight(int item)
{
    auto* list = dynamic_cast<wxVListBox*>(GetPopupControl()->GetControl());
    // A failed search passes -1, which is ignored and keeps the old highlight. The value of the
    // combo box does not change here.
    if (!list || item < 0 || static_cast<unsigned int>(item) >= GetCount())
        return;
    list->SetSelection(item);
}

void FluentComboBox::OnPopupKey(wxKeyEvent& event)
{
    auto* list = dynamic_cast<wxVListBox*>(GetPopupControl()->GetControl());
    if (!list || !IsPopupShown())
    {
        event.Skip();
        return;
    }
    const int count = static_cast<int>(GetCount());
    // This is -1 with no row highlighted: Up then gives max(0, -2) = 0 and Down gives -1 + 1 = 0,
    // so both start at the first row.
    const int current = list->GetSelection();
    // A page moves one row less than is visible, so a known row stays in view: 10 visible rows
    // move by 9. The step is at least 1.
    const int page =
        std::max(1, static_cast<int>(list->GetVisibleRowsEnd() - list->GetVisibleRowsBegin()) - 1);
    switch (event.GetKeyCode())
    {
    case WXK_ESCAPE:
        m_typed.clear();
        HidePopup(false);
        return;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
    {
        m_typed.clear();
        HidePopup(false);
        // The row was read before the list closed. Choosing the one that is already selected
        // closes the list without an event.
        if (current >= 0 && current != GetSelection())
        {
            SetSelection(current);
            // SetSelection sends no event itself, so the one that listeners wait for is built
            // here.
            wxCommandEvent chosen(wxEVT_COMBOBOX, GetId());
            chosen.SetEventObject(this);
            chosen.SetInt(current);
            chosen.SetString(GetString(static_cast<unsigned int>(current)));
            ProcessWindowEvent(chosen);
        }
        Refresh(false);
        return;
    }
    case WXK_UP:
    case WXK_NUMPAD_UP:
        Highlight(std::max(0, current - 1));
        return;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
        Highlight(std::min(count - 1, current + 1));
        return;
    case WXK_PAGEUP:
        Highlight(std::max(0, current - page));
        return;
    case WXK_PAGEDOWN:
        Highlight(std::min(count - 1, std::max(0, current) + page));
        return;
    case WXK_HOME:
        Highlight(0);
        return;
    case WXK_END:
        Highlight(count - 1);
        return;
    case WXK_BACK:
        // The highlight stays; the shortened text is used when the next letter arrives.
        if (!m_typed.empty())
            m_typed.RemoveLast();
        return;
    default:
        break;
    }
    // Printable keys arrive as characters.
    event.Skip();
}

void FluentComboBox::OnPopupChar(wxKeyEvent& event)
{
    const wxChar c = event.GetUnicodeKey();
    if (!IsPopupShown() || c == WXK_NONE || c < ' ')
    {
        event.Skip();
        return;
    }
    // A pause of a second starts a new search.
    const wxLongLong now = wxGetLocalTimeMillis();
    // Letters typed close together build one text: "b" then "l" searches for "bl", while an "l"
    // 1.5 seconds later searches for "l" alone.
    if (now - m_lastTyped > 1000)
        m_typed.clear();
    m_lastTyped = now;
    m_typed += c;
    const wxString wanted = m_typed.Lower();
    int found = -1;
    // Beginnings are tried over the whole list before matches inside an entry: with "Light blue"
    // and "Blue", typing "b" picks "Blue" although "Light blue" comes first.
    for (unsigned int i = 0; i < GetCount() && found < 0; ++i)
        if (GetString(i).Lower().StartsWith(wanted))
            found = static_cast<int>(i);
    for (unsigned int i = 0; i < GetCount() && found < 0; ++i)
        if (GetString(i).Lower().Contains(wanted))
            found = static_cast<int>(i);
    Highlight(found);
}

void FluentComboBox::SetAccessibleName(const wxString& name)
{
    GtkAccessibility::SetAccessibleName(this, name);
}

wxSize FluentComboBox::DoGetBestSize() const
{
    // Wide enough for the longest entry beside the chevron (see OnPaint).
    int widest = 0;
    for (unsigned int i = 0; i < GetCount(); ++i)
        widest = std::max(widest, GetTextExtent(GetString(i)).x);
    // At 100% scale a longest entry of 200 gives 10 + 200 + 36 + 2 = 248. OnPaint leaves 248 - 36
    // - 10 = 202 for the text, so it fits with 2 to spare.
    const int width = std::max(FromDIP(160), FromDIP(10) + widest + FromDIP(36) + FromDIP(2));
    return wxSize(width, std::max(FromDIP(32), FromDIP(12) + GetCharHeight()));
}

wxCoord FluentComboBox::OnMeasureItem(size_t) const
{
    return std::max(FromDIP(32), FromDIP(12) + GetCharHeight());
}

void FluentComboBox::OnDrawBackground(wxDC& dc, const wxRect& rect, int, int flags) const
{
    // The closed field is painted by OnPaint; this draws list rows only.
    if (flags & wxODCB_PAINTING_CONTROL)
        return;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(
        wxBrush((flags & wxODCB_PAINTING_SELECTED) ? GetThemeColours().Selection : GetBackgroundColour()));
    dc.DrawRectangle(rect);
}

void FluentComboBox::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const
{
    if ((flags & wxODCB_PAINTING_CONTROL) || item < 0 || static_cast<unsigned int>(item) >= GetCount())
        return;
    dc.SetFont(GetFont());
    dc.SetTextForeground(IsEnabled() ? GetForegroundColour() : DisabledTextColour(GetThemeColours()));
    const int p = FromDIP(10);
    const wxString text = wxControl::Ellipsize(GetString(item), dc, wxELLIPSIZE_END,
                                               std::max(0, rect.width - 2 * p), wxELLIPSIZE_FLAGS_DEFAULT);
    dc.DrawText(text, rect.x + p, rect.y + (rect.height - dc.GetCharHeight()) / 2);
}

void FluentComboBox::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const ThemeColours& colours = GetThemeColours();
    const wxSize size = GetClientSize();
    const bool enabled = IsEnabled();
    const bool open = IsPopupShown();
    // Focus can sit in the list while it is open, and the field keeps its active look then.
    const bool active = HasFocus() || open;
    wxColour fill = GetBackgroundColour();
    if (m_hovered && enabled && !open)
        fill = fill.ChangeLightness(colours.dark ? 115 : 97);
    if (!PaintFlatField(dc, this, fill, active && enabled))
        return;

    dc.SetFont(GetFont());
    dc.SetTextForeground(enabled ? GetForegroundColour() : DisabledTextColour(colours));
    const int p = FromDIP(10);
    const int c = FromDIP(36);
    const wxString value = wxControl::Ellipsize(GetValue(), dc, wxELLIPSIZE_END, std::max(0, size.x - c - p),
                                                wxELLIPSIZE_FLAGS_DEFAULT);
    dc.DrawText(value, p, (size.y - dc.GetCharHeight()) / 2);

    const wxBitmap chevron = (enabled ? m_chevron : m_chevronDisabled).GetBitmapFor(this);
    if (chevron.IsOk())
    {
        // The chevron is centred in the strip of 36 at the right: at 100% scale, one 16 wide in a
        // field 160 wide starts at 160 - 36 + 10 = 134.
        const wxSize logical = chevron.GetLogicalSize();
        dc.DrawBitmap(chevron, size.x - c + (c - logical.x) / 2, (size.y - logical.y) / 2, true);
    }
}
