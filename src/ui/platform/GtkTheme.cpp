/*
 * Reads the user's GTK theme and applies the program's own dark preference and style sheet on top
 * of it. Two function-level statics carry the state: one keeps the user's original dark
 * preference, the other the CSS provider and its text. The original preference is saved before the
 * program's first change, and IsSystemThemeDark depends on that to tell the user's choice from the
 * program's. Without a default screen the setters do nothing and the queries fall back to neutral
 * answers.
 */
#include "ui/platform/GtkTheme.h"

#include <cctype>
#include <cstdlib>
#include <gtk/gtk.h>

namespace GtkTheme
{
namespace
{
struct PreferDarkState
{
    bool saved = false;
    bool userValue = false;
    // True while the program's setting differs from userValue; it goes back to false once both
    // agree.
    bool changed = false;
};

PreferDarkState& State()
{
    static PreferDarkState state;
    return state;
}

GtkSettings* Settings()
{
    // The settings object belongs to a screen, so without a display null is returned and callers
    // must check for it.
    return gdk_screen_get_default() ? gtk_settings_get_default() : nullptr;
}

bool ReadPreferDark(GtkSettings* settings)
{
    gboolean value = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &value, nullptr);
    return value != FALSE;
}

void SaveUserPreference(GtkSettings* settings)
{
    PreferDarkState& state = State();
    // Read once only: after SetPreferDarkTheme the property holds the program's value, and a
    // second read would lose the user's.
    if (!state.saved)
    {
        state.userValue = ReadPreferDark(settings);
        state.saved = true;
    }
}

std::string Lower(const char* text)
{
    std::string out = text ? text : "";
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string ThemeName()
{
    // GTK_THEME overrides the theme setting within GTK itself, so it is looked at first. The
    // result is in lower case, so "Adwaita:dark" and "HighContrast" match the searches below.
    const char* forced = std::getenv("GTK_THEME");
    if (forced && *forced)
        return Lower(forced);
    GtkSettings* settings = Settings();
    if (!settings)
        return std::string();
    gchar* name = nullptr;
    // g_object_get returns a newly allocated string, or null, which Lower turns into an empty one.
    g_object_get(settings, "gtk-theme-name", &name, nullptr);
    std::string out = Lower(name);
    g_free(name);
    return out;
}

bool LookupThemeColour(const char* name, GdkRGBA& colour)
{
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen)
        return false;
    // A style context with a bare window path gives the theme's named colours without creating a
    // widget.
    GtkStyleContext* context = gtk_style_context_new();
    GtkWidgetPath* path = gtk_widget_path_new();
    gtk_widget_path_append_type(path, GTK_TYPE_WINDOW);
    gtk_style_context_set_path(context, path);
    gtk_style_context_set_screen(context, screen);
    const bool found = gtk_style_context_lookup_color(context, name, &colour) != FALSE;
    gtk_widget_path_unref(path);
    g_object_unref(context);
    return found;
}

double Luminance(const GdkRGBA& c)
{
    // The weights add up to 1, so black gives 0 and white 1; the result serves only to compare two
    // colours.
    return 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue;
}

uint8_t Channel(double value)
{
    // Adding 0.5 rounds to the nearest step: 0.5 becomes 128. A value of 1.0 gives 255.5 and is
    // held at 255.
    const double scaled = value * 255.0 + 0.5;
    return static_cast<uint8_t>(scaled < 0 ? 0 : scaled > 255 ? 255 : scaled);
}

struct CssState
{
    GtkCssProvider* provider = nullptr;
    std::string text;
};

CssState& Css()
{
    static CssState css;
    return css;
}
} // namespace

void SetPreferDarkTheme(bool dark)
{
    GtkSettings* settings = Settings();
    if (!settings)
        return;
    SaveUserPreference(settings);
    // For a user value of false, asking for dark sets this and asking for light clears it again.
    State().changed = dark != State().userValue;
    // Written only when different, to spare the widgets a needless restyle.
    if (ReadPreferDark(settings) != dark)
        g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

void RestorePreferDarkTheme()
{
    if (State().saved)
        SetPreferDarkTheme(State().userValue);
}

bool IsSystemThemeDark()
{
    GtkSettings* settings = Settings();
    if (!settings)
        return false;
    const std::string name = ThemeName();
    if (name.find("dark") != std::string::npos)
        return true;
    SaveUserPreference(settings);
    if (State().userValue)
        return true;
    // The colours now come from the dark variant the program asked for and say nothing about the
    // user's theme.
    if (State().changed)
        return false;
    GdkRGBA background, foreground;
    // Both colours are needed; a background darker than its text means a dark theme.
    if (LookupThemeColour("theme_bg_color", background) && LookupThemeColour("theme_fg_color", foreground))
        return Luminance(background) < Luminance(foreground);
    return false;
}

bool IsHighContrast()
{
    return ThemeName().find("highcontrast") != std::string::npos;
}

bool GetThemeAccent(Rgb& accent)
{
    GdkRGBA colour;
    if (!LookupThemeColour("theme_selected_bg_color", colour))
        return false;
    accent = {Channel(colour.red), Channel(colour.green), Channel(colour.blue)};
    return true;
}

double GetTextResolutionScale()
{
    GdkScreen* screen = gdk_screen_get_default();
    // GDK reports -1 when no resolution is set. A resolution of 120 gives 120 / 96 = 1.25.
    const double resolution = screen ? gdk_screen_get_resolution(screen) : -1.0;
    return resolution > 0 ? resolution / 96.0 : 1.0;
}

bool SetApplicationCss(const std::string& css)
{
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen)
        return false;
    CssState& state = Css();
    if (state.provider && state.text == css)
        return true;
    if (!state.provider)
    {
        // The provider is added to the screen once and kept; later calls replace its contents, so
        // sheets do not pile up.
        state.provider = gtk_css_provider_new();
        gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(state.provider),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    // GTK returns FALSE for faulty CSS only when it is given a place for the error.
    GError* error = nullptr;
    const bool loaded = gtk_css_provider_load_from_data(state.provider, css.data(),
                                                        static_cast<gssize>(css.size()), &error) != FALSE;
    if (error)
        g_error_free(error);
    // A rejected sheet leaves the text empty, so passing the same text again loads it again and
    // does not count as unchanged.
    state.text = loaded ? css : std::string();
    return loaded;
}

const std::string& GetApplicationCss()
{
    return Css().text;
}
} // namespace GtkTheme
