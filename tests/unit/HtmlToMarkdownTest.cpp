/*
 * Each test passes HTML to the converter and compares the Markdown it returns, from single
 * constructs up to large table cells. A refusal is visible as empty text, and two flags tell
 * whether the result starts or ends with a block. The last test covers the step before conversion:
 * cutting the fragment out of clipboard data by the byte offsets in its header, and bringing other
 * encodings to UTF-8.
 */
#include "MarkdownTestPrint.h"
#include "markdown/HtmlToMarkdown.h"

#include <gtest/gtest.h>

using namespace HtmlToMarkdown;

namespace
{
// Formatting is not required by default, so rows that yield plain text also return their text
// instead of an empty result.
Conversion Convert(const std::string& html, bool requireFormatting = false)
{
    return ConvertFragment(html, requireFormatting);
}

struct PasteCase
{
    const char* html;
    const char* markdown;
};
} // namespace

// The rows pin down choices that are easy to disturb. Spaces inside bold tags move outside the
// markers. An ordered list starts at its given number, but -2 and "x" both fall back to 1. A code
// block containing three backticks gets a fence of four. Links to mail, page anchors and scripts
// keep only their text, and an embedded data image keeps only its alternative text.
TEST(HtmlToMarkdownTest, ConvertsConstructs)
{
    // Table rows have their own rules. Without header cells an empty header row is added. A pipe
    // becomes a backslash and pipe in cell text and code, but %7C in an address. A cell spanning
    // columns turns the whole table into plain lines.
    const PasteCase cases[] = {
        {"<p>one two</p><p>three</p>", "one two\n\nthree"},
        {"<b> bold </b>next", "**bold** next"},
        {"a<b> bold </b>next", "a **bold** next"},
        {"<em>x <strong>y</strong></em>", "*x **y***"},
        {"<h2>Title <i>it</i></h2>text", "## Title *it*\n\ntext"},
        {"<ol start=\"3\"><li>a</li><li>b</li></ol>", "3. a\n4. b"},
        {"<ol start=\"-2\"><li>a</li></ol><ol start=\"x\"><li></li></ol>", "1. a\n\n1. "},
        {"<ul><li>a<ul><li>b</li></ul></li><li>c</li></ul>", "- a\n\n  - b\n- c"},
        {"<ul><li>one<li>two</ul>", "- one\n- two"},
        {"<blockquote><p>q1</p><p>q2</p></blockquote>", "> q1\n>\n> q2"},
        {"<a href=\"https://x.org/?a=1&amp;b=2\">link</a>", "[link](<https://x.org/?a=1&amp;b=2>)"},
        {"<a href=\"mailto:a@b.c\">mail</a> <a href=\"#top\">top</a> <a href=\"javascript:x\">js</a>",
         "mail top js"},
        {"<a href=\"qm://Note\">note</a>", "[note](<qm://Note>)"},
        {"<a href=\"file:///home/me/a%20b.txt\">f</a>", "[f](<file:///home/me/a%20b.txt>)"},
        {"<pre><code class=\"x language-cpp\">int a;\r\n```\n</code></pre>", "````cpp\nint a;\n```\n````"},
        {"<pre>plain\ncode</pre>", "```\nplain\ncode\n```"},
        {"<code>`tick</code> and <tt>a  b</tt>", "`` `tick `` and `a  b`"},
        {"<img alt=\"a cat\" src=\"https://x.org/c.png?a&amp;b\">",
         "![a cat](<https://x.org/c.png?a&amp;b>)"},
        {"<img alt=\"pic\" src=\"data:image/png;base64,AAAA\">", "pic"},
        {"1. not a list * _x_ [y] a&amp;b &amp;c", "1\\. not a list \\* \\_x\\_ \\[y\\] a\\&b \\&c"},
        {"<p># not heading</p><p>-dash 12) x</p>12) y", "\\# not heading\n\n\\-dash 12) x\n\n12\\) y"},
        {"a &lt; b", "a \\< b"},
        {"line<br>next<br><br><br>third", "line  \nnext  \nthird"},
        {"<br>start", "start"},
        {"<hr>", "---"},
        {"<div/>inside<div />after</div>", "inside\n\nafter"},
        {"<script>var x = '<b>';</script><style>p{}</style>text<head><title>t</title></head>", "text"},
        {"<!-- c --><!DOCTYPE html>text<span>more</span>", "textmore"},
        {"<p>unclosed <b>bold", "unclosed **bold**"},
        {"<table><tr><td>a</td><td>b</td></tr><tr><td>1</td><td>2</td></tr></table>",
         "|   |   |\n| --- | --- |\n| a | b |\n| 1 | 2 |"},
        {"<table><thead><tr><th>h|1</th><th>h<br>2</th></tr></thead><tbody><tr><td><code>x|y</code></td>"
         "<td><a href=\"https://x.org/a|b\">l</a></td></tr></tbody></table>",
         "| h\\|1 | h 2 |\n| --- | --- |\n| `x\\|y` | [l](<https://x.org/a%7Cb>) |"},
        {"<table><tr><td colspan=\"2\">a</td></tr><tr><td>1</td><td>2</td></tr></table>", "a  \n1 \\| 2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Convert(c.html).text, wxString::FromUTF8(c.markdown)) << c.html;
}

// Addresses and code with a great many "&" and "|" in a table cell.
TEST(HtmlToMarkdownTest, ManyEscapesInOneCell)
{
    // Input and expected output grow side by side. In each round the address keeps its ampersand
    // entity and its pipe becomes %7C, while the pipe in the code gains a backslash.
    std::string query, queryOut, code, codeOut;
    for (int i = 0; i < 100000; ++i)
    {
        query += "a&amp;b|";
        queryOut += "a&amp;b%7C";
        code += "x|";
        codeOut += "x\\|";
    }
    const std::string html = "<table><tr><th>h</th></tr><tr><td><a href=\"https://x.org/?" + query +
                             "\">l</a> <img alt=\"i\" src=\"https://x.org/i.png?" + query + "\"> <code>" +
                             code + "</code></td></tr></table>";
    const std::string markdown = "| h |\n| --- |\n| [l](<https://x.org/?" + queryOut +
                                 ">) ![i](<https://x.org/i.png?" + queryOut + ">) `" + codeOut + "` |";
    // Both strings hold over two million characters. Comparing them to a plain true or false keeps
    // a failure from printing them.
    EXPECT_TRUE(Convert(html).text.utf8_string() == markdown);
}

TEST(HtmlToMarkdownTest, BlockFlagsAndFormattingRequirement)
{
    // Paragraphs alone do not count as formatting, so with the requirement set the result is
    // empty, while the same input converts without it.
    EXPECT_TRUE(Convert("<p>plain words</p><p>more</p>", true).text.empty());
    const Conversion plain = Convert("<p>plain words</p><p>more</p>", false);
    EXPECT_EQ(plain.text, "plain words\n\nmore");
    EXPECT_FALSE(plain.startsWithBlock);
    EXPECT_FALSE(plain.endsWithBlock);
    const Conversion list = Convert("<ol start=\"3\"><li>a</li><li>b</li></ol>", true);
    EXPECT_TRUE(list.startsWithBlock);
    EXPECT_TRUE(list.endsWithBlock);
    // The two flags are independent: the heading opens the text with a block, and the loose words
    // after it end it without one.
    const Conversion mixed = Convert("<h1>T</h1>tail", true);
    EXPECT_TRUE(mixed.startsWithBlock);
    EXPECT_FALSE(mixed.endsWithBlock);
}

TEST(HtmlToMarkdownTest, RefusesMalformedInput)
{
    // Unfinished comments, declarations, tags and scripts give no text at all rather than the part
    // before them. In the encoding row, 0xC3 announces a second byte that 0x28 cannot be.
    const char* bad[] = {"text <!-- open", "<!DOCTYPE html",         "<b", "<b x=\"1\"", "<b <i>",
                         "<script>x",      "\xC3\x28 invalid utf-8", ""};
    for (const char* html : bad)
        EXPECT_TRUE(Convert(html).text.empty()) << html;
    // Nesting is limited: 128 open elements make the whole input fail, 127 still convert.
    std::string deep, ok;
    for (int i = 0; i < 128; ++i)
        deep += "<div>";
    for (int i = 0; i < 127; ++i)
        ok += "<div>";
    EXPECT_TRUE(Convert(deep + "x").text.empty());
    EXPECT_EQ(Convert(ok + "x").text, "x");
    // Quoted ">" and "<" stay inside attributes.
    EXPECT_EQ(Convert("<a title='a>b<c' href=\"https://x.org\">t</a>").text, "[t](<https://x.org>)");
}

TEST(HtmlToMarkdownTest, ExtractsClipboardFragment)
{
    const std::string html = "<html><body><!--StartFragment--><b>x</b><!--EndFragment--></body></html>";
    // Offsets are padded to ten digits, so the header has the same length whatever their values.
    // That allows its length to be measured with zeros first and the real offsets filled in
    // afterwards.
    auto header = [&](long start, long end)
    {
        char buffer[200];
        snprintf(buffer, sizeof buffer,
                 "Version:0.9\r\nStartHTML:%010ld\r\nEndHTML:%010ld\r\nStartFragment:%010ld\r\nEndFragment:%"
                 "010ld\r\n",
                 0L, 0L, start, end);
        return std::string(buffer);
    };
    const size_t headerLength = header(0, 0).size();
    // Offsets count from the start of the whole data, header included, so the header length is
    // added to each position found in the HTML.
    const size_t fs = headerLength + html.find("<b>");
    const size_t fe = headerLength + html.find("<!--End");
    const std::string data = header(static_cast<long>(fs), static_cast<long>(fe)) + html;
    EXPECT_EQ(ExtractFragment(data), "<b>x</b>");
    EXPECT_EQ(Convert(ClipboardHtmlToUtf8(data), true).text, "**x**");
    // Start before the end of its own header line, end beyond the data.
    EXPECT_TRUE(ExtractFragment(header(5, static_cast<long>(fe)) + html).empty());
    EXPECT_TRUE(ExtractFragment(header(static_cast<long>(fs), 100000) + html).empty());
    // An offset with a letter in it is refused as a whole instead of being read as 12.
    EXPECT_TRUE(ExtractFragment("Version:1\r\nStartFragment:12x\r\nEndFragment:20\r\n" + html).empty());
    EXPECT_TRUE(ExtractFragment("Version:1\r\nno colon here\r\nStartFragment:40\r\nEndFragment:50\r\n" + html)
                    .empty());
    EXPECT_TRUE(ExtractFragment("<html>" + html).empty());
    // A plain text/html target, and one in UTF-16 with a byte order mark.
    EXPECT_EQ(ClipboardHtmlToUtf8(std::string("<i>a</i>\0junk", 13)), "<i>a</i>");
    // The explicit length is needed because the literal contains zero bytes. After the two-byte
    // mark come three characters, a surrogate pair and four more characters: 2 + 6 + 4 + 8 = 20
    // bytes. The pair D83D DE00 becomes the four bytes F0 9F 98 80.
    const std::string utf16("\xFF\xFE<\0i\0>\0\x3D\xD8\x00\xDE<\0/\0i\0>\0", 20);
    EXPECT_EQ(ClipboardHtmlToUtf8(utf16), "<i>\xF0\x9F\x98\x80</i>");
}
