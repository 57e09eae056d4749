// A painted sample of the interface in a theme's colours: caption, a panel
// with a search field, a selected row, a folder line and a switch.
#pragma once

#include <wx/panel.h>

struct UserTheme;

class ThemePreview : public wxPanel
{
public:
    // The theme is read at every paint; it must outlive the preview.
    ThemePreview(wxWindow* parent, const UserTheme* theme);

private:
    void OnPaint(wxPaintEvent& event);

    const UserTheme* m_theme;
};
