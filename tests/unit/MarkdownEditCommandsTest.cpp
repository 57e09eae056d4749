/*
 * Checks the Markdown editing commands on plain strings and offsets, with no editor window
 * involved. Formatting cases pass through one helper that applies the returned edit to a copy of
 * the document, so both the resulting text and the new selection are compared. The other tests
 * call list continuation, block framing and note format conversion directly and compare their
 * results with expected texts and offsets.
 */
#include "markdown/MarkdownEditCommands.h"

#include <gtest/gtest.h>

using namespace MarkdownEdit;

namespace
{
struct FormatCase
{
    const char* document;
    size_t start;
    size_t end;
    int command;
    const char* clipboard; // null: unreadable
    const char* result;
    const char* selected;
};

std::string Apply(const FormatCase& c, std::string* selected)
{
    // Stays disengaged for a null clipboard, which keeps an unreadable clipboard distinct from an
    // empty one.
    std::optional<wxString> clipboard;
    if (c.clipboard)
        clipboard = wxString::FromUTF8(c.clipboard);
    const auto edit = ApplyFormat(c.document, c.start, c.end, c.command, clipboard);
    if (!edit)
        return "<none>";
    // The replaced range counts in the old document, but the selection counts in the edited one,
    // so the selection is cut out only after the replacement. In "a **word** b" the selected
    // "word" is at 4 to 8, not at its old 2 to 6.
    std::string doc = c.document;
    doc.replace(edit->start, edit->end - edit->start, edit->text);
    *selected = doc.substr(edit->selectionStart, edit->selectionEnd - edit->selectionStart);
    return doc;
}
} // namespace

TEST(MarkdownEditCommandsTest, FormattingCommands)
{
    // Inline code needs a fence longer than any backtick run inside: the double run in "a ``b`` c"
    // gives three. Padding spaces are added where the content begins with a backtick or has a
    // space at both ends, but not when it is all spaces. The quote range 0 to 8 ends just after
    // the second newline, so "three" stays unquoted. For links, clipboard text that is no usable
    // address can become an escaped one-line label, while an existing selection keeps its own
    // label.
    const FormatCase cases[] = {
        {"", 0, 0, kBold, nullptr, "**text**", "text"},
        {"a word b", 2, 6, kBold, nullptr, "a **word** b", "word"},
        {"x", 0, 1, kItalic, nullptr, "*x*", "x"},
        {"a ``b`` c", 0, 9, kInlineCode, nullptr, "```a ``b`` c```", "a ``b`` c"},
        {"`x", 0, 2, kInlineCode, nullptr, "`` `x ``", "`x"},
        {"   ", 0, 3, kInlineCode, nullptr, "`   `", "   "},
        {" a ", 0, 3, kInlineCode, nullptr, "`  a  `", " a "},
        {"abcd", 2, 2, kHeading, nullptr, "ab\n# Headingcd", "Heading"},
        {"abcd", 0, 0, kHeading, nullptr, "# Headingabcd", "Heading"},
        {"ab cd\nx", 0, 2, kCodeBlock, nullptr, "```\nab\n```\n cd\nx", "ab"},
        {"ab\nx", 3, 4, kCodeBlock, nullptr, "ab\n```\nx\n```", "x"},
        {"one\ntwo\nthree", 0, 8, kQuote, nullptr, "> one\n> two\nthree", "> one\n> two"},
        {"one\ntwo\nthree", 0, 13, kNumberedList, nullptr, "1. one\n1. two\n1. three",
         "1. one\n1. two\n1. three"},
        {"one\ntwo", 5, 5, kBulletedList, nullptr, "one\n- two", ""},
        {"", 0, 0, kLink, nullptr, "[link text](https://)", "link text"},
        {"", 0, 0, kLink, "line one\r\nline [two]", "[line one line \\[two\\]](https://)",
         "line one line \\[two\\]"},
        {"site", 0, 4, kLink, " https://example.com/?a=1&b=2 ", "[site](<https://example.com/?a=1&amp;b=2>)",
         "site"},
        {"n", 0, 1, kLink, "qm://Some note", "[n](https://)", "n"},
        {"n", 0, 1, kLink, "qm://Other", "[n](<qm://Other>)", "n"},
        {"f", 0, 1, kLink, "file:///tmp/a%20b", "[f](<file:///tmp/a%20b>)", "f"},
        {"x", 0, 1, 9, nullptr, "<none>", ""},
    };
    for (const FormatCase& c : cases)
    {
        std::string selected;
        EXPECT_EQ(Apply(c, &selected), c.result) << c.document << " command " << c.command;
        if (std::string(c.result) != "<none>")
        {
            EXPECT_EQ(selected, c.selected) << c.document << " command " << c.command;
        }
    }
    // An empty selection in a line prefix keeps the caret at the same text.
    const auto edit = ApplyFormat("ab", 1, 1, kQuote, std::nullopt);
    ASSERT_TRUE(edit);
    // The prefix "> " adds two characters before the caret, moving it from 1 to 3, still between
    // "a" and "b".
    EXPECT_EQ(edit->selectionStart, 3u);
    EXPECT_EQ(edit->selectionEnd, 3u);
}

TEST(MarkdownEditCommandsTest, ListContinuation)
{
    // The number is parsed and increased, so "007." continues as "8.". Nine digits are the limit
    // for a marker: 999999999 still continues, but a ten-digit number is not handled. A marker
    // needs white space after it; with nothing further, the line is cleared instead of continued.
    struct Case
    {
        const char* line;
        ListContinuation::Action action;
        const char* text;
    } const cases[] = {
        {"- item", ListContinuation::kInsert, "\n- "},
        {"\t* item", ListContinuation::kInsert, "\n\t* "},
        {"  3) item", ListContinuation::kInsert, "\n  4) "},
        {"007. x", ListContinuation::kInsert, "\n8. "},
        {"999999999. x", ListContinuation::kInsert, "\n1000000000. "},
        {"- ", ListContinuation::kClearLine, ""},
        {"  1.  \t", ListContinuation::kClearLine, ""},
        {"-", ListContinuation::kNotHandled, ""},
        {"1.", ListContinuation::kNotHandled, ""},
        {"1234567890. x", ListContinuation::kNotHandled, ""},
        {"-item", ListContinuation::kNotHandled, ""},
        {"text", ListContinuation::kNotHandled, ""},
        {"   ", ListContinuation::kNotHandled, ""},
        {"", ListContinuation::kNotHandled, ""},
    };
    for (const Case& c : cases)
    {
        const ListContinuation result = ContinueList(c.line);
        EXPECT_EQ(result.action, c.action) << c.line;
        EXPECT_EQ(result.text, c.text) << c.line;
    }
    EXPECT_EQ(ContinueList("  - x").markerOffset, 2u);
}

TEST(MarkdownEditCommandsTest, BlocksAreSetApartByBlankLines)
{
    HtmlToMarkdown::Conversion block;
    block.text = "B";
    block.startsWithBlock = block.endsWithBlock = true;
    // Only the missing newlines are added: after "a\n" one is enough, and at either end of the
    // document none are needed on that side.
    struct Case
    {
        const char* document;
        size_t start;
        size_t end;
        const char* text;
    } const cases[] = {
        {"", 0, 0, "B"},      {"a", 1, 1, "\n\nB"},      {"a\n", 2, 2, "\nB"},   {"a\n\nb", 3, 3, "B\n\n"},
        {"a\n\n", 3, 3, "B"}, {"ab", 1, 1, "\n\nB\n\n"}, {"\nb", 1, 1, "B\n\n"}, {"a\nb", 1, 1, "\n\nB\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameBlock(c.document, c.start, c.end, block), c.text) << c.document << " at " << c.start;
}

TEST(MarkdownEditCommandsTest, FormatConversionCarriesTheCaret)
{
    // The emoji takes two UTF-16 units, so position 2 would split the pair and moves back to 1.
    EXPECT_EQ(ClampToCodePointBoundary(wxString::FromUTF8("a\xF0\x9F\x98\x80"), 2), 1);
    EXPECT_EQ(ClampToCodePointBoundary("ab", 9), 2);
    EXPECT_EQ(ClampToCodePointBoundary("ab", -3), 0);

    wxString text;
    long caret = -1;
    // Caret 10 lies after the "t" of "tail"; dropping the four asterisks before it gives 6.
    ASSERT_TRUE(ConvertNoteFormat("**bold** tail", 10, true, text, caret));
    EXPECT_EQ(text, "bold tail");
    EXPECT_EQ(caret, 6);
    ASSERT_TRUE(ConvertNoteFormat("# H", 99, true, text, caret));
    EXPECT_EQ(caret, static_cast<long>(text.length()));
    // In the other direction the asterisk gains a backslash, which pushes the caret from 3 to 4.
    ASSERT_TRUE(ConvertNoteFormat("a*b", 3, false, text, caret));
    EXPECT_EQ(text, "a\\*b");
    EXPECT_EQ(caret, 4);
}
