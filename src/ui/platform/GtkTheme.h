// The GTK side of the program's appearance: the dark-theme preference, what the
// user's GTK theme is (dark, high contrast, its accent) and the one style sheet
// (CSS provider) the program lays over the theme.
#pragma once

#include <cstdint>
#include <string>

namespace GtkTheme
{
struct Rgb
{
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

// Sets gtk-application-prefer-dark-theme; the user's own value is remembered
// first so that the system's appearance can still be told.
void SetPreferDarkTheme(bool dark);
// Restores the user's own preference.
void RestorePreferDarkTheme();
// Whether the user's GTK theme is dark (theme name, GTK_THEME, the user's own
// dark preference or, while the program has not changed it, the theme's colours).
bool IsSystemThemeDark();
// A high-contrast theme: the program then leaves menus to the theme.
bool IsHighContrast();
// The theme's selection colour, which serves as the system accent.
bool GetThemeAccent(Rgb& accent);
// The screen's text resolution against 96 DPI (Xft.dpi; GTK's own window
// scale factor is applied by GTK itself): 1.0 when it cannot be told.
double GetTextResolutionScale();
// Installs or replaces the program's style sheet for the default screen; an
// unchanged text is not loaded again. Returns false when GTK rejects it.
bool SetApplicationCss(const std::string& css);
// The style sheet last installed.
const std::string& GetApplicationCss();
} // namespace GtkTheme
