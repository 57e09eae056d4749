/*
 * Wraps a borderless single-line editor in a panel that paints the frame and can hold an icon
 * button on either side. A slot combines an icon, an action and a permission: with all three its
 * button is shown, and without an action OnPaint draws the bare icon instead. Text changes reach
 * OnTextChanged by two routes, through wxEVT_TEXT and through the editor's ChangeValue. Changes to
 * style, slots or size end in LayoutChildren, which places the editor and both buttons by hand.
 */
#include "ui/controls/FluentTextCtrl.h"

#include "ui/appearance/AppearanceCss.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/controls/FluentFieldPainting.h"
#include "ui/controls/FluentIconButton.h"
#include "ui/platform/GtkAccessibility.h"
#include "ui/platform/GtkWidgets.h"

#include <algorithm>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>

// The accessible name follows the window name, so the hint set as the name in the field's
// constructor is passed on as well.
void FluentTextEditor::SetName(const wxString& name)
{
    wxTextCtrl::SetName(name);
    GtkAccessibility::SetAccessibleName(this, name);
}

// wxTextCtrl::ChangeValue sends no wxEVT_TEXT, so the owner is told directly. Otherwise a clear
// button could stay visible beside an emptied editor.
void FluentTextEditor::ChangeValue(const wxString& value)
{
    wxTextCtrl::ChangeValue(value);
    if (m_owner)
        m_owner->OnTextChanged();
}

FluentTextCtrl::FluentTextCtrl(wxWindow* parent, wxWindowID id, const wxString& hint, long textStyle)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    wxPanel::Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
                    "panel");
    wxASSERT_MSG(!(textStyle & wxTE_MULTILINE), "FluentTextCtrl supports single-line editors");

    m_editor = new FluentTextEditor(this);
    m_editor->Create(this, id, wxString(), wxDefaultPosition, wxDefaultSize, textStyle | wxBORDER_NONE,
                     wxDefaultValidator, "text");
    // The field paints its own frame and focus line, never the entry's.
    GtkWidgets::SetCssName(m_editor, kFlatEntryCssName);
    if (!hint.empty())
        m_editor->SetHint(hint);
    m_editor->SetName(hint);

    // Both buttons exist from the start and stay hidden until their slot has an icon and an
    // action. Their focus events are watched too, because the accent line also stands for focus on
    // a button.
    for (ButtonSlot* slot : {&m_leading, &m_trailing})
    {
        slot->button = new FluentIconButton(this, wxID_ANY, wxBitmapBundle(), wxString());
        slot->button->Hide();
        slot->button->Bind(wxEVT_SET_FOCUS, &FluentTextCtrl::OnFocusChange, this);
        slot->button->Bind(wxEVT_KILL_FOCUS, &FluentTextCtrl::OnFocusChange, this);
    }
    // Tab order starts out as creation order and the editor was made first, so the leading button
    // has to be moved ahead of it.
    m_leading.button->MoveBeforeInTabOrder(m_editor);
    m_editor->Bind(wxEVT_SET_FOCUS, &FluentTextCtrl::OnFocusChange, this);
    m_editor->Bind(wxEVT_KILL_FOCUS, &FluentTextCtrl::OnFocusChange, this);

    Bind(wxEVT_PAINT, &FluentTextCtrl::OnPaint, this);
    Bind(wxEVT_SIZE,
         [this](wxSizeEvent& event)
         {
             LayoutChildren();
             Refresh(false);
             event.Skip();
         });
    Bind(wxEVT_DPI_CHANGED,
         [this](wxDPIChangedEvent& event)
         {
             InvalidateBestSize();
             LayoutChildren();
             Refresh(false);
             event.Skip();
         });
    // Clicks on the frame or on a bare icon land on the panel itself and are passed on to the
    // editor as focus.
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { SetFocus(); });
    Bind(wxEVT_TEXT,
         [this](wxCommandEvent& event)
         {
             if (event.GetEventObject() == m_editor)
                 OnTextChanged();
             // Skipping lets the text event travel on to the owner of the field.
             event.Skip();
         });
    Bind(wxEVT_BUTTON, &FluentTextCtrl::OnButton, this);

    const ThemeColours& colours = GetThemeColours();
    const wxFont font = GetFont();
    SetFont(font);
    SetBackgroundColour(colours.ControlBackground);
    m_editor->SetFont(font);
    m_editor->SetBackgroundColour(colours.ControlBackground);
    m_textColour = colours.Text;
    m_editor->SetForegroundColour(colours.Text);
    for (ButtonSlot* slot : {&m_leading, &m_trailing})
    {
        slot->button->SetFont(font);
        slot->button->ApplyBackgroundColour(colours.ControlBackground);
    }
    InvalidateBestSize();
    LayoutChildren();
    Refresh();
}

void FluentTextCtrl::ApplyStyle(const wxFont& font, const wxColour& background, const wxColour& foreground)
{
    SetFont(font);
    SetBackgroundColour(background);
    m_editor->SetFont(font);
    m_editor->SetBackgroundColour(background);
    // Kept apart from the editor's foreground, which holds the disabled colour while the control
    // is disabled; DoEnable restores the text colour from here.
    m_textColour = foreground;
    m_editor->SetForegroundColour(IsEnabled() ? foreground : DisabledTextColour(GetThemeColours()));
    for (ButtonSlot* slot : {&m_leading, &m_trailing})
    {
        slot->button->SetFont(font);
        slot->button->ApplyBackgroundColour(background);
    }
    UpdateButtons();
    InvalidateBestSize();
    LayoutChildren();
    Refresh();
}

void FluentTextCtrl::SetLeadingButton(const wxBitmapBundle& icon, const wxString& tooltip,
                                      std::function<void()> action)
{
    SetButton(m_leading, icon, tooltip, std::move(action));
}

void FluentTextCtrl::SetTrailingButton(const wxBitmapBundle& icon, const wxString& tooltip,
                                       std::function<void()> action)
{
    SetButton(m_trailing, icon, tooltip, std::move(action));
}

// The flag is only a permission: passing true for a slot without an icon or an action still leaves
// its button hidden.
void FluentTextCtrl::ShowLeadingButton(bool allowed)
{
    m_leading.allowed = allowed;
    UpdateButtonVisibility(m_leading);
}

void FluentTextCtrl::ShowTrailingButton(bool allowed)
{
    m_trailing.allowed = allowed;
    UpdateButtonVisibility(m_trailing);
}

void FluentTextCtrl::SetFocus()
{
    m_editor->SetFocus();
}

void FluentTextCtrl::OnTextChanged()
{
    Refresh(false);
}

// FindFocus gives null when no window of this program has the focus, and the field then counts as
// inactive.
bool FluentTextCtrl::IsFocusInside() const
{
    const wxWindow* focus = FindFocus();
    return focus && (focus == m_editor || focus == m_leading.button || focus == m_trailing.button);
}

void FluentTextCtrl::SetButton(ButtonSlot& slot, const wxBitmapBundle& icon, const wxString& tooltip,
                               std::function<void()> action)
{
    slot.icon = icon;
    // The best width counts 36 DIP for a side with an icon and 10 for one without, so a cached
    // size may no longer fit.
    InvalidateBestSize();
    slot.action = std::move(action);
    slot.button->SetText(tooltip);
    // An invalid icon is not handed to the button; the slot then counts as empty and its button is
    // hidden.
    if (icon.IsOk())
        slot.button->SetBitmap(icon);
    UpdateButtonVisibility(slot);
}

void FluentTextCtrl::UpdateButtonVisibility(ButtonSlot& slot)
{
    const bool show = slot.allowed && slot.icon.IsOk() && slot.action;
    // The focus moves to the editor before the button disappears, so that keyboard input still has
    // a target in the field.
    if (!show && slot.button->HasFocus())
        m_editor->SetFocus();
    slot.button->Show(show);
    // The keyboard's focus chain is rebuilt from the shown windows.
    if (&slot == &m_leading)
        slot.button->MoveBeforeInTabOrder(m_editor);
    else
        slot.button->MoveAfterInTabOrder(m_editor);
    LayoutChildren();
    Refresh(false);
}

// Space is reserved as soon as the slot has an icon, even while its button is hidden, so the text
// does not shift when the button comes and goes. The 36 is made up of the 4 before the button, its
// 28 and another 4 before the text.
int FluentTextCtrl::LeftInset() const
{
    return FromDIP(m_leading.icon.IsOk() ? 36 : 10);
}

int FluentTextCtrl::RightInset() const
{
    return FromDIP(m_trailing.icon.IsOk() ? 36 : 10);
}

void FluentTextCtrl::LayoutChildren()
{
    if (!m_editor)
        return;
    const wxSize size = GetClientSize();
    const int b = FromDIP(28);
    const int left = LeftInset();
    const int right = RightInset();
    // The editor keeps its natural height unless the field is too low for it. At 100 percent
    // scaling, a 200 by 32 field with only a leading icon and a best height of 20 gives min(20,
    // 24) = 20, so the editor sits at x 36, y 6 and is 200 - 36 - 10 = 154 wide.
    const int eh = std::min(m_editor->GetBestSize().y, std::max(0, size.y - FromDIP(8)));
    m_editor->SetSize(left, (size.y - eh) / 2, std::max(0, size.x - left - right), eh);
    m_leading.button->SetSize(FromDIP(4), (size.y - b) / 2, b, b);
    // In a field narrower than the button and its gap, the position stops at 0 instead of going
    // negative.
    m_trailing.button->SetSize(std::max(0, size.x - b - FromDIP(4)), (size.y - b) / 2, b, b);
}

// The width follows the hint, not the typed text, and has a floor of 160 DIP. At 100 percent
// scaling a 200-pixel hint with icons on both sides asks for 200 + 36 + 36 + 2 = 274.
wxSize FluentTextCtrl::DoGetBestClientSize() const
{
    wxClientDC dc(m_editor);
    dc.SetFont(m_editor->GetFont());
    const int hintWidth = dc.GetTextExtent(m_editor->GetHint()).x;
    const int insets = (m_leading.icon.IsOk() ? 36 : 10) + (m_trailing.icon.IsOk() ? 36 : 10) + 2;
    return wxSize(std::max(FromDIP(160), hintWidth + FromDIP(insets)),
                  std::max(FromDIP(32), m_editor->GetBestSize().y + FromDIP(12)));
}

void FluentTextCtrl::OnButton(wxCommandEvent& event)
{
    ButtonSlot* slot = nullptr;
    if (event.GetEventObject() == m_leading.button)
        slot = &m_leading;
    else if (event.GetEventObject() == m_trailing.button)
        slot = &m_trailing;
    // These are the conditions that make the button visible, so a slot that has been switched off
    // does not run its action.
    if (slot && slot->action && slot->allowed && slot->icon.IsOk())
    {
        // The action may replace the slot's own function through SetButton; running a copy keeps
        // the callable alive until it returns.
        const std::function<void()> action = slot->action;
        action();
        // The event stops here, so the owner does not receive wxEVT_BUTTON for a click that ran an
        // action.
        return;
    }
    event.Skip();
}

void FluentTextCtrl::OnFocusChange(wxFocusEvent& event)
{
    Refresh(false);
    // The native control needs the focus event as well, for instance to show or hide its caret.
    event.Skip();
}

void FluentTextCtrl::DoEnable(bool enable)
{
    wxPanel::DoEnable(enable);
    if (m_editor)
        m_editor->SetForegroundColour(enable ? m_textColour : DisabledTextColour(GetThemeColours()));
    Refresh(false);
}

void FluentTextCtrl::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    // The fill comes from the editor's background, so the field and the entry look like one
    // surface. A false result means there is no field to put icons on.
    if (!PaintFlatField(dc, this, m_editor->GetBackgroundColour(), IsFocusInside()))
        return;
    const int height = GetClientSize().y;
    for (const ButtonSlot* slot : {&m_leading, &m_trailing})
    {
        // A slot with an action is left out because its button paints the icon itself.
        if (!slot->allowed || !slot->icon.IsOk() || slot->action)
            continue;
        const wxBitmap bitmap = slot->icon.GetBitmapFor(this);
        if (!bitmap.IsOk())
            continue;
        // LayoutChildren positions hidden buttons too, so the rectangle still marks the place for
        // the bare icon.
        const wxRect rect = slot->button->GetRect();
        const wxSize logical = bitmap.GetLogicalSize();
        dc.DrawBitmap(bitmap, rect.x + (rect.width - logical.x) / 2, (height - logical.y) / 2, true);
    }
}
