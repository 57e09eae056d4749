/*
 * Checks the list of spelling languages offered to the user and the stored text made from the
 * selection. The builder combines available tags, the stored text and a naming function into
 * sorted entries; joining turns indices into that list back into tags separated by semicolons.
 */
#include "spelling/SpellingLanguageChoices.h"

#include <gtest/gtest.h>
#include <map>

TEST(SpellingLanguageChoices, SortedByNameWithTheStoredOnesChosen)
{
    const std::map<std::wstring, wxString> names = {
        {L"en_US", "English (United States)"}, {L"de_DE", "Deutsch"}, {L"fr_FR", "français"}};
    const auto choices = BuildSpellingLanguageChoices({L"en_US", L"de_DE", L"fr_FR"}, "EN_us;xx;fr_FR",
                                                      [&](const std::wstring& tag) { return names.at(tag); });
    // The stored tag "xx" is not available, so it adds no entry.
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[0].displayName, "Deutsch");
    EXPECT_EQ(choices[1].displayName, "English (United States)");
    EXPECT_EQ(choices[2].displayName, wxString::FromUTF8("français"));
    EXPECT_FALSE(choices[0].selected);
    EXPECT_TRUE(choices[1].selected) << "the stored tag is compared without letter case";
    EXPECT_TRUE(choices[2].selected);
    // The stored form follows the list order, whatever order the indices come in.
    EXPECT_EQ(JoinChosenSpellingLanguages(choices, {2, 0}), "de_DE;fr_FR");
    // A repeated index counts once, and 7 lies beyond the three entries and is skipped.
    EXPECT_EQ(JoinChosenSpellingLanguages(choices, {1, 1, 7}), "en_US");
    EXPECT_EQ(JoinChosenSpellingLanguages(choices, {}), "");
    EXPECT_TRUE(
        BuildSpellingLanguageChoices({L"en_US"}, "", [](const std::wstring&) { return wxString("E"); })
            .front()
            .selected == false);
}
