/*
 * Reduces the option to one lower-case text such as "*game*editor*", so that a lookup is a plain
 * substring search; the stars around the name keep "edit" from matching "editor".
 */
#include "hotkey/HotKeyAppsFilter.h"

#include <wx/filename.h>
#include <wx/tokenzr.h>

wxString MakeHotKeyAppsFilter(const wxString& option)
{
    wxString filter = "*";
    wxStringTokenizer entries(option, "*", wxTOKEN_STRTOK);
    while (entries.HasMoreTokens())
    {
        const wxString entry = entries.GetNextToken();
        if (!entry.empty())
            filter += wxFileName(entry).GetFullName() + "*";
    }
    filter.MakeLower();
    // The star in the pattern limits the cut to the end of an entry.
    filter.Replace(".exe*", "*");
    return filter;
}

bool IsProgramInHotKeyAppsFilter(const wxString& filter, const wxString& program)
{
    wxString name = wxFileName(program).GetFullName().Lower();
    if (name.EndsWith(".exe"))
        name.RemoveLast(4);
    return !name.empty() && filter.Contains("*" + name + "*");
}
