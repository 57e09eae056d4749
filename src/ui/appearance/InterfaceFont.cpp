#include "ui/appearance/InterfaceFont.h"

#include "appearance/InterfaceScale.h"
#include "ui/platform/GtkTheme.h"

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

wxFont GetDefaultNoteFont()
{
    return wxFont(wxFontInfo(11).FaceName("Segoe UI"));
}

wxFont GetDefaultTreeFont()
{
    return wxFont(wxFontInfo(10).FaceName("Segoe UI"));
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
