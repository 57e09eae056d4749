/*
 * Draws and runs a switch whose state is one flag. The clickable base supplies clicks, hover and
 * press; a click or the label's mnemonic ends in OnClick, which flips the flag and then sends the
 * event, while OnPaint picks colours and knob position from the flag and the current state. The
 * best size and the painting use separate lengths scaled by S that must agree, so changing one
 * means checking the other.
 */
#include "ui/controls/FluentToggle.h"

#include "ui/appearance/InterfaceFont.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/platform/GtkAccessibility.h"
#include "ui/platform/GtkMnemonic.h"
#include "ui/platform/GtkTheme.h"

#include <algorithm>
#include <memory>
#include <vector>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/tokenzr.h>

namespace
{
// The text broken into lines that fit the width, at spaces where possible.
std::vector<wxString> WrapLines(wxDC& dc, const wxString& text, int width)
{
    // Lines are filled greedily, word by word. The width is only tested once a line holds
    // something, so a single word wider than the limit stays whole on its own line.
    std::vector<wxString> lines;
    // Empty tokens are kept so that blank lines survive: "a\n\nb" gives three lines.
    wxStringTokenizer paragraphs(text, "\n", wxTOKEN_RET_EMPTY_ALL);
    while (paragraphs.HasMoreTokens())
    {
        wxString line;
        // This mode skips runs of spaces, so the rebuilt line has single spaces between words.
        wxStringTokenizer words(paragraphs.GetNextToken(), " ", wxTOKEN_STRTOK);
        while (words.HasMoreTokens())
        {
            const wxString word = words.GetNextToken();
            const wxString candidate = line.empty() ? word : line + " " + word;
            if (!line.empty() && dc.GetTextExtent(candidate).x > width)
            {
                lines.push_back(line);
                line = word;
            }
            else
                line = candidate;
        }
        lines.push_back(line);
    }
    return lines;
}
} // namespace

FluentToggle::FluentToggle(wxWindow* parent, wxWindowID id, const wxString& label)
{
    CreateClickable(parent, id, wxDefaultSize, "check");
    // Created before SetLabel below, which hands it the label. The access key takes the focus as a
    // mouse user would expect, then runs the same OnClick as a click; a disabled switch ignores
    // it.
    m_mnemonic = std::make_unique<GtkMnemonic>(this,
                                               [this]
                                               {
                                                   if (!IsEnabled())
                                                       return;
                                                   SetFocus();
                                                   OnClick();
                                               });
    SetLabel(label);
    SetBackgroundColour(parent->GetBackgroundColour());
    SetForegroundColour(parent->GetForegroundColour());
    GtkAccessibility::SetAccessibleRole(this, GtkAccessibility::Role::ToggleSwitch);
    Bind(wxEVT_PAINT, &FluentToggle::OnPaint, this);
    // The best size is cached by wxWidgets and depends on the scale, so it must be dropped here;
    // Skip lets other handlers see the event.
    Bind(wxEVT_DPI_CHANGED,
         [this](wxDPIChangedEvent& event)
         {
             InvalidateBestSize();
             event.Skip();
         });
    // The colours were copied from the parent at construction and do not follow it by themselves.
    Bind(wxEVT_SYS_COLOUR_CHANGED,
         [this](wxSysColourChangedEvent& event)
         {
             SetBackgroundColour(GetParent()->GetBackgroundColour());
             SetForegroundColour(GetParent()->GetForegroundColour());
             Refresh(false);
             event.Skip();
         });
    InvalidateBestSize();
}

// Defined here because the header only forward-declares GtkMnemonic, and unique_ptr needs the full
// type to delete it.
FluentToggle::~FluentToggle() = default;

void FluentToggle::SetValue(bool value)
{
    m_value = value;
    Refresh(false);
}

void FluentToggle::SetLabel(const wxString& label)
{
    wxControl::SetLabel(label);
    // GetLabelText drops the mnemonic marks, so the accessible name is plain, while m_mnemonic
    // needs the raw label with its marks.
    GtkAccessibility::SetAccessibleName(this, GetLabelText());
    if (m_mnemonic)
        m_mnemonic->SetFromLabel(label);
    InvalidateBestSize();
    Refresh(false);
}

int FluentToggle::S(int length) const
{
    return FromScaledDIP(length, this);
}

wxSize FluentToggle::DoGetBestClientSize() const
{
    wxClientDC dc(const_cast<FluentToggle*>(this));
    dc.SetFont(GetFont());
    const wxString text = GetLabelText();
    wxCoord lw = 0;
    wxCoord lh = 0;
    if (!text.empty())
        dc.GetMultiLineTextExtent(text, &lw, &lh);
    else
        lh = dc.GetCharHeight();
    // The 72 covers the track, its margin and the gap to the text. At scale one a label 100 wide
    // asks for 172, and OnPaint then has 172 - 44 - 4 - 1 - 16 = 107 for it, so it does not wrap.
    // An empty label still counts as one line high.
    return wxSize(lw + S(72), std::max(S(48), lh + S(20)));
}

wxRect FluentToggle::GetTrackRect() const
{
    const wxSize size = GetClientSize();
    const int tw = S(44);
    const int th = S(24);
    // With a client size of 200 by 48 at scale one, the track starts at x = 151 and y = 12.
    return wxRect(size.x - tw - S(4) - 1, (size.y - th) / 2, tw, th);
}

void FluentToggle::OnClick()
{
    // Flipped before the event goes out, so a handler reads the new state from GetValue as well as
    // from the event.
    m_value = !m_value;
    Refresh(false);
    wxCommandEvent event(wxEVT_CHECKBOX, GetId());
    event.SetEventObject(this);
    event.SetInt(m_value ? 1 : 0);
    ProcessWindowEvent(event);
}

bool FluentToggle::IsClickKey(const wxKeyEvent& event) const
{
    return event.GetKeyCode() == WXK_SPACE;
}

void FluentToggle::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const ThemeColours& colours = GetThemeColours();
    const bool highContrast = GtkTheme::IsHighContrast();
    const bool enabled = IsEnabled();
    const bool pressed = IsPressed();
    const bool hover = IsHovered();
    const wxSize size = GetClientSize();

    const wxColour background =
        highContrast ? wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW) : GetBackgroundColour();
    wxColour text = GetForegroundColour();
    // Disabled is tested first, so grey text also applies under high contrast.
    if (!enabled)
        text = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
    else if (highContrast)
        text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(background));
    dc.DrawRectangle(wxPoint(0, 0), size);

    const wxRect track = GetTrackRect();
    if (highContrast)
    {
        // The square is as high as the track and sits near the right edge, but the text width
        // below still comes from the track, so labels wrap alike in both themes.
        const wxRect box(size.x - S(4) - 2 - track.height, track.y, track.height, track.height);
        int flags = m_value ? static_cast<int>(wxCONTROL_CHECKED) : 0;
        if (!enabled)
            flags |= wxCONTROL_DISABLED;
        wxRendererNative::Get().DrawCheckBox(this, dc, box, flags);
    }
    else
    {
        // Disabled overrides the value's colour. ChangeLightness darkens below 100 and lightens
        // above it, so a press darkens and hovering lightens.
        wxColour trackColour = !enabled ? colours.Border : (m_value ? colours.Accent : colours.ToggleOff);
        if (pressed)
            trackColour = trackColour.ChangeLightness(85);
        else if (hover)
            trackColour = trackColour.ChangeLightness(m_value ? 110 : 115);
        const wxColour knobColour = !enabled
                                        ? colours.SecondaryText
                                        : (m_value ? GetContrastingTextColour(colours) : colours.ToggleKnob);
        const int k = S(3);
        const int d = track.height - 2 * k;
        // At scale one the knob is 24 - 2 * 3 = 18 across. For a track at x = 151 it stands at 154
        // when off and at 151 + 44 - 18 - 3 = 174 when on. A press shrinks it by one unit on each
        // side around the same centre.
        wxRect knob(m_value ? track.x + track.width - d - k : track.x + k, track.y + k, d, d);
        if (pressed)
            knob.Deflate(S(1));
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
        if (gc)
        {
            gc->SetPen(*wxTRANSPARENT_PEN);
            gc->SetBrush(wxBrush(trackColour));
            gc->DrawRoundedRectangle(track.x, track.y, track.width, track.height, track.height * 0.5);
            gc->SetBrush(wxBrush(knobColour));
            gc->DrawEllipse(knob.x, knob.y, knob.width, knob.height);
            // Released before the text is drawn through dc, so that its drawing is finished first.
            gc.reset();
        }
        else
        {
            dc.SetBrush(wxBrush(trackColour));
            dc.DrawRoundedRectangle(track, track.height / 2);
            dc.SetBrush(wxBrush(knobColour));
            dc.DrawEllipse(knob);
        }
    }

    dc.SetFont(GetFont());
    dc.SetTextForeground(text);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const int textWidth = std::max(1, track.x - S(16));
    wxString plain;
    // The index counts in the text without marks: "A&uto" gives "Auto" and 1. It is negative when
    // there is no access key.
    const int accel = wxControl::FindAccelIndex(GetLabel(), &plain);
    const std::vector<wxString> lines = WrapLines(dc, plain, textWidth);
    const int lineHeight = dc.GetCharHeight();
    const int textHeight = lineHeight * static_cast<int>(lines.size());
    // Text taller than the control starts at the top, so only its end is cut off.
    int y = std::max(0, (size.y - textHeight) / 2);
    // Keeps an overlong word from running into the track.
    dc.SetClippingRegion(0, 0, textWidth, size.y);
    size_t from = 0;
    for (const wxString& line : lines)
    {
        // The access key's letter is underlined on the line that holds it.
        const size_t start = plain.find(line, from);
        // Stays -1, meaning no underline, unless the key falls within this line. For "Dark mode"
        // split in two with the key at 5, the second line starts at 5 and its underline index is
        // 0. Moving from past each line found keeps repeated words from matching an earlier line.
        int underline = -1;
        if (accel >= 0 && start != wxString::npos && static_cast<size_t>(accel) >= start &&
            static_cast<size_t>(accel) < start + line.length())
            underline = accel - static_cast<int>(start);
        if (start != wxString::npos)
            from = start + line.length();
        dc.DrawLabel(line, wxRect(0, y, textWidth, lineHeight), wxALIGN_LEFT | wxALIGN_TOP, underline);
        y += lineHeight;
    }
    dc.DestroyClippingRegion();

    // The focus mark surrounds the track, not the label, and is drawn last so that nothing covers
    // it.
    if (enabled && HasFocus())
    {
        const int f = S(3);
        wxRendererNative::Get().DrawFocusRect(
            this, dc, wxRect(track.x - f, track.y - f, track.width + 2 * f, track.height + 2 * f));
    }
}
