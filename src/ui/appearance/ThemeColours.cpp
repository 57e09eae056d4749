/*
 * Keeps the one current set of interface colours and applies it to windows. RequestThemeAppearance
 * records the wish for light, dark or the system's choice; UpdateThemeColours builds a set from
 * it, or takes a user theme instead, and stores it; ApplyWindowTheme then hands the stored set to
 * a window, GTK and the style sheet. A later step sees a change only after the earlier one has
 * run. The contrast functions serve to make the desktop's accent colour readable on the
 * backgrounds.
 */
#include "ui/appearance/ThemeColours.h"

#include "ui/appearance/AppearanceCss.h"
#include "ui/appearance/UserThemes.h"
#include "ui/platform/GtkTheme.h"

#include <cmath>
#include <wx/config.h>
#include <wx/intl.h>
#include <wx/window.h>

namespace
{
// Holds the light defaults until UpdateThemeColours first runs.
ThemeColours& CurrentColours()
{
    static ThemeColours current = GetDefaultThemeColours(false);
    return current;
}

int& RequestedAppearance()
{
    static int appearance = THEME_APPEARANCE_SYSTEM;
    return appearance;
}

// Undoes the sRGB curve, giving 0 to 1 in linear light: channel 128 is 0.502 and becomes about
// 0.216. Luminance can only be summed from linear values.
double LinearChannel(unsigned char channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The contrast calculation ignores alpha, so a colour is made opaque for the result to hold on
// screen.
wxColour Opaque(const wxColour& colour)
{
    return wxColour(colour.Red(), colour.Green(), colour.Blue(), wxALPHA_OPAQUE);
}

// True only when neither colour is stored; a single stored one counts as the user's own choice.
bool ThemeColourDefault(const wxString& foregroundKey, const wxString& backgroundKey)
{
    wxConfigBase* config = wxConfigBase::Get();
    return !config->Exists(foregroundKey) && !config->Exists(backgroundKey);
}
} // namespace

// The reference stays valid, but its contents change with UpdateThemeColours. Copy the set to
// compare old with new.
const ThemeColours& GetThemeColours()
{
    return CurrentColours();
}

ThemeColours GetDefaultThemeColours(bool dark)
{
    ThemeColours c;
    c.dark = dark;
    if (dark)
    {
        c.WindowBackground = wxColour(0x20, 0x20, 0x20);
        c.SurfaceBackground = wxColour(0x27, 0x27, 0x27);
        c.ControlBackground = wxColour(0x1F, 0x1F, 0x1F);
        c.Text = wxColour(0xFF, 0xFF, 0xFF);
        c.SecondaryText = wxColour(0xC8, 0xC8, 0xC8);
        c.Border = wxColour(0x3A, 0x3A, 0x3A);
        c.Accent = wxColour(0x60, 0xCD, 0xFF);
        c.Selection = wxColour(0x3A, 0x3A, 0x3A);
        c.NavigationSelection = wxColour(0x30, 0x4F, 0x6E);
        c.ToggleOff = wxColour(0x59, 0x59, 0x59);
    }
    else
    {
        c.WindowBackground = wxColour(0xF3, 0xF3, 0xF3);
        c.SurfaceBackground = wxColour(0xFB, 0xFB, 0xFB);
        c.ControlBackground = wxColour(0xFF, 0xFF, 0xFF);
        c.Text = wxColour(0x1B, 0x1B, 0x1B);
        c.SecondaryText = wxColour(0x5A, 0x5A, 0x5A);
        c.Border = wxColour(0xE0, 0xE0, 0xE0);
        c.Accent = wxColour(0x00, 0x5F, 0xB8);
        c.Selection = wxColour(0xE6, 0xE6, 0xE6);
        c.NavigationSelection = wxColour(0xDC, 0xEB, 0xFA);
        c.ToggleOff = wxColour(0x85, 0x85, 0x85);
    }
    // Stands after the branches because it copies the text colour chosen there.
    c.NavigationSelectionText = c.Text;
    c.ToggleKnob = wxColour(255, 255, 255, 255);
    return c;
}

ThemeColours GetSystemThemeColours(bool dark)
{
    ThemeColours colours = GetDefaultThemeColours(dark);
    // The accent is fitted against the backgrounds just filled in, so the defaults have to come
    // first.
    colours.Accent = GetSystemAccentColour(colours);
    return colours;
}

// percent is the share of b: 0 gives a and 100 gives b. The division cuts off fractions, and the
// result is opaque.
wxColour MixColours(const wxColour& a, const wxColour& b, int percent)
{
    auto mix = [percent](int x, int y)
    { return static_cast<unsigned char>((percent * y + (100 - percent) * x) / 100); };
    return wxColour(mix(a.Red(), b.Red()), mix(a.Green(), b.Green()), mix(a.Blue(), b.Blue()), 255);
}

// In the light defaults, text 27 on surface 251 gives (62 * 251 + 38 * 27) / 100 = 165, a mid
// grey.
wxColour DisabledTextColour(const ThemeColours& colours)
{
    return MixColours(colours.Text, colours.SurfaceBackground, 62);
}

double RelativeLuminance(const wxColour& colour)
{
    return 0.2126 * LinearChannel(colour.Red()) + 0.7152 * LinearChannel(colour.Green()) +
           0.0722 * LinearChannel(colour.Blue());
}

// The order of the colours does not matter. The result runs from 1 for equal colours to 21 for
// black and white, and the 0.05 keeps black from dividing by zero.
double ContrastRatio(const wxColour& a, const wxColour& b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The candidate must reach 4.5 on all four backgrounds; one miss rejects it.
bool AccentHasContrast(const ThemeColours& colours, const wxColour& candidate)
{
    for (const wxColour* background : {&colours.WindowBackground, &colours.SurfaceBackground,
                                       &colours.ControlBackground, &colours.Selection})
    {
        if (ContrastRatio(candidate, *background) < 4.5)
            return false;
    }
    return true;
}

// The light default accent has about 3.3 against black and 6.3 against white, so it gets white
// text; a tie gives black.
wxColour GetContrastingTextColour(const ThemeColours& colours)
{
    const wxColour black(0, 0, 0);
    const wxColour white(255, 255, 255);
    return ContrastRatio(colours.Accent, black) >= ContrastRatio(colours.Accent, white) ? black : white;
}

// Takes the first candidate with enough contrast, so their order is their priority. If none has
// it, the last one is changed until it fits.
wxColour FitAccentColour(const ThemeColours& colours, const std::vector<wxColour>& candidates)
{
    if (candidates.empty())
        return colours.Accent;
    for (const wxColour& candidate : candidates)
    {
        if (AccentHasContrast(colours, Opaque(candidate)))
            return Opaque(candidate);
    }
    const wxColour last = candidates.back();
    const int target = colours.dark ? 255 : 0;
    // Moves towards white on a dark theme and black on a light one, 1 percent at a time, and stops
    // at the first fit to stay close to the wanted colour. On a light theme a channel of 200 is
    // 180 at step 10.
    for (int i = 1; i <= 100; ++i)
    {
        const auto mix = [&](unsigned char c) { return (c * (100 - i) + target * i) / 100; };
        const wxColour mixed(mix(last.Red()), mix(last.Green()), mix(last.Blue()), wxALPHA_OPAQUE);
        if (AccentHasContrast(colours, mixed))
            return mixed;
    }
    // Reached when even plain white or black lacks contrast, as on mid-grey backgrounds.
    return colours.Accent;
}

// Without an accent from the desktop the set's own is kept.
wxColour GetSystemAccentColour(const ThemeColours& colours)
{
    GtkTheme::Rgb accent;
    if (!GtkTheme::GetThemeAccent(accent))
        return colours.Accent;
    return FitAccentColour(colours, {wxColour(accent.red, accent.green, accent.blue)});
}

// Unknown values count as the system's choice. The stored colours do not change here;
// UpdateThemeColours has to follow.
void RequestThemeAppearance(int appearance)
{
    if (appearance != THEME_APPEARANCE_LIGHT && appearance != THEME_APPEARANCE_DARK)
        appearance = THEME_APPEARANCE_SYSTEM;
    RequestedAppearance() = appearance;
    if (appearance == THEME_APPEARANCE_SYSTEM)
        GtkTheme::RestorePreferDarkTheme();
    else
        GtkTheme::SetPreferDarkTheme(appearance == THEME_APPEARANCE_DARK);
}

bool IsThemeAppearanceDark()
{
    switch (RequestedAppearance())
    {
    case THEME_APPEARANCE_LIGHT:
        return false;
    case THEME_APPEARANCE_DARK:
        return true;
    default:
        return GtkTheme::IsSystemThemeDark();
    }
}

// A user theme replaces the whole set, accent included, with no contrast fitting. If its id is not
// found, the system set stays.
void UpdateThemeColours()
{
    ThemeColours colours = GetSystemThemeColours(IsThemeAppearanceDark());
    const wxString customId = GetCustomThemeId();
    if (!customId.empty())
    {
        const std::vector<UserTheme> themes = LoadUserThemes();
        // theme points into themes, so the colours are copied before that list goes away.
        if (const UserTheme* theme = FindUserTheme(themes, customId))
            colours = theme->colours;
    }
    CurrentColours() = colours;
}

int GetThemeAppearance()
{
    wxConfigBase* config = wxConfigBase::Get(false);
    if (!config)
        return THEME_APPEARANCE_SYSTEM;
    const wxString customId = GetCustomThemeId();
    if (!customId.empty())
    {
        const std::vector<UserTheme> themes = LoadUserThemes();
        const UserTheme* theme = FindUserTheme(themes, customId);
        // A chosen theme that is not found means the system's choice; the light or dark option is
        // not consulted.
        if (!theme)
            return THEME_APPEARANCE_SYSTEM;
        return theme->colours.dark ? THEME_APPEARANCE_DARK : THEME_APPEARANCE_LIGHT;
    }
    const long value = config->ReadLong("/Options/Theme", 0);
    // A stored value outside 0 to 2, such as 7, is treated as the system's choice.
    return value >= 0 && value <= 2 ? static_cast<int>(value) : THEME_APPEARANCE_SYSTEM;
}

// Empty means that no user theme is chosen, or that there is no configuration yet.
wxString GetCustomThemeId()
{
    wxConfigBase* config = wxConfigBase::Get(false);
    return config ? config->Read("/Options/CustomTheme", wxString()) : wxString();
}

const std::vector<ThemeColourRole>& GetThemeColourRoles()
{
    // Built at the first call, so the labels stay in the language active then; set the language
    // before. Roles of one group stand side by side.
    static const std::vector<ThemeColourRole> roles = {
        {"WindowBackground", _("Window background"), _("Backgrounds"), &ThemeColours::WindowBackground},
        {"SurfaceBackground", _("Panel background"), _("Backgrounds"), &ThemeColours::SurfaceBackground},
        {"ControlBackground", _("Field and list background"), _("Backgrounds"),
         &ThemeColours::ControlBackground},
        {"Text", _("Text"), _("Text"), &ThemeColours::Text},
        {"SecondaryText", _("Secondary text and icons"), _("Text"), &ThemeColours::SecondaryText},
        {"Accent", _("Accent"), _("Selection and states"), &ThemeColours::Accent},
        {"Selection", _("Selected item background"), _("Selection and states"), &ThemeColours::Selection},
        {"NavigationSelection", _("Selected settings page"), _("Selection and states"),
         &ThemeColours::NavigationSelection},
        {"NavigationSelectionText", _("Selected settings page text"), _("Selection and states"),
         &ThemeColours::NavigationSelectionText},
        {"Border", _("Borders"), _("Controls"), &ThemeColours::Border},
        {"ToggleOff", _("Switch background when off"), _("Controls"), &ThemeColours::ToggleOff},
        {"ToggleKnob", _("Switch knob when off"), _("Controls"), &ThemeColours::ToggleKnob},
    };
    return roles;
}

void ApplyWindowTheme(wxWindow* window)
{
    if (!window)
        return;
    const ThemeColours& colours = GetThemeColours();
    // Only a window with a title bar gets the colours directly. The two steps after this act on
    // the whole program, whichever window is passed.
    if (window->HasFlag(wxCAPTION))
    {
        window->SetBackgroundColour(colours.WindowBackground);
        window->SetForegroundColour(colours.Text);
    }
    // The title bar, frame and native widgets follow GTK's dark or light variant.
    GtkTheme::SetPreferDarkTheme(colours.dark);
    RefreshAppearanceCss();
}

wxString ColourToHtml(const wxColour& colour)
{
    return colour.IsOk() ? wxString::Format("#%02X%02X%02X", colour.Red(), colour.Green(), colour.Blue())
                         : wxString();
}

// A missing, empty or unreadable value gives the fallback.
wxColour ReadColourOption(const wxString& key, const wxColour& fallback)
{
    const wxString text = wxConfigBase::Get()->Read(key, wxString());
    if (text.empty())
        return fallback;
    wxColour colour;
    return colour.Set(text) && colour.IsOk() ? colour : fallback;
}

// A stored switch decides. Without one, theme colours are used unless a note colour was stored.
bool UseThemeNoteColours()
{
    const bool byDefault = ThemeColourDefault("/Options/ForegroundColour", "/Options/BackgroundColour");
    return wxConfigBase::Get()->ReadBool("/Options/UseThemeNoteColours", byDefault);
}

// Works as for the notes but with its own keys, so the tree can differ from them.
bool UseThemeTreeColours()
{
    const bool byDefault =
        ThemeColourDefault("/Options/TreeForegroundColour", "/Options/TreeBackgroundColour");
    return wxConfigBase::Get()->ReadBool("/Options/UseThemeTreeColours", byDefault);
}
