/*
 * Finds dictionaries by scanning folders for ".dic" files and turns their names into language
 * tags, which can then be turned into names for display. The overload without arguments only
 * supplies the usual system folders. Folder order comes first and file order second in the result.
 */
#include "Gui/MarkdownSpelling.h"

#include <algorithm>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace MarkdownSpelling
{
std::vector<wxString> GetSupportedLanguages()
{
    return GetSupportedLanguages({"/usr/share/hunspell", "/usr/share/myspell", "/usr/share/myspell/dicts"});
}

std::vector<wxString> GetSupportedLanguages(const std::vector<wxString>& folders)
{
    wxLogNull quiet;
    std::vector<wxString> tags;
    for (const wxString& folder : folders)
    {
        if (!wxDir::Exists(folder))
            continue;
        wxArrayString files;
        wxDir::GetAllFiles(folder, &files, "*.dic", wxDIR_FILES);
        files.Sort();
        // Sorted, so the result doesn't depend on the order in which the disk lists files.
        for (const wxString& file : files)
        {
            wxFileName name(file);
            wxFileName aff(name);
            aff.SetExt("aff");
            if (!aff.FileExists())
                continue;
            wxString tag = name.GetName();
            // "en_US.dic" gives "en-US"; names such as "hyph_en_US" belong to hyphenation patterns
            // and are left out.
            tag.Replace("_", "-");
            if (tag.empty() || tag.StartsWith("hyph"))
                continue;
            // The first spelling found wins, so an earlier folder takes precedence.
            const bool known = std::any_of(tags.begin(), tags.end(),
                                           [&](const wxString& t) { return t.CmpNoCase(tag) == 0; });
            if (!known)
                tags.push_back(tag);
        }
    }
    return tags;
}

wxString GetLanguageDisplayName(const wxString& tag)
{
    wxString name = tag;
    // The locale lookup expects "en_US" rather than "en-US".
    name.Replace("-", "_");
    const wxLanguageInfo* info = wxLocale::FindLanguageInfo(name);
    if (!info)
        return tag;
    if (!info->DescriptionNative.empty())
        return info->DescriptionNative;
    return info->Description.empty() ? tag : info->Description;
}
} // namespace MarkdownSpelling
