/*
 * Keeps the list of filtered programs as one configuration string and guards what may enter it.
 * Loading splits the string at "*", formatting joins it again, and AddFilteredApplication refuses
 * paths that would not survive that round trip. Adding changes only the settings in memory until
 * SaveApplicationFilterSettings is called.
 */
#include "settings/OptionsApplicationFilter.h"

#include "settings/OptionsConfig.h"

#include <wx/config.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/tokenzr.h>

namespace Options
{
const char kHotKeyAppsFilterKey[] = "/Options/HotKeyAppsFilter";

ApplicationFilterSettings LoadApplicationFilterSettings(const wxConfigBase& config)
{
    ApplicationFilterSettings s;
    wxStringTokenizer pieces(ReadString(config, kHotKeyAppsFilterKey, wxString()), "*", wxTOKEN_STRTOK);
    while (pieces.HasMoreTokens())
        s.programs.push_back(pieces.GetNextToken());
    return s;
}

wxString FormatApplicationFilter(const ApplicationFilterSettings& settings)
{
    wxString text;
    for (const wxString& program : settings.programs)
        text << program << '*';
    return text;
}

bool AddFilteredApplication(ApplicationFilterSettings& settings, const wxString& path, wxString* error)
{
    wxString message;
    // An empty path is refused silently: error is left untouched.
    if (path.empty())
        return false;
    if (path.Find('*') != wxNOT_FOUND)
        message = _("This application's path contains \"*\" and cannot be added to the list.");
    else
    {
        const wxString name = wxFileName(path).GetFullName();
        // Only file names are compared, without case: with "/usr/bin/Foo" listed, "/opt/foo" is
        // refused.
        for (const wxString& program : settings.programs)
            if (wxFileName(program).GetFullName().IsSameAs(name, false))
            {
                message = _("This application is already in the list.");
                break;
            }
    }
    if (!message.empty())
    {
        if (error)
            *error = message;
        return false;
    }
    settings.programs.push_back(path);
    return true;
}

bool SaveApplicationFilterSettings(const ApplicationFilterSettings& settings, wxConfigBase& config)
{
    return WriteStringIfChanged(config, kHotKeyAppsFilterKey, FormatApplicationFilter(settings), wxString());
}
} // namespace Options
