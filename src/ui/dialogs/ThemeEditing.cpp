/*
 * Helps with editing user themes: finds unused ids and names, checks a name the user typed, tests
 * colours for readability and shows messages. Name comparisons ignore case, so names differing
 * only in case count as the same. Messages pass through a replaceable function held in one static
 * variable, so a replacement applies to every caller of ShowThemeMessage.
 */
#include "ui/dialogs/ThemeEditing.h"

#include <wx/intl.h>
#include <wx/msgdlg.h>

namespace
{
bool HasName(const std::vector<UserTheme>& themes, const wxString& name)
{
    for (const UserTheme& theme : themes)
        if (theme.name.CmpNoCase(name) == 0)
            return true;
    return false;
}

ThemeMessageFunction& MessageFunction()
{
    static ThemeMessageFunction function;
    return function;
}
} // namespace

// Tries theme1, theme2 and so on, so gaps are reused: with theme1 and theme3 present the result is
// theme2.
wxString MakeUniqueThemeId(const std::vector<UserTheme>& themes)
{
    for (unsigned long n = 1;; ++n)
    {
        const wxString id = wxString::Format("theme%lu", n);
        if (!FindUserTheme(themes, id))
            return id;
    }
}

wxString MakeNewThemeName(const std::vector<UserTheme>& themes)
{
    wxString name = _("New theme");
    // The name without a number counts as the first, so numbering starts at 2: if "New theme" and
    // "New theme 2" exist, the result is "New theme 3".
    for (unsigned int counter = 2; HasName(themes, name); ++counter)
        name = wxString::Format(_("New theme %u"), counter);
    return name;
}

// Returns the message to show, or an empty string when the name can be used. Only a local copy is
// trimmed; the caller's name keeps its spaces.
wxString CheckThemeName(const wxString& name, const wxString& id, const std::vector<UserTheme>& themes)
{
    wxString trimmed = name;
    trimmed.Trim(true).Trim(false);
    if (trimmed.empty())
        return _("Enter a name for the theme.");
    for (const wxString& builtIn : {_("System"), _("Light"), _("Dark")})
        if (trimmed.CmpNoCase(builtIn) == 0)
            return _("Choose a name different from the built-in themes.");
    // The theme being edited is skipped by its id, so it can keep its name or change only its
    // case.
    for (const UserTheme& theme : themes)
        if (theme.id != id && theme.name.CmpNoCase(trimmed) == 0)
            return _("A theme with this name already exists.");
    return wxString();
}

bool HasWeakContrast(const ThemeColours& c)
{
    struct Pair
    {
        const wxColour& foreground;
        const wxColour& background;
        double minimum;
    };
    const Pair pairs[] = {
        {c.Text, c.ControlBackground, 4.5},
        {c.Text, c.SurfaceBackground, 4.5},
        {c.Text, c.WindowBackground, 4.5},
        {c.Text, c.Selection, 4.5},
        {c.NavigationSelectionText, c.NavigationSelection, 4.5},
        {c.Accent, c.ControlBackground, 3.0},
    };
    // One pair below its minimum is enough. A ratio of 4.0 is weak for the text pairs but passes
    // for the accent, and exactly 4.5 passes for text.
    for (const Pair& pair : pairs)
        if (ContrastRatio(pair.foreground, pair.background) < pair.minimum)
            return true;
    return false;
}

int ShowThemeMessage(wxWindow* parent, const wxString& text, const wxString& caption, long style)
{
    if (MessageFunction())
        return MessageFunction()(parent, text, caption, style);
    return wxMessageBox(text, caption, style, parent);
}

// Returns the former function so that a caller can put it back; setting an empty one brings back
// wxMessageBox.
ThemeMessageFunction SetThemeMessageFunction(ThemeMessageFunction function)
{
    ThemeMessageFunction previous = MessageFunction();
    MessageFunction() = std::move(function);
    return previous;
}
