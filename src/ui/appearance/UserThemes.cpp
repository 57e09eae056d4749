/*
 * Stores the user's themes in the configuration and reads them back, one group per theme id with
 * the name, the dark flags and two colour sets below it. Reading starts from a built-in set and
 * overlays the stored colours role by role, so GetThemeColourRoles decides both what is saved and
 * what is read. Saving deletes the whole group first: a caller has to pass the full list, not just
 * the changed themes.
 */
#include "ui/appearance/UserThemes.h"

#include <wx/config.h>

namespace
{
const wxString kGroup = "/UserThemes";

// A stored colour that parses replaces the built-in one; alpha is not stored.
void ReadColour(wxConfigBase& config, const wxString& key, wxColour& colour)
{
    wxString text;
    if (!config.Read(key, &text) || text.empty())
        return;
    // Parsed into a separate colour, so a text that fails leaves the built-in one untouched.
    wxColour parsed;
    if (parsed.Set(text) && parsed.IsOk())
        colour = wxColour(parsed.Red(), parsed.Green(), parsed.Blue(), wxALPHA_OPAQUE);
}

ThemeColours ReadColours(wxConfigBase& config, const wxString& prefix, bool dark)
{
    ThemeColours colours = GetDefaultThemeColours(dark);
    for (const ThemeColourRole& role : GetThemeColourRoles())
        ReadColour(config, prefix + role.key, colours.*role.member);
    return colours;
}
} // namespace

std::vector<UserTheme> LoadUserThemes(wxConfigBase& config)
{
    std::vector<UserTheme> themes;
    if (!config.HasGroup(kGroup))
        return themes;
    // The ids are collected first and the old path is put back, so the caller's current path
    // survives and the reads below use absolute keys.
    const wxString oldPath = config.GetPath();
    config.SetPath(kGroup);
    std::vector<wxString> ids;
    wxString id;
    long cookie = 0;
    for (bool more = config.GetFirstGroup(id, cookie); more; more = config.GetNextGroup(id, cookie))
        ids.push_back(id);
    config.SetPath(oldPath);

    for (const wxString& themeId : ids)
    {
        const wxString prefix = kGroup + "/" + themeId;
        UserTheme theme;
        theme.id = themeId;
        theme.name = config.Read(prefix + "/Name", wxString());
        const bool dark = config.ReadBool(prefix + "/Dark", false);
        // Without an OriginalDark entry the original set takes the dark flag of the current one,
        // and with it the matching built-in colours.
        const bool originalDark = config.ReadBool(prefix + "/OriginalDark", dark);
        theme.colours = ReadColours(config, prefix + "/Colours/", dark);
        theme.originalColours = ReadColours(config, prefix + "/Original/", originalDark);
        if (!theme.name.empty())
            themes.push_back(std::move(theme));
    }
    return themes;
}

std::vector<UserTheme> LoadUserThemes()
{
    wxConfigBase* config = wxConfigBase::Get(false);
    return config ? LoadUserThemes(*config) : std::vector<UserTheme>();
}

void LoadUserThemes(std::vector<UserTheme>& themes)
{
    themes = LoadUserThemes();
}

void SaveUserThemes(wxConfigBase& config, const std::vector<UserTheme>& themes)
{
    config.DeleteGroup(kGroup);
    for (const UserTheme& theme : themes)
    {
        // An id names one group directly under /UserThemes: an empty one or one
        // with a path separator would write over other entries.
        if (theme.id.empty() || theme.id.Contains("/") || theme.id == "." || theme.id == "..")
            continue;
        const wxString prefix = kGroup + "/" + theme.id;
        config.Write(prefix + "/Name", theme.name);
        config.Write(prefix + "/Dark", theme.colours.dark);
        config.Write(prefix + "/OriginalDark", theme.originalColours.dark);
        for (const ThemeColourRole& role : GetThemeColourRoles())
        {
            config.Write(prefix + "/Colours/" + role.key, ColourToHtml(theme.colours.*role.member));
            config.Write(prefix + "/Original/" + role.key, ColourToHtml(theme.originalColours.*role.member));
        }
    }
}

void SaveUserThemes(const std::vector<UserTheme>& themes)
{
    SaveUserThemes(*wxConfigBase::Get(), themes);
}

// The result points into the caller's vector and stays valid only until that vector is changed or
// destroyed. With duplicate ids the first one wins.
const UserTheme* FindUserTheme(const std::vector<UserTheme>& themes, const wxString& id)
{
    for (const UserTheme& theme : themes)
    {
        if (theme.id == id)
            return &theme;
    }
    return nullptr;
}
