/*
 * The tests render Markdown containing addresses and check which of them become links and where
 * each link ends. Table rows go through one helper that compares three renderings of the same
 * source: the HTML body and two plain text forms. The first table covers the extent of an address
 * and the characters around it, the second the structures it can sit in or run into. A last test
 * renders one very long paragraph to a full page and counts its tags.
 */
#include "MarkdownTestPrint.h"
#include "MarkdownTestPage.h"
#include "markdown/MarkdownHtml.h"

#include <gtest/gtest.h>

using namespace MarkdownHtml;
using namespace MarkdownTestPage;

namespace
{
// A row lists one source and its three expected renderings. Many rows expect no link at all, and
// for those the HTML must hold the written characters unchanged apart from escaping. A change to
// the link rules usually affects only the HTML column, since a bare address reads the same in both
// plain forms whether or not it is a link.
struct AutolinkCase
{
    // Read as UTF-8; bytes outside ASCII are written as hex escapes. Such an escape takes in all
    // hex digits that follow it, so a letter from a to f must not come directly after one.
    const char* markdown;
    // Only the body is expected here, without the page around it. An ampersand in an address
    // appears as an entity in both the link target and the visible text.
    const char* html;
    // This form drops link targets and keeps the visible text. An image shrinks to its description
    // in brackets, a list item loses its dash though a numbered one keeps its number, and each
    // table cell stands on a line of its own.
    const char* plain;     // ToPlainText
    // This form keeps what the other one loses: a named link is followed by its target in
    // parentheses, list dashes stay, and the cells of a table row are separated by tabs. A bare
    // address is not repeated in parentheses, because its text already is the target.
    const char* converted; // ConvertToPlainText
};

// The three checks are not fatal, so one wrong row reports every rendering that differs and the
// remaining rows still run. The source is added to the messages because the rows have no names.
void ExpectRendering(const AutolinkCase& c)
{
    // Converted once, so that all three renderings start from the same text.
    const wxString markdown = wxString::FromUTF8(c.markdown);
    EXPECT_EQ(Body(markdown), wxString::FromUTF8(c.html)) << c.markdown;
    EXPECT_EQ(ToPlainText(markdown), wxString::FromUTF8(c.plain)) << c.markdown;
    wxString converted;
    // The text comes back through the second argument, and the return value must be true even for
    // rows where nothing had to be changed.
    EXPECT_TRUE(ConvertToPlainText(markdown, converted));
    EXPECT_EQ(converted, wxString::FromUTF8(c.converted)) << c.markdown;
}
} // namespace

// Bare http, https and ftp addresses: the CommonMark and GFM autolink cases
// and the contexts around them (emphasis, escapes, entities, containers).
TEST(MarkdownAutolinksTest, BareAddressesBecomeLinks)
{
    // Closing punctuation stays outside the link: a final full stop, or "?!." after a path.
    // Parentheses count in pairs: in "(business)))" the first closing one matches the opening one
    // and belongs to the address, while the last two follow the link as text. If more address
    // characters come after the surplus one, as in "(business))+ok", there is no link at all. A
    // link is also refused when an ampersand or a backslash escape would make the written address
    // differ from the read one, as in "x\_y".
    const AutolinkCase cases[] = {
        {"Visit http://www.commonmark.org/help for more information.",
         "<p>Visit <a href=\"http://www.commonmark.org/help\">http://www.commonmark.org/help</a> for more "
         "information.</p>",
         "Visit http://www.commonmark.org/help for more information.",
         "Visit http://www.commonmark.org/help for more information."},
        {"Visit http://www.commonmark.org.",
         "<p>Visit <a href=\"http://www.commonmark.org\">http://www.commonmark.org</a>.</p>",
         "Visit http://www.commonmark.org.", "Visit http://www.commonmark.org."},
        {"Visit http://www.commonmark.org/a.b.",
         "<p>Visit <a href=\"http://www.commonmark.org/a.b\">http://www.commonmark.org/a.b</a>.</p>",
         "Visit http://www.commonmark.org/a.b.", "Visit http://www.commonmark.org/a.b."},
        {"http://www.google.com/search?q=Markup+(business)",
         "<p><a "
         "href=\"http://www.google.com/search?q=Markup+(business)\">http://www.google.com/"
         "search?q=Markup+(business)</a></p>",
         "http://www.google.com/search?q=Markup+(business)",
         "http://www.google.com/search?q=Markup+(business)"},
        {"http://www.google.com/search?q=Markup+(business)))",
         "<p><a "
         "href=\"http://www.google.com/search?q=Markup+(business)\">http://www.google.com/"
         "search?q=Markup+(business)</a>))</p>",
         "http://www.google.com/search?q=Markup+(business)))",
         "http://www.google.com/search?q=Markup+(business)))"},
        {"(http://www.google.com/search?q=Markup+(business))",
         "<p>(<a "
         "href=\"http://www.google.com/search?q=Markup+(business)\">http://www.google.com/"
         "search?q=Markup+(business)</a>)</p>",
         "(http://www.google.com/search?q=Markup+(business))",
         "(http://www.google.com/search?q=Markup+(business))"},
        {"(http://www.google.com/search?q=Markup+(business)",
         "<p>(<a "
         "href=\"http://www.google.com/search?q=Markup+(business)\">http://www.google.com/"
         "search?q=Markup+(business)</a></p>",
         "(http://www.google.com/search?q=Markup+(business)",
         "(http://www.google.com/search?q=Markup+(business)"},
        {"http://www.google.com/search?q=(business))+ok",
         "<p>http://www.google.com/search?q=(business))+ok</p>",
         "http://www.google.com/search?q=(business))+ok", "http://www.google.com/search?q=(business))+ok"},
        {"http://www.google.com/search?q=commonmark&hl=en",
         "<p><a "
         "href=\"http://www.google.com/search?q=commonmark&amp;hl=en\">http://www.google.com/"
         "search?q=commonmark&amp;hl=en</a></p>",
         "http://www.google.com/search?q=commonmark&hl=en",
         "http://www.google.com/search?q=commonmark&hl=en"},
        {"http://www.google.com/search?q=commonmark&hl;",
         "<p>http://www.google.com/search?q=commonmark&amp;hl;</p>",
         "http://www.google.com/search?q=commonmark&hl;", "http://www.google.com/search?q=commonmark&hl;"},
        {"http://www.commonmark.org/he<lp", "<p>http://www.commonmark.org/he&lt;lp</p>",
         "http://www.commonmark.org/he<lp", "http://www.commonmark.org/he<lp"},
        {"http://commonmark.org", "<p><a href=\"http://commonmark.org\">http://commonmark.org</a></p>",
         "http://commonmark.org", "http://commonmark.org"},
        {"(Visit https://encrypted.google.com/search?q=Markup+(business))",
         "<p>(Visit <a "
         "href=\"https://encrypted.google.com/search?q=Markup+(business)\">https://encrypted.google.com/"
         "search?q=Markup+(business)</a>)</p>",
         "(Visit https://encrypted.google.com/search?q=Markup+(business))",
         "(Visit https://encrypted.google.com/search?q=Markup+(business))"},
        {"Anonymous FTP is available at ftp://foo.bar.baz.",
         "<p>Anonymous FTP is available at ftp://foo.bar.baz.</p>",
         "Anonymous FTP is available at ftp://foo.bar.baz.",
         "Anonymous FTP is available at ftp://foo.bar.baz."},
        {"www.commonmark.org and a@b.org stay text", "<p>www.commonmark.org and a@b.org stay text</p>",
         "www.commonmark.org and a@b.org stay text", "www.commonmark.org and a@b.org stay text"},
        {"<http://foo.bar.baz>", "<p><a href=\"http://foo.bar.baz\">http://foo.bar.baz</a></p>",
         "http://foo.bar.baz", "http://foo.bar.baz"},
        {"<http://foo.bar.baz/test?q=hello&id=22&boolean>",
         "<p><a "
         "href=\"http://foo.bar.baz/test?q=hello&amp;id=22&amp;boolean\">http://foo.bar.baz/"
         "test?q=hello&amp;id=22&amp;boolean</a></p>",
         "http://foo.bar.baz/test?q=hello&id=22&boolean", "http://foo.bar.baz/test?q=hello&id=22&boolean"},
        {"<irc://foo.bar:2233/baz>", "<p>irc://foo.bar:2233/baz</p>", "irc://foo.bar:2233/baz",
         "irc://foo.bar:2233/baz"},
        {"<MAILTO:FOO@BAR.BAZ>", "<p>MAILTO:FOO@BAR.BAZ</p>", "MAILTO:FOO@BAR.BAZ", "MAILTO:FOO@BAR.BAZ"},
        {"<made-up-scheme://foo,bar>", "<p>made-up-scheme://foo,bar</p>", "made-up-scheme://foo,bar",
         "made-up-scheme://foo,bar"},
        {"<http://foo.bar/baz bim>", "<p>&lt;http://foo.bar/baz bim&gt;</p>", "<http://foo.bar/baz bim>",
         "<http://foo.bar/baz bim>"},
        {"*http://a.com* and **http://b.com**",
         "<p><i><a href=\"http://a.com\">http://a.com</a></i> and <b><a "
         "href=\"http://b.com\">http://b.com</a></b></p>",
         "http://a.com and http://b.com", "http://a.com and http://b.com"},
        {"_http://a.com_", "<p><i><a href=\"http://a.com\">http://a.com</a></i></p>", "http://a.com",
         "http://a.com"},
        {"~http://a.com~ [http://a.com/x]",
         "<p>~http://a.com~ [<a href=\"http://a.com/x\">http://a.com/x</a>]</p>",
         "~http://a.com~ [http://a.com/x]", "~http://a.com~ [http://a.com/x]"},
        {"(http://a.com/x). (http://a.com/x.)",
         "<p>(<a href=\"http://a.com/x\">http://a.com/x</a>). (<a "
         "href=\"http://a.com/x\">http://a.com/x</a>.)</p>",
         "(http://a.com/x). (http://a.com/x.)", "(http://a.com/x). (http://a.com/x.)"},
        {"`x`http://a.com and x\\*http://b.com",
         "<p><tt><font color=\"#800000\">x</font></tt>http://a.com and x*http://b.com</p>",
         "xhttp://a.com and x*http://b.com", "xhttp://a.com and x*http://b.com"},
        {"&amp;http://a.com", "<p>&amp;http://a.com</p>", "&http://a.com", "&http://a.com"},
        {"http://a.com/x&amp;y and http://b.com/x\\_y", "<p>http://a.com/x&amp;y and http://b.com/x_y</p>",
         "http://a.com/x&y and http://b.com/x_y", "http://a.com/x&y and http://b.com/x_y"},
        {"> http://a.com\n>http://b.com",
         "<blockquote><p><a href=\"http://a.com\">http://a.com</a> <a "
         "href=\"http://b.com\">http://b.com</a></p></blockquote>",
         "http://a.com http://b.com", "http://a.com http://b.com"},
        {">http://a.com", "<blockquote><p><a href=\"http://a.com\">http://a.com</a></p></blockquote>",
         "http://a.com", "http://a.com"},
        {"- http://a.com", "<ul><li><a href=\"http://a.com\">http://a.com</a></li></ul>", "http://a.com",
         "- http://a.com"},
        {"1. http://a.com",
         "<blockquote><table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\"><tr><td "
         "width=\"1\" align=\"right\" valign=\"top\" nowrap>1.</td><td valign=\"top\"><a "
         "href=\"http://a.com\">http://a.com</a></td></tr></table></blockquote>",
         "1. http://a.com", "1. http://a.com"},
        {"http://a.com/x\nhttp://b.com",
         "<p><a href=\"http://a.com/x\">http://a.com/x</a> <a href=\"http://b.com\">http://b.com</a></p>",
         "http://a.com/x http://b.com", "http://a.com/x http://b.com"},
        {"http://a.com/x  \nhttp://b.com",
         "<p><a href=\"http://a.com/x\">http://a.com/x</a><br><a href=\"http://b.com\">http://b.com</a></p>",
         "http://a.com/x\nhttp://b.com", "http://a.com/x\nhttp://b.com"},
        {"HTTP://A.COM Http://a.com xhttps://a.com", "<p>HTTP://A.COM Http://a.com xhttps://a.com</p>",
         "HTTP://A.COM Http://a.com xhttps://a.com", "HTTP://A.COM Http://a.com xhttps://a.com"},
        {"http://a http://a. http://x... http://a.b.",
         "<p>http://a http://a. http://x... <a href=\"http://a.b\">http://a.b</a>.</p>",
         "http://a http://a. http://x... http://a.b.", "http://a http://a. http://x... http://a.b."},
        {"http://a.com/x?!. http://a.com/x;. http://a.com/x\\",
         "<p><a href=\"http://a.com/x\">http://a.com/x</a>?!. <a "
         "href=\"http://a.com/x\">http://a.com/x</a>;. http://a.com/x\\</p>",
         "http://a.com/x?!. http://a.com/x;. http://a.com/x\\",
         "http://a.com/x?!. http://a.com/x;. http://a.com/x\\"},
        {"http://a_b.c.d http://a.b_c.d http://a.com_x http://a_.b.",
         "<p><a href=\"http://a_b.c.d\">http://a_b.c.d</a> <a href=\"http://a.b_c.d\">http://a.b_c.d</a> <a "
         "href=\"http://a.com_x\">http://a.com_x</a> http://a_.b.</p>",
         "http://a_b.c.d http://a.b_c.d http://a.com_x http://a_.b.",
         "http://a_b.c.d http://a.b_c.d http://a.com_x http://a_.b."},
        {"http://a.com/\xC3\xA9 https://a.c\xC3\xB6m http://\xC3\xA9.com",
         "<p>http://a.com/\xC3\xA9 https://a.c\xC3\xB6m http://\xC3\xA9.com</p>",
         "http://a.com/\xC3\xA9 https://a.c\xC3\xB6m http://\xC3\xA9.com",
         "http://a.com/\xC3\xA9 https://a.c\xC3\xB6m http://\xC3\xA9.com"},
        {"see qm://Note/x http://a.com C:\\x.txt",
         "<p>see <a href=\"qm://Note/x\">qm://Note/x</a> <a href=\"http://a.com\">http://a.com</a> <a "
         "href=\"C:\\x.txt\">C:\\x.txt</a></p>",
         "see qm://Note/x http://a.com C:\\x.txt", "see qm://Note/x http://a.com C:\\x.txt"},
        {"[a](http://b.com) http://c.com",
         "<p><a href=\"http://b.com\">a</a> <a href=\"http://c.com\">http://c.com</a></p>", "a http://c.com",
         "a (http://b.com) http://c.com"},
        {"![i](http://a.com/i.png)", "<p>[i]</p>", "[i]", "[i] (http://a.com/i.png)"},
        {"http://a.com/x<y http://a.com/\"x\" http://a.com:80/p#f",
         "<p>http://a.com/x&lt;y http://a.com/&quot;x&quot; http://a.com:80/p#f</p>",
         "http://a.com/x<y http://a.com/\"x\" http://a.com:80/p#f",
         "http://a.com/x<y http://a.com/\"x\" http://a.com:80/p#f"},
        {"# http://a.com\n\n|a|b|\n|---|---|\n| http://c.com | x |",
         "<h1><a href=\"http://a.com\">http://a.com</a></h1><table width=\"100%\" border=\"1\" "
         "cellspacing=\"0\" cellpadding=\"4\"><tr><th>a</th><th>b</th></tr><tr><td><a "
         "href=\"http://c.com\">http://c.com</a></td><td>x</td></tr></table>",
         "http://a.com\na\nb\nhttp://c.com\nx", "http://a.com\na\tb\nhttp://c.com\tx"},
        {"http://a.com/a_b_c http://a.com/_x",
         "<p><a href=\"http://a.com/a_b_c\">http://a.com/a_b_c</a> http://a.com/_x</p>",
         "http://a.com/a_b_c http://a.com/_x", "http://a.com/a_b_c http://a.com/_x"},
    };
    // The rows without a link mark the limits. The host needs a dot with something after it, the
    // scheme must be in lower case, and a letter, code span or entity directly before the address
    // prevents the link. Non-ASCII characters and ports prevent it too. In angle brackets an
    // unsupported scheme loses the brackets but stays text, whereas a note address or a drive path
    // is linked even without brackets.
    for (const auto& c : cases)
        ExpectRendering(c);
}

// The structure around an address: emphasis after a link, an address that
// runs into emphasis or ends at a table cell, an address inside a link's
// text; an address that md4c ends where the written address goes on is no
// link.
TEST(MarkdownAutolinksTest, AddressesKeepTheStructureAroundThem)
{
    // When bold text starts directly after "x", the address could be cut there, so it stays plain
    // and only the bold is applied. The same holds for "x;y" or "(x)+y", where the parser would
    // stop early and link a shorter address than the one written. Inside the text of a link the
    // outer target wins and no second link is opened, since links cannot be nested. In a table the
    // cell border ends the address, so the pipe is not part of it.
    const AutolinkCase cases[] = {
        {"[l](http://z.org)*em* and **st**", "<p><a href=\"http://z.org\">l</a><i>em</i> and <b>st</b></p>",
         "lem and st", "l (http://z.org)em and st"},
        {"http://a.com/x**st** word https://example.com/search?q=**bold**",
         "<p>http://a.com/x<b>st</b> word https://example.com/search?q=<b>bold</b></p>",
         "http://a.com/xst word https://example.com/search?q=bold",
         "http://a.com/xst word https://example.com/search?q=bold"},
        {"http://a.com/x;y http://a.com/x?y=1!z http://a.com/x,y (http://a.com/x)+y",
         "<p>http://a.com/x;y http://a.com/x?y=1!z http://a.com/x,y (http://a.com/x)+y</p>",
         "http://a.com/x;y http://a.com/x?y=1!z http://a.com/x,y (http://a.com/x)+y",
         "http://a.com/x;y http://a.com/x?y=1!z http://a.com/x,y (http://a.com/x)+y"},
        {"[x http://a.com](http://b.com) [http://a.com](http://b.com)",
         "<p><a href=\"http://b.com\">x http://a.com</a> <a href=\"http://b.com\">http://a.com</a></p>",
         "x http://a.com http://a.com", "x http://a.com (http://b.com) http://a.com (http://b.com)"},
        {"|a|\n|---|\n|http://a.com|",
         "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"4\"><tr><th>a</th></tr><tr><td>"
         "<a href=\"http://a.com\">http://a.com</a></td></tr></table>",
         "a\nhttp://a.com", "a\nhttp://a.com"},
        {"[a http://a.com b](http://b.com)", "<p><a href=\"http://b.com\">a http://a.com b</a></p>",
         "a http://a.com b", "a http://a.com b (http://b.com)"},
    };
    // Same helper as for the first table, so these rows are also held to both plain text forms.
    for (const auto& c : cases)
        ExpectRendering(c);
}

TEST(MarkdownAutolinksTest, ManyAddressesInOneParagraph)
{
    // Linear work: a paragraph of 20,000 addresses renders every one of them.
    std::string note;
    // The number makes each address different, so a particular one can be looked for in the
    // result. The space after each keeps neighbouring addresses apart.
    for (int i = 0; i < 20000; ++i)
        note += "http://example.com/" + std::to_string(i) + " ";
    wxString html;
    // Renders the whole page and not just its body, and the three last arguments are left out by
    // passing null pointers. The check is fatal because the two below read the result.
    ASSERT_TRUE(RenderPage(wxString::FromUTF8(note), kColours, html, nullptr, nullptr, nullptr));
    // Looks for the last address, in its target and in its text, which shows that linking did not
    // stop somewhere along the paragraph.
    EXPECT_NE(html.find("<a href=\"http://example.com/19999\">http://example.com/19999</a>"), wxString::npos);
    // Each link brings two opening angle brackets, one for its start tag and one for its end tag,
    // which makes 40,000. The other 6 belong to the rest of the page, so the sum is 40,006. A
    // single address left as text would lower it by 2, and a change to the frame of the page
    // alters the 6.
    EXPECT_EQ(html.Freq('<'), 20000 * 2 + 6);
}
