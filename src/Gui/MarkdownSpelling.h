// Spelling languages: the hunspell dictionaries installed on the system.
#pragma once

#include <vector>
#include <wx/string.h>

namespace MarkdownSpelling
{
// Tags such as "en-US" of every dictionary found (a ".dic" with its ".aff"),
// duplicates (without regard to case) dropped; empty when there is none.
std::vector<wxString> GetSupportedLanguages();
// The same from the given folders, searched in order.
std::vector<wxString> GetSupportedLanguages(const std::vector<wxString>& folders);
// The language's name in that language; the tag itself when it is unknown.
wxString GetLanguageDisplayName(const wxString& tag);
} // namespace MarkdownSpelling
