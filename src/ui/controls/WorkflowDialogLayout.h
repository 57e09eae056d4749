// The layout of dialogs that lead through a task: a vertically scrolling
// content panel, a separator line and a button row; wrapped labels that
// re-wrap with the width; the focused control scrolled into view; the dialog
// sized to its content within the display's work area.
#pragma once

#include <wx/gdicmn.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

class wxBoxSizer;
class wxDialog;

namespace WorkflowDialogLayout
{
// Prepares the dialog (font, theme, main sizer) and returns its content panel
// ("WorkflowContent", with a vertical sizer); buttons receives the button row.
wxScrolledWindow* CreateContentPanel(wxDialog* dialog, wxBoxSizer*& buttons);
// Sizes the dialog to its content within the area and moves it inside; an
// empty area stands for the primary display's work area.
void FitDialog(wxDialog* dialog, wxScrolledWindow* content, const wxRect& area);
// The work area of the display that shows the window (not shown yet: its
// parent's), or of the primary display when none is found.
wxRect GetDisplayArea(const wxWindow* window);
// The area itself when it is not empty, else the primary display's work area.
wxRect UsableDisplayArea(const wxRect& area);
void OnContentChildFocus(wxChildFocusEvent& event);
void ScrollFocusedChildIntoView(wxScrolledWindow* content);

// A label that keeps its full text and wraps it to its own width.
class WrappedLabel : public wxStaticText
{
public:
    WrappedLabel(wxWindow* parent, wxScrolledWindow* relayoutOwner, const wxString& text, bool secondary);
    // Wraps the text to the width; false when the width is below 1 or unchanged.
    bool WrapToWidth(int width);
    const wxString& GetFullText() const { return m_text; }

private:
    wxWeakRef<wxScrolledWindow> m_owner;
    wxString m_text;
    int m_lastWidth = 0;
};
} // namespace WorkflowDialogLayout
