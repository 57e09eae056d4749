/*
 * Checks the mask that hides everything but prose from the spelling check. MakeSpellCheckMask
 * replaces markup, code and addresses with blanks, one per byte, and keeps line feeds, so an
 * offset in the mask is also an offset in the source. Plain calls cover the blanking rules, and a
 * cancel flag can be passed as a second argument.
 */
#include "markdown/MarkdownSpellMask.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using MarkdownHtml::MakeSpellCheckMask;

TEST(MarkdownSpellMaskTest, BlanksEverythingButProse)
{
    struct Case
    {
        const char* source;
        const char* mask;
    };
    const Case cases[] = {
        {"a *word* b", "a  word  b"},
        {"# Head\n- item\n> quote", "  Head\n  item\n  quote"},
        {"x `code span` y", "x             y"},
        {"```\nfenced code\nline\n```\nafter", "   \n           \n    \n   \nafter"},
        {"see [the docs](https://x.org/a \"t\") now", "see  the docs                       now"},
        {"![alt text](quillmark-images/a.png)", "  alt text                         "},
        {"go http://x.org/p and www.x.org or me@x.org.", "go                and           or         ."},
        {"auto <https://x.org> done", "auto                 done"},
        {"(www.x.org/a_b) *https://y.org/p*, ftp://z.org.",
         "(             )                  ,            ."},
        {"wordhttp://x.org awww.x.org", "wordhttp://x.org awww.x.org"},
        {"www.. and www", "www.. and www"},
        {"a &amp; b", "a       b"},
        {"line\r\nnext", "line \nnext"},
        {"<b>bold</b> ~strike~", "<b>bold</b> ~strike~"},
        {"| a | b |\n| --- | --- |\n| c | d |", "  a   b  \n             \n  c   d  "},
        {"[ref]\n\n[ref]: https://x.org", " ref \n\n                    "},
        {"\xC3\xA9t\xC3\xA9 *\xF0\x9F\x98\x80*", "\xC3\xA9t\xC3\xA9  \xF0\x9F\x98\x80 "},
    };
    for (const auto& c : cases)
    {
        const std::string mask = MakeSpellCheckMask(c.source);
        EXPECT_EQ(mask, c.mask) << c.source;
        // Compares with the source, so a table entry with one blank too many or too few fails as
        // well.
        EXPECT_EQ(mask.size(), strlen(c.source));
    }
}

TEST(MarkdownSpellMaskTest, BlanksNoteLinks)
{
    // The link ends before the ")", so its 11 bytes become blanks and the bracket remains.
    EXPECT_EQ(MakeSpellCheckMask("open qm://Note/x) then"), "open            ) then");
    EXPECT_EQ(MakeSpellCheckMask("a quillmark://n b\nqm://z"), "a               b\n      ");
    // Already blank inside a code span; the next link on the line still counts.
    EXPECT_EQ(MakeSpellCheckMask("`qm://a` qm://b c"), "                c");
}

TEST(MarkdownSpellMaskTest, StopsWhenCancelled)
{
    std::string many;
    for (int i = 0; i < 20000; ++i)
        many += "word http://x.org/" + std::to_string(i) + " www.y.org ";
    const std::string mask = MakeSpellCheckMask(many);
    ASSERT_EQ(mask.size(), many.size());
    // The argument is a set of characters, not a word: a digit, dot or slash left over from an
    // address would be found.
    EXPECT_EQ(mask.find_first_not_of(" word"), std::string::npos);
    // Set before the call, so the result must be empty rather than a half-finished mask.
    std::atomic<bool> cancel{true};
    EXPECT_EQ(MakeSpellCheckMask(many, &cancel), "");
}

TEST(MarkdownSpellMaskTest, HostileInput)
{
    EXPECT_EQ(MakeSpellCheckMask(""), "");
    // The length is given because the text would otherwise end at the NUL.
    const std::string nul("a\0b", 3);
    EXPECT_EQ(MakeSpellCheckMask(nul), std::string("a b", 3));
    // Two bytes that never occur in UTF-8 and a lead byte without its successor; only the length
    // is asserted.
    const std::string bad = "\xFF\xFE word \xC3";
    EXPECT_EQ(MakeSpellCheckMask(bad).size(), bad.size());
    // Ten thousand nested quote markers, after which the word at the end must still be readable.
    std::string deep(10000, '>');
    deep += " word";
    const std::string mask = MakeSpellCheckMask(deep);
    EXPECT_EQ(mask.substr(mask.size() - 4), "word");
}
