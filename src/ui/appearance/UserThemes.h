// User-made colour themes kept under /UserThemes in the configuration.
#pragma once

#include "ui/appearance/ThemeColours.h"

#include <vector>
#include <wx/string.h>

class wxConfigBase;

struct UserTheme
{
    wxString id;
    wxString name;
    ThemeColours colours;
    ThemeColours originalColours;
};

// Themes in configuration order; groups without a name are skipped, colours
// that do not parse keep the built-in colour of the theme's dark flag.
std::vector<UserTheme> LoadUserThemes(wxConfigBase& config);
// From the global configuration object (none: an empty list).
std::vector<UserTheme> LoadUserThemes();
void LoadUserThemes(std::vector<UserTheme>& themes);
// Replaces every stored theme with the list (not flushed). A theme whose id
// is empty or holds a path separator is not written.
void SaveUserThemes(wxConfigBase& config, const std::vector<UserTheme>& themes);
void SaveUserThemes(const std::vector<UserTheme>& themes);
// A theme of the list by id; nullptr when none has it.
const UserTheme* FindUserTheme(const std::vector<UserTheme>& themes, const wxString& id);
