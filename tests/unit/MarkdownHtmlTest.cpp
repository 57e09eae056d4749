/*
 * Compares the renderer's complete HTML, plain text and helper results with literal expectations,
 * mostly through tables of cases. Body takes the Markdown plus optional layout options, search
 * highlight and render context; a null pointer leaves that part out and changes the tags that are
 * written. Highlight positions count in the text that ToPlainText returns, so the HTML and plain
 * text outputs have to agree character by character. The later tests feed very large, deeply
 * nested or malformed input and check limits and surviving text instead of the whole output.
 */
#include "MarkdownTestPrint.h"
#include "MarkdownTestPage.h"
#include "markdown/MarkdownHtml.h"
#include "markdown/MarkdownImages.h"
#include "markdown/MarkdownRenderResources.h"

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/filesys.h>
#include <wx/image.h>
#include <wx/mstream.h>

using namespace MarkdownHtml;
using namespace MarkdownTestPage;

namespace
{
// The tables hold UTF-8 bytes. The implicit conversion from const char* to wxString uses the
// current locale and could change them, so the conversion is spelled out.
wxString Utf8(const char* text)
{
    return wxString::FromUTF8(text);
}

// The pixels do not matter to the callers, just the size that the renderer reads back from the
// PNG.
wxMemoryBuffer PngOf(int w, int h)
{
    wxImage image(w, h);
    return MarkdownImages::EncodePng(image);
}

// Also used by the plain text, entity and path tests, where html holds the expected text or path
// instead of HTML.
struct RenderCase
{
    const char* markdown;
    const char* html;
};
} // namespace

TEST(MarkdownHtmlTest, RendersConstructsWithoutOptions)
{
    // Without options the output uses ordinary HTML tags. An ordered list becomes a table inside a
    // blockquote with the number written as text, which is how "3. x" keeps its 3. A blank line
    // between items wraps their text in a div. Raw HTML is shown as text, and a link with a
    // refused scheme, such as ftp or javascript, keeps its label but gets no anchor.
    const RenderCase cases[] = {
        {"", ""},
        {"a  b\nc", "<p>a  b c</p>"},
        {"# T\n\n###### six", "<h1>T</h1><h6>six</h6>"},
        {"*i* **b** `c<`", "<p><i>i</i> <b>b</b> <tt><font color=\"#800000\">c&lt;</font></tt></p>"},
        {"```js\nx < 1\n  y\n```", "<pre><font color=\"#800000\">x &lt; 1\n  y\n</font></pre>"},
        {"    indented", "<pre><font color=\"#800000\">indented\n</font></pre>"},
        {"> q", "<blockquote><p>q</p></blockquote>"},
        {"---", "<hr>"},
        {"- a\n- b", "<ul><li>a</li><li>b</li></ul>"},
        {"3. x\n4. y",
         "<blockquote><table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\">"
         "<tr><td width=\"1\" align=\"right\" valign=\"top\" nowrap>3.</td><td valign=\"top\">x</td></tr>"
         "<tr><td width=\"1\" align=\"right\" valign=\"top\" nowrap>4.</td><td valign=\"top\">y</td></tr>"
         "</table></blockquote>"},
        {"1. a\n\n2. b",
         "<blockquote><table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\">"
         "<tr><td width=\"1\" align=\"right\" valign=\"top\" nowrap>1.</td><td valign=\"top\">"
         "<div align=\"left\">a</div></td></tr>"
         "<tr><td width=\"1\" align=\"right\" valign=\"top\" nowrap>2.</td><td valign=\"top\">"
         "<div align=\"left\">b</div></td></tr></table></blockquote>"},
        {"|a|b|c|\n|:---|:---:|---:|\n|1|2|3|",
         "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"4\"><tr><th "
         "align=\"left\">a</th>"
         "<th align=\"center\">b</th><th align=\"right\">c</th></tr><tr><td align=\"left\">1</td>"
         "<td align=\"center\">2</td><td align=\"right\">3</td></tr></table>"},
        {"a  \nb", "<p>a<br>b</p>"},
        {"<b>raw</b> &amp; &copy; &#x1F600; &#0; &bogus;",
         "<p>&lt;b&gt;raw&lt;/b&gt; &amp; \xC2\xA9 \xF0\x9F\x98\x80 \xEF\xBF\xBD &amp;bogus;</p>"},
        {"<div>\nblock\n</div>", "<p>&lt;div&gt; block &lt;/div&gt;</p>"},
        {"[w](https://x.org/a?b=1&c=\"2\") [m](mailto:a@b.c) [f](ftp://x.org) [r](rel/x) "
         "[j](javascript:alert(1))",
         "<p><a href=\"https://x.org/a?b=1&amp;c=&quot;2&quot;\">w</a> m f r j</p>"},
        {"[n](qm://abc) see http://bare.org/x.",
         "<p><a href=\"qm://abc\">n</a> see <a href=\"http://bare.org/x\">"
         "http://bare.org/x</a>.</p>"},
        {"go quillmark://Note/x now and `qm://code`",
         "<p>go <a href=\"quillmark://Note/x\">quillmark://Note/x</a> now and <tt><font color=\"#800000\">"
         "qm://code</font></tt></p>"},
        {"open C:\\dir\\my\\_file.txt or file:///C:/a%20b.txt",
         "<p>open <a href=\"C:\\dir\\my\\_file.txt\">C:\\dir\\my\\_file.txt</a> or "
         "<a href=\"file:///C:/a%20b.txt\">file:///C:/a%20b.txt</a></p>"},
        {"(C:\\x\\y.txt). a\\_b", "<p>(<a href=\"C:\\x\\y.txt\">C:\\x\\y.txt</a>). a_b</p>"},
        {"C:\\a:b file:///C:/a:b file://localhost/C:/x (C:(C:\\y)",
         "<p>C:\\a:b file:///C:/a:b <a href=\"file://localhost/C:/x\">file://localhost/C:/x</a> (C:(<a "
         "href=\"C:\\y\">C:\\y</a>)</p>"},
        {"![alt *x*](quillmark-images/0123456789abcdef0123456789abcdef.png) ![](https://e.org/p.png)",
         "<p>[alt x] [Image]</p>"},
        {"a\"b<c>&d", "<p>a&quot;b&lt;c&gt;&amp;d</p>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Body(Utf8(c.markdown)), Utf8(c.html)) << c.markdown;
}

TEST(MarkdownHtmlTest, RendersLayoutTagsWithOptions)
{
    // One set keeps its defaults and the other changes every option the cases look at, so each
    // value in the expected tags can be traced to one assignment.
    RenderOptions defaults;
    RenderOptions o;
    o.paragraphSpacing = 50;
    o.listSpacing = 30;
    o.listIndentWidth = 200;
    o.quoteIndent = 300;
    o.tablePadding = 7;
    o.tableBorders = false;
    struct Case
    {
        const RenderOptions* options;
        const char* markdown;
        const char* html;
    };
    // The default paragraph spacing needs no tag of its own, while 50 turns the paragraph into
    // qmp. List spacing goes between items: qmitem appears from the second item on, and in an
    // ordered list in both cells of that row. The table padding of 7 reaches real tables but not
    // the tables that lay out ordered lists, which keep 2.
    const Case cases[] = {
        {&defaults, "p\n\n> q", "<p>p</p><qmquote value=\"500\"><p>q</p></qmquote>"},
        {&o, "p", "<qmp value=\"50\">p</qmp>"},
        {&defaults, "- a\n- b",
         "<qmlist value=\"100\" unordered=\"1\"><ul "
         "id=\"quillmark-preview-list\"><li>a</li><li>b</li></ul></qmlist>"},
        {&o, "- a\n- b",
         "<qmlist value=\"200\" unordered=\"1\"><ul id=\"quillmark-preview-list\"><li>a</li><li>"
         "<qmitem value=\"30\" list=\"1\">b</li></ul></qmlist>"},
        {&o, "1. a\n2. b",
         "<qmlist value=\"200\"><table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\">"
         "<tr><td width=\"1\" align=\"right\" valign=\"top\" nowrap>1.</td><td valign=\"top\">a</td></tr>"
         "<tr><td width=\"1\" align=\"right\" valign=\"top\" nowrap><qmitem value=\"30\">2.</td><td "
         "valign=\"top\">"
         "<qmitem value=\"30\">b</td></tr></table></qmlist>"},
        {&o, "> q", "<qmquote value=\"300\"><qmp value=\"50\">q</qmp></qmquote>"},
        {&o, "|a|\n|---|\n|1|",
         "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"7\"><tr><th>a</th></tr>"
         "<tr><td>1</td></tr></table>"},
        {&defaults, "![x](https://e.org/p.png)", "<p>[x] (External image)</p>"},
    };
    RenderContext context;
    MarkdownImages::RenderResources resources(0);
    // The context is given the address of resources, so resources must stay alive for as long as
    // bodies are rendered with this context.
    context.resources = &resources;
    context.contentWidth = 600;
    context.maxImageHeight = 1200;
    for (const auto& c : cases)
        EXPECT_EQ(Body(Utf8(c.markdown), c.options, nullptr, &context), Utf8(c.html)) << c.markdown;

    // The status text contains angle brackets on purpose: whatever the callback returns must be
    // escaped before it enters the HTML.
    context.externalImageStatus = [](const wxString& url) { return "(Loading <" + url + ">)"; };
    EXPECT_EQ(Body("![x](https://e.org/p.png)", &defaults, nullptr, &context),
              "<p>[x] (Loading &lt;https://e.org/p.png&gt;)</p>");
    // Without options the status is left out, even though the callback is still set.
    EXPECT_EQ(Body("![x](https://e.org/p.png)", nullptr, nullptr, &context), "<p>[x]</p>");
}

TEST(MarkdownHtmlTest, ReadsRenderOptionsClamped)
{
    // wxConfigBase::Set hands back the previous object and deletes neither, so the test owns
    // config. DeleteAll first drops entries an earlier run may have left on disk.
    auto* config = new wxFileConfig("qmtest", "", "", "", wxCONFIG_USE_LOCAL_FILE);
    config->DeleteAll();
    wxConfigBase* previous = wxConfigBase::Set(config);
    config->Write("/Options/MarkdownParagraphSpacing", -5L);
    config->Write("/Options/MarkdownQuoteIndent", 900L);
    config->Write("/Options/MarkdownListIndentWidth", 250L);
    const RenderOptions o = ReadRenderOptions();
    // Values outside the range move to its nearest end: -5 becomes 0 and 900 becomes 800, while
    // 250 is kept. Keys that were not written give their defaults.
    EXPECT_EQ(o.paragraphSpacing, 0);
    EXPECT_EQ(o.quoteIndent, 800);
    EXPECT_EQ(o.listIndentWidth, 250);
    EXPECT_EQ(o.listSpacing, 0);
    EXPECT_EQ(o.previewMargin, 10);
    EXPECT_EQ(o.tablePadding, 4);
    EXPECT_TRUE(o.tableBorders);
    config->DeleteAll();
    // The previous object goes back before config is deleted; the other order would leave the
    // global pointer on freed memory.
    wxConfigBase::Set(previous);
    delete config;
    // Read again with the previous configuration in place. These expectations need it to hold no
    // different values for the two keys.
    const RenderOptions d = ReadRenderOptions();
    EXPECT_EQ(d.paragraphSpacing, 100);
    EXPECT_EQ(d.quoteIndent, 500);
}

TEST(MarkdownHtmlTest, PlainTextOfRendering)
{
    // This is the text that search positions refer to, so it follows what is shown rather than the
    // Markdown structure. Bullets and nesting disappear, table cells each take a line and link
    // addresses are dropped, but ordered numbers stay. White space collapses outside code blocks
    // and is kept inside them.
    const RenderCase cases[] = {
        {"", ""},
        {"two   words\nhere", "two words here"},
        {"para one\n\n\n\npara two", "para one\npara two"},
        {"```\n  keep  \n\nthis\n```\nafter", "  keep  \n\nthis\nafter"},
        {"3. x\n4. y", "3. x\n4. y"},
        {"- a\n  - b", "a\nb"},
        {"|a|b|\n|---|---|\n|1|2|", "a\nb\n1\n2"},
        {"[text](https://x.org) ![alt](quillmark-images/0123456789abcdef0123456789abcdef.png)", "text [alt]"},
        {"![](x.png)", "[Image]"},
        {"a &amp; &lt;b&gt; \\* c", "a & <b> * c"},
        {"# Head\ntext  \nbreak", "Head\ntext\nbreak"},
        {"\xF0\x9F\x98\x80 emoji", "\xF0\x9F\x98\x80 emoji"},
        // A file link keeps the backslash of an escape; other text does not.
        {"open C:\\dir\\my\\_file.txt and a\\_b qm://n\\_x", "open C:\\dir\\my\\_file.txt and a_b qm://n_x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToPlainText(Utf8(c.markdown)), Utf8(c.html)) << c.markdown;
}

TEST(MarkdownHtmlTest, ConvertsToPlainText)
{
    // Unlike ToPlainText, this conversion keeps the structure readable: bullets and indentation
    // stay, the cells of a row are joined by tabs, and link and image addresses follow in
    // brackets. A link whose label is its own address is written once.
    const RenderCase cases[] = {
        {"- a\n  - b\n- c", "- a\n  - b\n- c"},
        {"2. x\n3. y", "2. x\n3. y"},
        {"|a|b|\n|---|---|\n|1|2|", "a\tb\n1\t2"},
        {"[text](https://x.org) and [https://x.org](https://x.org)",
         "text (https://x.org) and https://x.org"},
        {"![cat](quillmark-images/0123456789abcdef0123456789abcdef.png)",
         "[cat] (quillmark-images/0123456789abcdef0123456789abcdef.png)"},
        {"a\n\n---\n\nb", "a\n---\nb"},
        {"x&nbsp;y&#9;z", "x y\tz"},
    };
    for (const auto& c : cases)
    {
        wxString text;
        EXPECT_TRUE(ConvertToPlainText(Utf8(c.markdown), text));
        EXPECT_EQ(text, Utf8(c.html)) << c.markdown;
    }
}

TEST(MarkdownHtmlTest, HighlightsSearchMatch)
{
    SearchHighlight h;
    h.background = wxColour(255, 255, 0);
    h.text = wxColour(0, 0, 0);
    // The anchor belongs to the first span of a match. When one match is split into several spans,
    // the later ones carry the style alone, as the ordered list case below shows.
    const wxString open =
        "<a name=\"quillmark-search-match\"></a><span style=\"background-color:#FFFF00;color:#000000\">";
    // Checks the text first, because start and end are offsets into it: "two" covers 4 up to but
    // not including 7. The asterisks do not count.
    const wxString plain = ToPlainText("one *two* three");
    ASSERT_EQ(plain, "one two three");
    h.start = 4;
    h.end = 7;
    EXPECT_EQ(Body("one *two* three", nullptr, &h), "<p>one <i>" + open + "two</span></i> three</p>");
    // A match that ends in collapsed whitespace highlights one space.
    h.start = 4;
    h.end = 8;
    EXPECT_EQ(Body("one two   three", nullptr, &h), "<p>one " + open + "two </span>  three</p>");
    // Positions are UTF-16 indices: the emoji counts twice.
    const wxString emoji = Utf8("\xF0\x9F\x98\x80 ab");
    // The emoji takes positions 0 and 1 and the space 2, so "ab" is 3 to 5.
    h.start = 3;
    h.end = 5;
    EXPECT_EQ(Body(emoji, nullptr, &h), Utf8("<p>\xF0\x9F\x98\x80 ") + open + "ab</span></p>");
    // The space owed after an ordered list number has no HTML of its own.
    h.start = 1;
    // In "1. x" position 1 is the full stop and 2 the space. They come from different places in
    // the output, so the match is written as two spans.
    h.end = 3;
    EXPECT_EQ(ToPlainText("1. x"), "1. x");
    const wxString list = Body("1. x", nullptr, &h);
    EXPECT_NE(
        list.find(open + ".</span>" + "<span style=\"background-color:#FFFF00;color:#000000\"> </span>"),
        wxString::npos)
        << list;
}

TEST(MarkdownHtmlTest, ImagesWithRenderContext)
{
    const wxString id = "0123456789abcdef0123456789abcdef";
    int calls = 0;
    // A 400 x 200 image has to fit a content width of 100, so it becomes 100 x 50. The height
    // limit of 1200 plays no part.
    RenderContext context;
    MarkdownImages::RenderResources resources(0);
    context.resources = &resources;
    context.contentWidth = 100;
    context.maxImageHeight = 1200;
    context.charWidth = 8;
    context.imageProvider = [&](const wxString& key)
    {
        ++calls;
        return key == id ? PngOf(400, 200) : wxMemoryBuffer();
    };
    const wxString md = "![a \"b\"](quillmark-images/" + id + ".png)";
    const wxString body = Body(md, nullptr, nullptr, &context);
    ASSERT_TRUE(body.StartsWith("<p><img src=\"memory:quillmark-")) << body;
    EXPECT_TRUE(body.EndsWith("\" width=\"100\" height=\"50\" alt=\"[a &quot;b&quot;]\"></p>")) << body;
    // The 13 characters skipped are the opening <p><img src=" and the address runs up to the next
    // quotation mark. It must be registered in resources, or the page would point at nothing.
    const wxString url = body.Mid(13).BeforeFirst('"');
    EXPECT_TRUE(resources.Contains(url));
    EXPECT_EQ(calls, 1);

    // Inside a quote the image gets the indented width.
    const wxString quoted = Body("> " + md, nullptr, nullptr, &context);
    // The quote takes 40 of the 100 pixels; the ratio of 2 to 1 then gives 60 x 30.
    EXPECT_NE(quoted.find("width=\"60\" height=\"30\""), wxString::npos) << quoted;

    // A match covering the label keeps it visible, followed by the image.
    SearchHighlight h;
    // The label reads [a "b"], so 0 to 3 covers the bracket, the letter and the space.
    h.start = 0;
    h.end = 3;
    const wxString marked = Body(md, nullptr, &h, &context);
    EXPECT_NE(marked.find(">[a </span>"), wxString::npos) << marked;
    EXPECT_NE(marked.find(" <img src=\"memory:"), wxString::npos) << marked;
    // The label is already visible as text here, so the image's alt text is empty and the label
    // does not appear twice.
    EXPECT_NE(marked.find("alt=\"\">"), wxString::npos) << marked;
}

TEST(MarkdownHtmlTest, HostileInputRendersQuickly)
{
    // NUL characters, lone surrogates and deep nesting.
    wxString nul = "a";
    // The NUL is appended as a character of its own because a C string literal would end there.
    nul += wxUniChar(0);
    nul += "b";
    EXPECT_EQ(Body(nul), Utf8("<p>a\xEF\xBF\xBD"
                              "b</p>"));
    // One NUL (written "|" here) in a code block, a code span and running
    // text gives one U+FFFD each.
    for (const char* code : {"```\na|b\n```", "    a|b", "`a|b`", "a|b", "```\na||b\n```"})
    {
        // The placeholder is swapped after the conversion, since Utf8 reads its argument only up
        // to the first NUL.
        wxString text = Utf8(code);
        text.Replace("|", wxString(wxUniChar(0)));
        // Takes what stands between the first "a" and the first "b" as the expected run: one bar
        // gives one replacement character and two bars give two.
        wxString expected = Utf8(code).AfterFirst('a').BeforeFirst('b');
        expected.Replace("|", wxString(wxUniChar(0xFFFD)));
        // The text is cut at the first line end because a code block ends with one and the inline
        // cases do not.
        EXPECT_EQ(ToPlainText(text).BeforeFirst('\n'), "a" + expected + "b") << code;
        EXPECT_EQ(Body(text).Freq(wxUniChar(0xFFFD)), expected.length()) << code;
    }
    wxString surrogate = "x";
    surrogate += wxUniChar(0xD800);
    EXPECT_EQ(Body(surrogate), Utf8("<p>x\xEF\xBF\xBD</p>"));
    // No time is measured from here on. The inputs are so large that work growing with the square
    // of their length would show in the running time of the test, while the checks make sure that
    // the innermost text survives.
    std::string quotes(10000, '>');
    quotes += " deep";
    EXPECT_NE(Body(quotes).find("deep"), wxString::npos);
    std::string lists;
    // The markers alternate and begin with "1. ", so the last one, at i = 9999, is a bullet.
    // ToPlainText drops bullets, which leaves "x" alone on its line.
    for (int i = 0; i < 10000; ++i)
        lists += i % 2 ? "- " : "1. ";
    lists += "x";
    EXPECT_TRUE(ToPlainText(lists).EndsWith("\nx"));
    EXPECT_NE(Body(lists).find(" x"), wxString::npos);
    std::string brackets(100000, '[');
    brackets += std::string(100000, '*');
    brackets += std::string(50000, ':');
    brackets += "\"C:" + std::string(20000, 'a');
    EXPECT_FALSE(Body(brackets).empty());
    // Colons that each begin a file-link candidate, none of them a path:
    // each candidate runs into the next colon.
    for (const char* unit : {"(C:", "(C:\\\\", "(C:/", "[C:/", "(file:///C:/", "(C:/,,"})
    {
        std::string text;
        for (int i = 0; i < 50000; ++i)
            text += unit;
        text += ":";
        const wxString html = Body(Utf8(text.c_str()));
        EXPECT_EQ(html.find("<a "), wxString::npos) << unit;
        wxString shown = Utf8(text.c_str());
        // In the unit with two backslashes Markdown reads the first as an escape, so the text
        // shows one for each pair. The other units contain no such pair.
        shown.Replace("\\\\", "\\");
        EXPECT_EQ(ToPlainText(Utf8(text.c_str())), shown) << unit;
    }
    std::string paths;
    for (int i = 0; i < 20000; ++i)
        paths += "(C:\\x) ";
    // Each path gives an opening and a closing anchor, and the paragraph adds two more tags: 40002
    // in all.
    EXPECT_EQ(Body(Utf8(paths.c_str())).Freq('<'), 20000 * 2 + 2);
}

// The deepest nesting of quotes, lists and bullet lists in the HTML.
struct HtmlNesting
{
    // Used both as a running depth and as the maximum reached.
    int containers = 0;
    int bullets = 0;
};

// Walks from one "<" to the next, raising the depth at opening tags and lowering it at closing
// ones, and keeps the highest value of each counter. This works because "<" in the note's own text
// is escaped, so each one found begins a tag.
HtmlNesting MaxNesting(const wxString& html)
{
    HtmlNesting depth, most;
    for (size_t at = html.find('<'); at != wxString::npos; at = html.find('<', at + 1))
    {
        const bool closing = html[at + 1] == '/';
        if (closing && html.Mid(at, 21) == "</table></blockquote>")
        {
            --depth.containers;
            // Moves to the "<" of the closing blockquote, and the loop then searches from the
            // character after it. The pair is thereby counted once, matching the start of the
            // list, where the table counts and the blockquote around it does not.
            at += 8;
            continue;
        }
        // Skips "<" or "</" and cuts at the first ">" or space, so "<ul id=..." and "</ul>" both
        // give "ul".
        const wxString name = html.Mid(at + (closing ? 2 : 1), 16).BeforeFirst('>').BeforeFirst(' ');
        const int step = closing ? -1 : 1;
        if (name == "ul")
            depth.bullets += step;
        // An ordered list without options is a table inside a blockquote.
        const bool listQuote = name == "blockquote" && html.Mid(at + 12, 6) == "<table";
        // An ordered list counts once in both forms: through its table without options, and
        // through the table inside qmlist, which is not counted itself, with options.
        if (name == "ul" || name == "table" || (name == "blockquote" && !listQuote) || name == "qmquote")
            depth.containers += step;
        most.containers = std::max(most.containers, depth.containers);
        most.bullets = std::max(most.bullets, depth.bullets);
    }
    return most;
}

TEST(MarkdownHtmlTest, DeepNestingIsWrittenFlat)
{
    const RenderOptions options;
    struct Case
    {
        std::string unit;
        int count;
        const char* last; // the end of the page body
    };
    // Beyond the limits a level is written as text instead of tags, so the innermost item ends in
    // a literal "1. x" or a bullet entity followed by "x". A count of 25 lies just above the
    // container limit of 24 checked below, while the others go far past it.
    const Case cases[] = {
        {"> ", 20000, "<p>x</p>"}, {"1. ", 20000, "1. x"},    {"- ", 25, "&bull; x"},
        {"- ", 20000, "&bull; x"}, {"> - 1. ", 5000, "1. x"},
    };
    for (const auto& c : cases)
    {
        std::string note;
        for (int i = 0; i < c.count; ++i)
            note += c.unit;
        note += "x";
        // The cast gives both entries the same type; a bare nullptr would keep the list's element
        // type from being deduced.
        for (const RenderOptions* o : {&options, static_cast<const RenderOptions*>(nullptr)})
        {
            const wxString body = Body(note, o);
            const HtmlNesting nesting = MaxNesting(body);
            EXPECT_LE(nesting.containers, 24) << c.unit;
            EXPECT_LE(nesting.bullets, 8) << c.unit;
            EXPECT_NE(body.find(c.last), wxString::npos) << c.unit;
        }
        EXPECT_TRUE(ToPlainText(note).EndsWith("x")) << c.unit;
    }
    // Shallow nesting keeps its structure; the plain text keeps every level.
    EXPECT_EQ(MaxNesting(Body("- a\n  - b\n    > c")).containers, 3);
    wxString converted;
    // A single bullet followed by 400 spaces and an "x". The check asks for a successful
    // conversion, not for a particular text.
    ASSERT_TRUE(ConvertToPlainText(std::string(2 * 200, ' ').insert(0, "- ") + "x", converted));
    std::string deep;
    for (int i = 0; i < 200; ++i)
        deep += std::string(2 * static_cast<size_t>(i), ' ') + "- " + std::to_string(i) + "\n";
    ASSERT_TRUE(ConvertToPlainText(deep, converted));
    // The source has 398 spaces before the last item; the check requires 46 of them, which is 23
    // levels of two.
    EXPECT_TRUE(converted.EndsWith(std::string(2 * 23, ' ') + "- 199")) << converted.Right(80);
}

TEST(MarkdownHtmlTest, DecodesEntities)
{
    // Code points that cannot stand in text become U+FFFD: zero, the surrogate D800 and 1114112,
    // one past the last code point 1114111. An unknown name, a missing semicolon or a number
    // without valid digits leaves the input as it was.
    const RenderCase cases[] = {
        {"&amp;", "&"},
        {"&NotEqualTilde;", "\xE2\x89\x82\xCC\xB8"},
        {"&#65;", "A"},
        {"&#x1f600;", "\xF0\x9F\x98\x80"},
        {"&#xD800;", "\xEF\xBF\xBD"},
        {"&#1114112;", "\xEF\xBF\xBD"},
        {"&#0;", "\xEF\xBF\xBD"},
        {"&nosuch;", "&nosuch;"},
        {"&amp", "&amp"},
        {"&#xZZ;", "&#xZZ;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeEntity(c.markdown), Utf8(c.html)) << c.markdown;
}

// Escaping and the conversions work on blocks of bytes: a character that is
// escaped or not ASCII must come out right at every offset and across the
// conversion's buffer boundaries.
TEST(MarkdownHtmlTest, EscapesAndConvertsAtEveryOffset)
{
    struct Special
    {
        const char* markdown;
        const char* html;
    };
    // The accented letter is two bytes long and the emoji four. They must pass through unchanged,
    // while the first four entries grow.
    const Special specials[] = {
        {"\"", "&quot;"}, {"&", "&amp;"},           {"<", "&lt;"},
        {">", "&gt;"},    {"\xC3\xA9", "\xC3\xA9"}, {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}};
    for (const Special& special : specials)
        for (size_t n = 1; n <= 40; ++n)
            for (size_t p = 0; p < n; ++p)
            {
                // Not at the start: ">" there would open a quote.
                const std::string before = "x" + std::string(p, 'a'), after(n - p - 1, 'b');
                EXPECT_EQ(Body(Utf8((before + special.markdown + after).c_str())),
                          Utf8(("<p>" + before + special.html + after + "</p>").c_str()))
                    << special.markdown << " at " << p << " of " << n;
            }

    std::string markdown, html = "<p>";
    // Every third word, starting with the first, gets "<" and an emoji, the others an accented
    // letter. This mixes characters of one, two and four bytes with escapes over a text far longer
    // than the loop above.
    for (int i = 0; i < 400; ++i)
    {
        const std::string word = "word" + std::to_string(i);
        markdown += word + (i % 3 ? "\xC3\xA9 " : "<\xF0\x9F\x98\x80 ");
        html += word + (i % 3 ? "\xC3\xA9 " : "&lt;\xF0\x9F\x98\x80 ");
    }
    // The last word's trailing space does not appear in the output, so it is overwritten with the
    // start of the closing tag.
    html.back() = '<';
    html += "/p>";
    EXPECT_EQ(Body(Utf8(markdown.c_str())), Utf8(html.c_str()));
}

TEST(MarkdownHtmlTest, WebUrlsAndFilePaths)
{
    struct UrlCase
    {
        const char* text;
        bool web;
    };
    // The scheme may be in either case, but a host must follow it. A space or a backslash anywhere
    // rules the address out.
    const UrlCase urls[] = {{"https://x.org/a", true},    {"HTTP://X.ORG", true},
                            {"http://", false},           {"ftp://x.org", false},
                            {"https://x.org/a b", false}, {"https://x.org\\a", false},
                            {"javascript:x", false},      {"https:///path", false}};
    for (const auto& c : urls)
        EXPECT_EQ(IsWebUrl(c.text), c.web) << c.text;

    // An empty result means the text is not an accepted path. With a drive letter, slashes become
    // backslashes and the letter keeps its case; without one, as in /home, slashes stay. Percent
    // escapes are decoded, but an encoded NUL is refused. The host may be localhost and no other
    // name shown here, and a drive needs a slash or backslash after its colon.
    const RenderCase paths[] = {
        {"C:\\dir\\f.txt", "C:\\dir\\f.txt"},
        {"c:/dir/f.txt", "c:\\dir\\f.txt"},
        {"file:///C:/a%20b/c.txt", "C:\\a b\\c.txt"},
        {"FILE:/D:/x", "D:\\x"},
        {"file://localhost/C:/x", "C:\\x"},
        {"file:///home/me/notes%C3%A9.md", "/home/me/notes\xC3\xA9.md"},
        {"file://server/share", ""},
        {"file:///C:/x?y", ""},
        {"file:///C:/x%00", ""},
        {"C:\\a|b", ""},
        {"C:", ""},
        {"1:\\x", ""},
        {"relative/path", ""},
    };
    for (const auto& c : paths)
        EXPECT_EQ(FileUrlToPath(Utf8(c.markdown)), Utf8(c.html)) << c.markdown;
}
