// The program's own flat tooltips: shown after the mouse has rested on a
// registered window (or a tool of a toolbar whose native tooltips are off)
// for one second, in the theme colours, never taking focus or mouse input.
#pragma once

#include <vector>
#include <wx/popupwin.h>
#include <wx/string.h>

class FluentToolTip : public wxPopupWindow
{
public:
    explicit FluentToolTip(wxWindow* parent);
    ~FluentToolTip() override;
    bool Show(bool show = true) override;

    // Wraps and sizes the text for the mouse position and shows the tip there.
    // False when no display area can be found for the position.
    bool ShowText(const wxString& text, const wxPoint& mouse);
    const std::vector<wxString>& GetLines() const { return m_lines; }

private:
    void OnPaint(wxPaintEvent& event);

    std::vector<wxString> m_lines;
    int m_lineHeight = 0;
};

// Registers the text shown for the window (an empty text unregisters it) and
// switches its native tooltip off. A null window is ignored.
void SetFluentToolTip(wxWindow* window, const wxString& text);
// Switches a toolbar's native tool tips off; its tools' short help texts are
// shown as fluent tooltips instead.
void SuppressNativeToolTips(wxWindow* window);
void HideFluentToolTip();
// The tip window currently in use, or nullptr.
FluentToolTip* GetFluentToolTipWindow();
