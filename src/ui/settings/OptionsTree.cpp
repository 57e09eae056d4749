#include "ui/settings/OptionsTree.h"

#include "appearance/FluentIconResources.h"
#include "appearance/InterfaceScale.h"
#include "ui/appearance/FluentIcons.h"
#include "ui/appearance/InterfaceFont.h"
#include "ui/appearance/ThemeColours.h"

#include <wx/imaglist.h>

namespace
{
const FluentIconId kPageIcons[] = {FLUENT_HOME_16_REGULAR,           FLUENT_KEYBOARD_16_REGULAR,
                                   FLUENT_SETTINGS_16_REGULAR,       FLUENT_DATABASE_16_REGULAR,
                                   FLUENT_SAVE_16_REGULAR,           FLUENT_ARROW_SYNC_16_REGULAR,
                                   FLUENT_FILTER_DISMISS_16_REGULAR, FLUENT_INFO_16_REGULAR};
} // namespace

OptionsTree::OptionsTree(wxWindow* parent, wxWindowID id)
    : wxTreeCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_NO_LINES | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT |
                     wxTR_FULL_ROW_HIGHLIGHT | wxBORDER_NONE,
                 wxDefaultValidator, "treeCtrl")
{
    wxFont font = GetInterfaceFont();
    font.SetFractionalPointSize(font.GetFractionalPointSize() * 1.3);
    SetFont(font);
    ApplyStyle();
    Bind(wxEVT_SYS_COLOUR_CHANGED,
         [this](wxSysColourChangedEvent& event)
         {
             ApplyStyle();
             event.Skip();
         });
    Bind(wxEVT_DPI_CHANGED,
         [this](wxDPIChangedEvent& event)
         {
             ApplyStyle();
             event.Skip();
         });
}

void OptionsTree::ApplyStyle()
{
    const ThemeColours& colours = GetThemeColours();
    SetBackgroundColour(colours.SurfaceBackground);
    SetForegroundColour(colours.Text);
    const int side = ScaleLength(20, GetInterfaceFontScale());
    auto* images = new wxImageList(side, side, true, static_cast<int>(std::size(kPageIcons)));
    for (FluentIconId icon : kPageIcons)
        images->Add(FluentIcons::Get(icon, colours.Text, wxSize(side, side)).GetBitmap(wxSize(side, side)));
    AssignImageList(images);
    SetIndent(FromDIP(ScaleLength(12, GetInterfaceFontScale())));
    SetSpacing(FromDIP(ScaleLength(6, GetInterfaceFontScale())));
    Refresh();
}

int OptionsTree::GetRowHeight() const
{
    return std::max(FromDIP(14) + GetCharHeight(), FromDIP(ScaleLength(42, GetInterfaceFontScale())));
}
