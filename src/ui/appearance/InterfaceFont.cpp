#include "ui/appearance/InterfaceFont.h"

#include "appearance/InterfaceScale.h"
#include "ui/platform/GtkTheme.h"

#include <wx/fontenum.h>
#include <wx/settings.h>
#include <wx/window.h>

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
