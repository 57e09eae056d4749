// The process-wide colour set every window paints with, the built-in light and
// dark sets, contrast rules (WCAG 2) and the choice of appearance.
#pragma once

#include <vector>
#include <wx/colour.h>
#include <wx/string.h>

class wxWindow;

// One complete colour set. Made by GetDefaultThemeColours (or copied from one).
struct ThemeColours
{
    bool dark = false;
    wxColour WindowBackground;
    wxColour SurfaceBackground;
    wxColour ControlBackground;
    wxColour Text;
    wxColour SecondaryText;
    wxColour Border;
    wxColour Accent;
    wxColour Selection;
    wxColour NavigationSelection;
    wxColour NavigationSelectionText;
    wxColour ToggleOff;
    wxColour ToggleKnob;
};

// One row of the colour-role table; key is also the configuration key.
struct ThemeColourRole
{
    const char* key;
    wxString label;
    wxString group;
    wxColour ThemeColours::*member;
};

// Appearance values of /Options/Theme and GetThemeAppearance.
enum ThemeAppearance
{
    THEME_APPEARANCE_SYSTEM = 0,
    THEME_APPEARANCE_LIGHT = 1,
    THEME_APPEARANCE_DARK = 2,
};

const ThemeColours& GetThemeColours();
ThemeColours GetDefaultThemeColours(bool dark);
// The built-in set with the system accent fitted to it.
ThemeColours GetSystemThemeColours(bool dark);
// The system (GTK theme's) accent fitted to the set, or the set's own accent.
wxColour GetSystemAccentColour(const ThemeColours& colours);
// The first candidate with enough contrast, else the last candidate mixed one
// per cent at a time towards white (dark set) or black (light set) until it
// has; the set's own accent when there is no candidate or nothing passes.
wxColour FitAccentColour(const ThemeColours& colours, const std::vector<wxColour>& candidates);
// Contrast of at least 4.5 against the window, surface, control and selection backgrounds.
bool AccentHasContrast(const ThemeColours& colours, const wxColour& candidate);
double RelativeLuminance(const wxColour& colour);
// Per channel (p * b + (100 - p) * a) / 100, alpha 255.
wxColour MixColours(const wxColour& a, const wxColour& b, int percent);
// Text of a disabled control: faded well towards the surface, where the
// secondary text of a description stays readable.
wxColour DisabledTextColour(const ThemeColours& colours);
double ContrastRatio(const wxColour& a, const wxColour& b);
// Black or white, whichever reads better on the set's accent (a tie gives black).
wxColour GetContrastingTextColour(const ThemeColours& colours);

// Requests an appearance from the toolkit (0 system, 1 light, 2 dark); the
// application object calls it with GetThemeAppearance() before UpdateThemeColours.
void RequestThemeAppearance(int appearance);
// Whether the requested appearance is dark (for "system": the GTK theme's).
bool IsThemeAppearanceDark();
// Rebuilds the current set for the appearance and the chosen user theme.
void UpdateThemeColours();
int GetThemeAppearance();
wxString GetCustomThemeId();
const std::vector<ThemeColourRole>& GetThemeColourRoles();
// Themes a top-level window or dialog: colours when it has a caption, the dark
// or light variant of the toolkit theme and the program's style sheet.
void ApplyWindowTheme(wxWindow* window);
// "#RRGGBB" in upper case; the alpha channel is left out.
wxString ColourToHtml(const wxColour& colour);
wxColour ReadColourOption(const wxString& key, const wxColour& fallback);
bool UseThemeNoteColours();
bool UseThemeTreeColours();
