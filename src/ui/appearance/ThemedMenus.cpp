/*
 * Restyles GTK menus by refreshing the program's style sheet and then, for a menu bar, updating
 * the styles through its whole menu tree before repainting. RefreshMenuBarThemes does this for the
 * frames among the top-level windows.
 */
#include "ui/appearance/ThemedMenus.h"

#include "ui/appearance/AppearanceCss.h"
#include "ui/platform/GtkWidgets.h"

#include <wx/frame.h>
#include <wx/menu.h>

void ApplyMenuTheme(wxMenu* menu)
{
    if (!menu)
        return;
    RefreshAppearanceCss();
}

namespace
{
void UpdateMenuStyles(wxMenu* menu)
{
    GtkWidgets::UpdateMenuStylesNow(menu);
    for (wxMenuItem* item : menu->GetMenuItems())
        if (wxMenu* sub = item->GetSubMenu())
            UpdateMenuStyles(sub);
}
} // namespace

void ApplyMenuBarTheme(wxFrame* frame)
{
    if (!frame)
        return;
    wxMenuBar* bar = frame->GetMenuBar();
    if (!bar)
        return;
    RefreshAppearanceCss();
    // Menus that opened before keep their former size until restyled.
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        UpdateMenuStyles(bar->GetMenu(i));
    bar->Refresh();
    frame->Refresh();
}

void RefreshMenuBarThemes()
{
    // Refreshed here as well, so the style sheet is current even when no frame has a menu bar.
    RefreshAppearanceCss();
    for (wxWindow* window : wxTopLevelWindows)
    {
        if (wxFrame* frame = dynamic_cast<wxFrame*>(window))
            ApplyMenuBarTheme(frame);
    }
}
