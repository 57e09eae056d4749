/*
 * Checks the functions that read and rewrite Markdown source: finding stored and web images,
 * pointing web images at stored files, cutting out a range, locating fenced code, escaping plain
 * text and unifying line endings. The tests share only constant ids and two helpers, so their
 * order does not matter. Offsets into the source are UTF-8 byte offsets, while the caret of
 * PlainTextToMarkdown counts UTF-16 units.
 */
#include "MarkdownTestPrint.h"
#include "markdown/MarkdownImages.h"
#include "markdown/MarkdownSource.h"
#include "markdown/MarkdownUtf8.h"

#include <gtest/gtest.h>

using namespace MarkdownHtml;

namespace
{
const char kId[] = "0123456789abcdef0123456789abcdef";
const char kId2[] = "fedcba9876543210fedcba9876543210";

// Gives the path without a leading "./", which is also the form the replacement texts and
// extracted ranges are expected to contain.
wxString Path(const char* id)
{
    return wxString("quillmark-images/") + id + ".png";
}

wxString Utf8(const std::string& text)
{
    // Reads up to the first NUL, and bytes that are not valid UTF-8 would give an empty string, so
    // test texts must have neither.
    return wxString::FromUTF8(text.c_str());
}
} // namespace

TEST(MarkdownSourceTest, CollectsStoredAndExternalImages)
{
    const std::string md = std::string("![a](quillmark-images/") + kId +
                           ".png) ![b](./././quillmark-images/" + kId2 + ".png)\n[![c](Quillmark-images/" +
                           kId + ".png)](x) ![d](https://e.org/d.png) " +
                           "![e](http://e.org/e.png \"t\")\n![r]\n\n[r]: ./quillmark-images/" + kId + ".png";
    // A set, so kId appears once however many of its references are found.
    std::set<wxString> ids;
    EXPECT_TRUE(MarkdownImages::CollectImageIds(Utf8(md), ids));
    EXPECT_EQ(ids, (std::set<wxString>{kId, kId2}));
    EXPECT_EQ(CollectExternalImageUrls(Utf8(md)),
              (std::set<wxString>{"https://e.org/d.png", "http://e.org/e.png"}));
    // Without "!" nothing is parsed.
    EXPECT_TRUE(MarkdownImages::CollectImageIds("plain [x](y)", ids));
    EXPECT_TRUE(MarkdownImages::GetReferencedImageIds("text only").empty());
}

TEST(MarkdownSourceTest, ReferenceEditsHaveExactOffsets)
{
    // Maps an image's web address to the id of its stored copy; an address without an entry must
    // produce no edit.
    const std::map<wxString, wxString> map{{"https://e.org/a.png", kId}, {"https://e.org/b.png", kId2}};
    struct Case
    {
        std::string markdown;
        // Its byte length is the expected begin of the edit. In the emoji case that is 4 + 1 + 2 +
        // 1 + 6 = 14.
        std::string before; // text before the destination
        // Covers the brackets and title too, not just the address. It is empty for a shortcut
        // reference such as "![ref]", where the edit is a pure insertion with begin equal to end.
        std::string dest;   // the destination part replaced
        std::string replacement;
    };
    const std::string r1 = "(" + std::string(Path(kId).utf8_str()) + ")";
    const Case cases[] = {
        {"x ![a](https://e.org/a.png) y", "x ![a]", "(https://e.org/a.png)", r1},
        {"\xF0\x9F\x98\x80 \xC3\xA9 ![*a*](<https://e.org/a.png> \"ti|\\\"t\")",
         "\xF0\x9F\x98\x80 \xC3\xA9 ![*a*]", "(<https://e.org/a.png> \"ti|\\\"t\")",
         "(" + std::string(Path(kId).utf8_str()) + " \"ti&#124;&quot;t\")"},
        {"![a][ref]\n\n[ref]: https://e.org/a.png", "![a]", "[ref]", r1},
        {"![ref][]\n\n[ref]: https://e.org/a.png", "![ref]", "[]", r1},
        {"![ref] tail\n\n[ref]: https://e.org/a.png", "![ref]", "", r1},
        {"[![a](https://e.org/a.png)](https://x.org)", "[![a]", "(https://e.org/a.png)", r1},
        {"| t |\n| --- |\n| ![a](https://e.org/a.png) |", "| t |\n| --- |\n| ![a]", "(https://e.org/a.png)",
         r1},
    };
    for (const auto& c : cases)
    {
        const auto edits = CollectImageReferenceEdits(Utf8(c.markdown), map);
        // Must stop the test on failure, because edits[0] is read next.
        ASSERT_EQ(edits.size(), 1u) << c.markdown;
        EXPECT_EQ(edits[0].begin, c.before.size()) << c.markdown;
        EXPECT_EQ(edits[0].end, c.before.size() + c.dest.size()) << c.markdown;
        EXPECT_EQ(edits[0].replacement, Utf8(c.replacement)) << c.markdown;
        EXPECT_EQ(edits[0].source, "https://e.org/a.png");
    }
    // Two images, the second inside the first's text; unknown sources skipped.
    const auto nested = CollectImageReferenceEdits(
        "![x ![y](https://e.org/b.png)](https://e.org/a.png) ![z](https://e.org/c.png)", map);
    ASSERT_EQ(nested.size(), 2u);
    EXPECT_EQ(nested[0].source, "https://e.org/b.png");
    EXPECT_EQ(nested[0].begin, 8u);
    EXPECT_EQ(nested[0].end, 29u);
    EXPECT_EQ(nested[1].source, "https://e.org/a.png");
    EXPECT_EQ(nested[1].begin, 30u);
    EXPECT_EQ(nested[1].end, 51u);
}

TEST(MarkdownSourceTest, ExtractsRangeWithInlineImages)
{
    // The definition of [p] lies outside the extracted range, so the reference would lose its
    // target unless it is turned into an inline image. Its title has quotes and a pipe, which must
    // come out as entities.
    const std::string md = std::string("intro ![pic][p] and ![in](quillmark-images/") + kId2 +
                           ".png) end\n\n[p]: " + std::string(Path(kId).utf8_str()) +
                           " \"A \\\"q\\\" | b\"\n";
    const size_t begin = md.find("![pic]");
    const size_t end = md.find(" end");
    EXPECT_EQ(ExtractSourceRange(md, begin, end),
              Utf8("![pic](" + std::string(Path(kId).utf8_str()) +
                   " \"A &quot;q&quot; &#124; b\") and ![in](" + std::string(Path(kId2).utf8_str()) + ")"));
    EXPECT_EQ(ExtractSourceRange(md, 0, 5), "intro");
    EXPECT_TRUE(ExtractSourceRange(md, 5, 5).empty());
    // An end one byte past the text gives an empty result instead of being clamped.
    EXPECT_TRUE(ExtractSourceRange(md, 0, md.size() + 1).empty());
}

TEST(MarkdownSourceTest, FindsFencedCodeRanges)
{
    // Holds a closed fence, an indented block, an empty fence and a fence left open. Only the
    // first and last give ranges, the open one running to the end of the text.
    const std::string md = "a\n```c\nint x;\n\ny\n```\n    indented\n\n~~~\n~~~\n\n\xC3\xA9\n~~~~\nopen\nend";
    const auto ranges = FindFencedCodeRanges(md);
    ASSERT_EQ(ranges.size(), 2u);
    // A range is an offset and a length, not two offsets: here 7 and 9. The line feed before the
    // closing fence is not counted.
    EXPECT_EQ(md.substr(ranges[0].first, ranges[0].second), "int x;\n\ny");
    EXPECT_EQ(md.substr(ranges[1].first, ranges[1].second), "open\nend");
    EXPECT_TRUE(FindFencedCodeRanges("``").empty());
    EXPECT_TRUE(FindFencedCodeRanges("    code only").empty());
}

TEST(MarkdownSourceTest, EscapesPlainTextAsMarkdown)
{
    struct Case
    {
        const char* text;
        const char* markdown;
    };
    // A number keeps its list meaning only where it starts or continues a list: 1 and 2 stay, but
    // 4 after 2 is escaped and set apart by a blank line. A single line feed is doubled to keep
    // the break, while an existing blank line is left as it is.
    const Case cases[] = {
        {"1. a\n2. b\n4. c", "1. a\n2. b\n\n4\\. c"},
        {"para\n0. zero", "para\n\n0. zero"},
        {"01. lead", "01\\. lead"},
        {"line one\nline two", "line one\n\nline two"},
        {"# hash\n- dash\n> q", "\\# hash\n\n\\- dash\n\n\\> q"},
        {"    four spaces", "&nbsp;   four spaces"},
        {"a\tb\n1.\tc", "a&#9;b\n\n1.\tc"},
        {"*x* _y_ [z] <w> a&b `c` \\", "\\*x\\* \\_y\\_ \\[z\\] \\<w> a\\&b \\`c\\` \\\\"},
        {"see qm://note&x now", "see <qm://note&amp;x> now"},
        {"a\n\nb", "a\n\nb"},
        {"  2) indented", "  2\\) indented"},
    };
    for (const auto& c : cases)
    {
        // The caret is required by the call but not checked in this loop.
        size_t caret = 0;
        EXPECT_EQ(PlainTextToMarkdown(Utf8(c.text), caret), Utf8(c.markdown)) << c.text;
    }
    struct CaretCase
    {
        const char* text;
        size_t caret;
        // Escapes inserted before the caret push it on, those at the caret do not. A caret past
        // the end is clamped, so 99 in "ab" becomes 2.
        size_t expected;
    };
    const CaretCase carets[] = {
        {"a *b", 2, 2},                                  // before the inserted backslash
        {"a *b", 4, 5},                                  // line end
        {"a\nb", 2, 3},                                  // after the extra line feed
        {"x qm://n", 2, 3},                              // after the "<" of a note link
        {"ab", 99, 2},      {"\xF0\x9F\x98\x80*", 2, 2}, // UTF-16 positions
    };
    for (const auto& c : carets)
    {
        size_t caret = c.caret;
        PlainTextToMarkdown(Utf8(c.text), caret);
        EXPECT_EQ(caret, c.expected) << c.text << " at " << c.caret;
    }
}

TEST(MarkdownSourceTest, NormalizesLineEndings)
{
    // A CR LF pair counts as one break, and so does a lone CR.
    EXPECT_EQ(NormalizeLineEndings("a\r\nb\rc\n\r\nd"), "a\nb\nc\n\nd");
}
