#include "ui/appearance/ThemedMenus.h"

#include "ui/appearance/AppearanceCss.h"

#include <wx/frame.h>
#include <wx/menu.h>

void ApplyMenuTheme(wxMenu* menu)
{
    if (!menu)
        return;
    RefreshAppearanceCss();
}

void ApplyMenuBarTheme(wxFrame* frame)
{
    if (!frame)
        return;
    wxMenuBar* bar = frame->GetMenuBar();
    if (!bar)
        return;
    RefreshAppearanceCss();
    bar->Refresh();
    frame->Refresh();
}

void RefreshMenuBarThemes()
{
    RefreshAppearanceCss();
    for (wxWindow* window : wxTopLevelWindows)
    {
        if (wxFrame* frame = dynamic_cast<wxFrame*>(window))
            ApplyMenuBarTheme(frame);
    }
}
