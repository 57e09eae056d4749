// Drawing of the note toolbar (a wxAuiToolBar) in the theme colours: a flat
// background, a rounded hover and pressed highlight, and a drop-down arrow in
// the text colour (the disabled icon colour while the tool is disabled).
#pragma once

#include <wx/aui/auibar.h>

class NoteToolbarArt : public wxAuiGenericToolBarArt
{
public:
    NoteToolbarArt();
    wxAuiToolBarArt* Clone() override;
    // Takes the current theme colours.
    void UpdateColoursFromSystem() override;
    void DrawBackground(wxDC& dc, wxWindow* window, const wxRect& rect) override;
    void DrawPlainBackground(wxDC& dc, wxWindow* window, const wxRect& rect) override;
    void DrawButton(wxDC& dc, wxWindow* window, const wxAuiToolBarItem& item, const wxRect& rect) override;
    void DrawDropDownButton(wxDC& dc, wxWindow* window, const wxAuiToolBarItem& item,
                            const wxRect& rect) override;
    void DrawSeparator(wxDC& dc, wxWindow* window, const wxRect& rect) override;

private:
    void DrawHighlight(wxDC& dc, const wxAuiToolBarItem& item, const wxRect& rect) const;
    void DrawBitmap(wxDC& dc, wxWindow* window, const wxAuiToolBarItem& item, const wxRect& rect) const;

    wxColour m_background;
    wxColour m_text;
    wxColour m_border;
    wxColour m_hover;
    wxColour m_pressed;
};
