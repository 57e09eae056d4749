/*
 * Turns the supported languages and the stored tags into a list sorted for display, and turns row
 * indexes picked from that list back into tags, so both functions must work with the same vector
 * in the same order.
 */
#include "spelling/SpellingLanguageChoices.h"

#include "common/begutils.h"

#include <algorithm>

std::vector<SpellingLanguageChoice>
BuildSpellingLanguageChoices(const std::vector<std::wstring>& supported, const wxString& stored,
                             const std::function<wxString(const std::wstring& tag)>& displayName)
{
    const wxArrayString storedTags = SplitString(stored, ";", false);
    std::vector<SpellingLanguageChoice> choices;
    for (const std::wstring& tag : supported)
    {
        SpellingLanguageChoice choice;
        choice.tag = tag;
        choice.displayName = displayName(tag);
        for (const wxString& s : storedTags)
            if (s.IsSameAs(wxString(tag), false))
                choice.selected = true;
        choices.push_back(choice);
    }
    // Names that differ only in letter case compare equal; the stable sort leaves them in the
    // order of supported.
    std::stable_sort(choices.begin(), choices.end(),
                     [](const SpellingLanguageChoice& a, const SpellingLanguageChoice& b)
                     { return a.displayName.CmpNoCase(b.displayName) < 0; });
    return choices;
}

wxString JoinChosenSpellingLanguages(const std::vector<SpellingLanguageChoice>& choices,
                                     const std::vector<int>& chosen)
{
    std::vector<int> order = chosen;
    // Sorting and dropping repeats makes the result independent of the order of picking: {3, 1, 3}
    // yields the tags of rows 1 and 3.
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    wxString joined;
    for (int index : order)
    {
        // An index outside the list, such as -1, is skipped.
        if (index < 0 || static_cast<size_t>(index) >= choices.size())
            continue;
        if (!joined.empty())
            joined += ";";
        joined += wxString(choices[index].tag);
    }
    return joined;
}
