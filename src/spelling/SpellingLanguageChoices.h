// The choices of the spelling-languages dialog: the supported languages by
// display name, which of them are chosen, and the stored form of a choice.
#pragma once

#include <functional>
#include <string>
#include <vector>
#include <wx/string.h>

struct SpellingLanguageChoice
{
    std::wstring tag;
    wxString displayName;
    bool selected = false;
};

// Sorted by display name; a language starts selected when its tag is among
// the stored ones (";"-separated), letter case aside.
std::vector<SpellingLanguageChoice>
BuildSpellingLanguageChoices(const std::vector<std::wstring>& supported, const wxString& stored,
                             const std::function<wxString(const std::wstring& tag)>& displayName);

// The chosen tags in list order, joined by ";".
wxString JoinChosenSpellingLanguages(const std::vector<SpellingLanguageChoice>& choices,
                                     const std::vector<int>& chosen);
