#include "ui/appearance/InterfaceFont.h"

#include "appearance/InterfaceScale.h"
#include "ui/platform/GtkTheme.h"
#include "ui/platform/GtkWidgets.h"

#include <algorithm>
#include <memory>
#include <vector>
#include <wx/fontenum.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace
{
// The controls inside the window (not its own dialogs), split into those that
// show the font and the others.
void CollectControls(wxWindow* window, const wxFont& font, std::vector<wxWindow*>& takers,
                     std::vector<wxWindow*>& others)
{
    for (wxWindow* child : window->GetChildren())
    {
        if (child->IsTopLevel())
            continue;
        (child->GetFont() == font ? takers : others).push_back(child);
        CollectControls(child, font, takers, others);
    }
}

wxSize Larger(const wxSize& a, const wxSize& b)
{
    return wxSize(std::max(a.x, b.x), std::max(a.y, b.y));
}
} // namespace

wxFont ScaleInterfaceFont(const wxFont& font)
{
    wxFont scaled = font.IsOk() ? font : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    scaled.SetFractionalPointSize(scaled.GetFractionalPointSize() * GetInterfaceFontScale());
    return scaled;
}

wxFont GetInterfaceFont()
{
    return ScaleInterfaceFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
}

wxFont WithInstalledFace(const wxFont& font)
{
    if (!font.IsOk())
        return font;
    const wxString face = font.GetFaceName();
    if (face.empty() || wxFontEnumerator::IsValidFacename(face))
        return font;
    wxFont shown = font;
    shown.SetFaceName(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFaceName());
    return shown;
}

namespace
{
// The desktop's interface face at the size.
wxFont InterfaceFaceAt(int points)
{
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPointSize(points);
    return font;
}
} // namespace

void ApplyInterfaceFont(wxTopLevelWindow* window)
{
    if (!window)
        return;
    const wxFont font = GetInterfaceFont();
    const wxFont former = window->GetFont();
    if (former == font)
        return;
    // Read before the change: GTK passes the window's font on to controls
    // without one of their own, which then answer the new font already.
    std::vector<wxWindow*> takers, others;
    CollectControls(window, former, takers, others);
    window->SetFont(font);
    if (takers.empty() && others.empty())
        return;
    for (wxWindow* child : takers)
        child->SetFont(font);
    GtkWidgets::UpdateStylesNow(window);
    for (wxWindow* child : takers)
        child->InvalidateBestSize();
    for (wxWindow* child : others)
        child->InvalidateBestSize();
    wxSizer* sizer = window->GetSizer();
    if (!sizer)
        return;
    const wxSize fitting = sizer->ComputeFittingWindowSize(window);
    if (window->GetMinSize() != wxDefaultSize)
        window->SetMinSize(Larger(window->GetMinSize(), fitting));
    const wxRect rect = window->GetRect();
    const wxSize size = Larger(rect.GetSize(), fitting);
    if (size == rect.GetSize())
    {
        window->Layout();
        return;
    }
    window->SetSize(rect.x - (size.x - rect.width) / 2, rect.y - (size.y - rect.height) / 2, size.x, size.y);
    window->Layout();
    // A window manager may still answer the size asked for before this one
    // once it maps the window; that size is asked for again, a few times at most.
    const wxSize client = window->GetClientSize();
    auto retries = std::make_shared<int>(3);
    window->Bind(wxEVT_SIZE,
                 [window, client, retries](wxSizeEvent& event)
                 {
                     event.Skip();
                     const wxSize now = window->GetClientSize();
                     if ((now.x >= client.x && now.y >= client.y) || *retries <= 0)
                         return;
                     --*retries;
                     window->CallAfter([window, client]
                                       { window->SetClientSize(Larger(window->GetClientSize(), client)); });
                 });
}

wxFont GetDefaultNoteFont()
{
    return InterfaceFaceAt(11);
}

wxFont GetDefaultTreeFont()
{
    return InterfaceFaceAt(10);
}

double GetDisplayLengthScale()
{
    return GtkTheme::GetTextResolutionScale();
}

int FromScaledDIP(int length, const wxWindow* window)
{
    const int scaled = ScaleLength(length, GetInterfaceFontScale() * GetDisplayLengthScale());
    return window ? window->FromDIP(scaled) : wxWindow::FromDIP(scaled, nullptr);
}
