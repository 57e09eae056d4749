/*
 * Fills the two button slots of the text field with a search and a clear action. Both actions
 * report through events sent to the inner editor, with the editor as their source. The trailing
 * slot follows the text and is allowed only while the editor is not empty.
 */
#include "ui/controls/FluentSearchBox.h"

#include "ui/appearance/FluentIcons.h"
#include "ui/appearance/ThemeColours.h"

#include <wx/intl.h>
#include <wx/srchctrl.h>

FluentSearchBox::FluentSearchBox(wxWindow* parent, wxWindowID id, const wxString& hint, bool withSearchButton,
                                 long textStyle)
    : FluentTextCtrl(parent, id, hint, textStyle), m_withSearchButton(withSearchButton)
{
    SetIcons();
    ShowTrailingButton(!GetTextCtrl()->IsEmpty());
    Refresh();
}

wxColour FluentSearchBox::GetIconColour() const
{
    return GetTextCtrl()->GetForegroundColour().ChangeLightness(GetThemeColours().dark ? 75 : 130);
}

void FluentSearchBox::SetIcons()
{
    const wxColour colour = GetIconColour();
    if (m_withSearchButton)
        SetLeadingButton(FluentIcons::Get(FLUENT_SEARCH_16_REGULAR, colour, wxSize(16, 16)),
                         _("Search all notes"), [this] { Search(); });
    SetTrailingButton(FluentIcons::Get(FLUENT_DISMISS_16_REGULAR, colour, wxSize(16, 16)), _("Clear text"),
                      [this] { ClearSearch(); });
}

void FluentSearchBox::OnTextChanged()
{
    ShowTrailingButton(!GetTextCtrl()->IsEmpty());
    Refresh(false);
}

// ApplyStyle calls this once the editor has its new foreground. The icon colour is derived from
// that foreground, so the icons are fetched again to match.
void FluentSearchBox::UpdateButtons()
{
    SetIcons();
}

void FluentSearchBox::Search()
{
    SetFocus();
    wxTextCtrl* editor = GetTextCtrl();
    wxCommandEvent search(wxEVT_SEARCH, editor->GetId());
    search.SetEventObject(editor);
    editor->GetEventHandler()->ProcessEvent(search);
}

void FluentSearchBox::ClearSearch()
{
    SetFocus();
    wxTextCtrl* editor = GetTextCtrl();
    // Clear sends wxEVT_TEXT, which leads to OnTextChanged and hides the clear button. The focus
    // is therefore moved to the editor first, and again after the cancel handlers have run.
    editor->Clear();
    wxCommandEvent cancel(wxEVT_SEARCH_CANCEL, editor->GetId());
    cancel.SetEventObject(editor);
    editor->GetEventHandler()->ProcessEvent(cancel);
    SetFocus();
}
