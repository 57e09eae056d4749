/*
 * Checks spelling from dictionary lookup to the reported ranges. CheckPrepared works on text as
 * given and returns byte ranges of misspelt words, while MarkdownSpelling::Check can first leave
 * out Markdown code and link targets. The tests need en-US, de-DE and ru-RU dictionaries on the
 * machine. One test changes the DICPATH environment variable and resets the dictionaries before
 * and after its lookup.
 */
#include "platform/HunspellDictionaries.h"
#include "spelling/MarkdownSpelling.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using MarkdownSpelling::CheckPrepared;
using MarkdownSpelling::Range;

namespace
{
const std::vector<std::wstring> kEnglish = {L"en-US"};
const std::vector<std::wstring> kEnglishGerman = {L"en-US", L"de-DE"};
const std::vector<std::wstring> kEnglishRussian = {L"en-US", L"ru-RU"};

// Runs the check with a flag that stays false, so it goes through to the end.
std::vector<Range> Check(const std::string& text, const std::vector<std::wstring>& tags)
{
    std::atomic<bool> cancel{false};
    return CheckPrepared(text, tags, cancel);
}

// Cuts by bytes, as the ranges count; a start beyond the text would make substr throw.
std::vector<std::string> Words(const std::string& text, const std::vector<Range>& ranges)
{
    std::vector<std::string> out;
    for (const Range& r : ranges)
        out.push_back(text.substr(static_cast<size_t>(r.start), static_cast<size_t>(r.length)));
    return out;
}
} // namespace

TEST(MarkdownSpelling, DictionariesAreFound)
{
    const auto languages = MarkdownSpelling::GetSupportedLanguages();
    for (const wchar_t* tag : {L"en-US", L"de-DE", L"ru-RU"})
        EXPECT_NE(std::find(languages.begin(), languages.end(), tag), languages.end());
    EXPECT_EQ(MarkdownSpelling::GetLanguageDisplayName(L"de-DE"), L"Deutsch (Deutschland)");
    // An unknown tag comes back unchanged as its own name.
    EXPECT_EQ(MarkdownSpelling::GetLanguageDisplayName(L"xx-YY"), L"xx-YY");
}

TEST(MarkdownSpelling, MisspeltWordsAtByteOffsets)
{
    const std::string text = "Grüße, this sentance has a speling mistake.";
    const auto ranges = Check(text, kEnglish);
    EXPECT_EQ(Words(text, ranges), (std::vector<std::string>{"Grüße", "sentance", "speling"}));
    ASSERT_EQ(ranges.size(), 3u);
    // Counted in characters it would be 12.
    EXPECT_EQ(ranges[1].start, 14); // after the two-byte ü and ß
}

TEST(MarkdownSpelling, EveryCoveringLanguageMustReject)
{
    // A word is wrong only if no language covering its script accepts it. "Straße" passes once
    // German is added, and "helo" is still reported beside Russian, which does not cover Latin
    // letters. An unknown tag is ignored, and with no tags nothing is reported.
    const struct
    {
        std::string text;
        std::vector<std::wstring> tags;
        std::vector<std::string> wrong;
    } cases[] = {
        {"Straße house qwzxyv", kEnglishGerman, {"qwzxyv"}},
        {"Straße house", kEnglish, {"Straße"}},
        {"привет превет helo hello", kEnglishRussian, {"превет", "helo"}},
        {"привет", kEnglish, {}}, // no English checker covers Cyrillic
        {"12345 3.14 ... -- !?", kEnglish, {}},
        {"and/or C:\\Users\\me \"/home/my files/x\" https://example.com/wrng qm://Nte", kEnglish, {}},
        {"helo", {L"xx-XX", L"en-US"}, {"helo"}},
        {"helo", {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Words(c.text, Check(c.text, c.tags)), c.wrong) << c.text;
}

TEST(MarkdownSpelling, LongTextsAreCutAtBlanksAndCharacterBoundaries)
{
    // A misspelt word straddling byte 2048 is cut before, so it is still seen whole.
    std::string text(2044, 'a');
    // Turns the text into single letters with a blank after each. The word then takes bytes 2045
    // to 2048, so a cut after 2048 bytes would separate its "g".
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        text[i + 1] = ' ';
    text += " wrng";
    const auto ranges = Check(text, kEnglish);
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(Words(text, ranges).back(), "wrng");

    // 3000 bytes without a blank: cut at a character boundary, ranges stay inside the text.
    std::string solid = "a";
    // The one-byte "a" in front puts each two-byte letter at an odd offset, so a cut at 2048 would
    // fall inside a letter.
    while (solid.size() < 3000)
        solid += "ж";
    for (const Range& r : Check(solid, kEnglishRussian))
    {
        ASSERT_LE(static_cast<size_t>(r.start + r.length), solid.size());
        // UTF-8 continuation bytes have 10 as their top bits, so this fails for a range that
        // starts inside a character.
        EXPECT_NE(static_cast<unsigned char>(solid[static_cast<size_t>(r.start)]) & 0xC0, 0x80);
    }
}

TEST(MarkdownSpelling, CancelEndsTheCheck)
{
    std::atomic<bool> cancel{true};
    EXPECT_TRUE(CheckPrepared("helo wrld", kEnglish, cancel).empty());
}

TEST(MarkdownSpelling, Suggestions)
{
    const auto en = MarkdownSpelling::GetSuggestions(L"sentance", kEnglish);
    ASSERT_FALSE(en.empty());
    // At most three suggestions per language, hence the limit of six for two languages below.
    EXPECT_LE(en.size(), 3u);
    EXPECT_NE(std::find(en.begin(), en.end(), L"sentence"), en.end());
    EXPECT_EQ(std::find(en.begin(), en.end(), L"sentance"), en.end());

    const auto both = MarkdownSpelling::GetSuggestions(L"Hauss", kEnglishGerman);
    EXPECT_LE(both.size(), 6u);
    // Compares each pair once, as lists from two languages could repeat a word.
    for (size_t i = 0; i < both.size(); ++i)
        for (size_t j = i + 1; j < both.size(); ++j)
            EXPECT_NE(both[i], both[j]);
    EXPECT_TRUE(MarkdownSpelling::GetSuggestions(L"1234", kEnglish).empty());
}

TEST(MarkdownSpelling, ScriptsAndPathBlanking)
{
    // Blanks, digits and punctuation add no script, so "123!" gives an empty list.
    EXPECT_EQ(MarkdownSpelling::GetStringScripts(u"Moskva Москва"), L"Latn;Cyrl;");
    EXPECT_EQ(MarkdownSpelling::GetStringScripts(u"123!"), L"");
    // Gives 0 if the second list lacks the script of the first, 1 if it has it, and 2 if the first
    // list is empty.
    EXPECT_EQ(MarkdownSpelling::ClassifyScripts(L"Latn;", L""), 0);
    EXPECT_EQ(MarkdownSpelling::ClassifyScripts(L"", L"Latn;"), 2);
    EXPECT_EQ(MarkdownSpelling::ClassifyScripts(L"Latn;", L"Latn;Cyrl;"), 1);
    EXPECT_EQ(MarkdownSpelling::ClassifyScripts(L"Latn;", L"Cyrl;"), 0);

    // The quoted path goes as a whole, with its quotes and inner blanks. The text is changed in
    // place and keeps its length, so offsets stay valid.
    std::string text = "see \"C:/my files/a b.txt\" and a/b x";
    MarkdownSpelling::BlankPathWords(text);
    EXPECT_EQ(text, "see                       and     x");
}

TEST(MarkdownSpelling, DictionaryFoldersAreSearchedAndDuplicatesDropped)
{
    TestSupport::TempDir dir;
    // Two pairs differ only in case and must count as one language; the third name has no .aff
    // file and must not be listed.
    for (const char* file : {"xx_QQ.dic", "xx_QQ.aff", "yy_YY.dic", "XX_qq.dic", "XX_qq.aff"})
        ASSERT_TRUE(TestSupport::WriteBinary(dir.File(file), "x"));
    // DICPATH takes several folders separated by colons, and one that does not exist must not
    // spoil the search.
    setenv("DICPATH", (dir.Path() + ":" + dir.Path() + "/missing").utf8_str().data(), 1);
    HunspellDictionaries::Reset();
    const auto tags = MarkdownSpelling::GetSupportedLanguages();
    // Unset before the second Reset, so that later tests do not look in the temporary folder.
    unsetenv("DICPATH");
    HunspellDictionaries::Reset();
    // Ignores case because either spelling of the pair may be the one kept.
    EXPECT_EQ(std::count_if(tags.begin(), tags.end(),
                            [](const std::wstring& t) { return wcscasecmp(t.c_str(), L"xx-QQ") == 0; }),
              1);
    EXPECT_EQ(std::find(tags.begin(), tags.end(), L"yy-YY"), tags.end()); // no .aff
    // Not in the temporary folder, so the usual folders must be searched besides DICPATH.
    EXPECT_NE(std::find(tags.begin(), tags.end(), L"en-US"), tags.end());
}

TEST(MarkdownSpelling, MarkdownNotesNeverMarkCodeOrLinks)
{
    const std::string text =
        "A wrng word, `nocode`, [lnk text](http://exmple.com/pth) and\n```\nbadcode\n```\n";
    std::atomic<bool> cancel{false};
    // With true the text is read as Markdown: link text is still checked, but its target and both
    // kinds of code are not.
    const auto ranges = MarkdownSpelling::Check(text, {L"en-US"}, cancel, true);
    EXPECT_EQ(Words(text, ranges), (std::vector<std::string>{"wrng", "lnk"}));
    const auto plain = MarkdownSpelling::Check(text, {L"en-US"}, cancel, false);
    EXPECT_GT(plain.size(), ranges.size());
}
