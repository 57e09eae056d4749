// The examples of CommonMark 0.31.2 (md4c's copy of the document, kept by
// scripts/setup beside the md4c build) through the renderer with md4c's
// CommonMark flags, compared with the expected HTML after both are brought
// to one form.
//
// Deliberate differences of the renderer, undone here:
// - its tags are those of the framework's HTML window: <i>, <b>, code as
//   <tt> or <pre> with a <font> colour, an ordered list as a table in a
//   <blockquote> with the numbers in their own cells, and the first paragraph
//   of such an item as <div align="left">;
// - only links the preview opens (web addresses, note links, files) are
//   links, the others are their text; a link has no title and its address is
//   written as it is decoded, not percent-encoded;
// - an image is its text label "[alt]" (without resources, as here);
// - raw HTML is shown as text (the preview parses with raw HTML off);
// - a code block's info string is not written.
#include "markdown/MarkdownHtml.h"
#include "markdown/MarkdownRenderPass.h"
#include "markdown/Md4cParse.h"
#include "support/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <vector>

namespace
{
const MarkdownHtml::PageColours kColours{wxColour(255, 255, 255), wxColour(0, 0, 0),
                                         wxColour(0x17, 0x48, 0x89), wxColour(0x80, 0, 0)};

struct Example
{
    int number = 0;
    std::string markdown;
    std::string html;
};

struct ExampleFile
{
    std::string version;
    std::vector<Example> examples;
};

std::string Tabs(std::string text)
{
    for (size_t at; (at = text.find("\xE2\x86\x92")) != std::string::npos;)
        text.replace(at, 3, "\t");
    return text;
}

std::optional<ExampleFile> ReadExamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string fence(32, '`');
    ExampleFile file;
    std::string line;
    // 0 outside an example, 1 in its Markdown, 2 in its HTML.
    int part = 0;
    Example example;
    while (std::getline(in, line))
    {
        if (file.version.empty() && line.rfind("version: '", 0) == 0 && line.size() > 11)
            file.version = line.substr(10, line.size() - 11);
        if (part == 0 && line == fence + " example")
        {
            example = Example();
            example.number = static_cast<int>(file.examples.size()) + 1;
            part = 1;
        }
        else if (part == 1 && line == ".")
            part = 2;
        else if (part == 1)
            example.markdown += line + "\n";
        else if (part == 2 && line == fence)
        {
            example.markdown = Tabs(example.markdown);
            example.html = Tabs(example.html);
            file.examples.push_back(example);
            part = 0;
        }
        else if (part == 2)
            example.html += line + "\n";
    }
    return file;
}

// The raw HTML md4c hands over for the text, in order.
std::vector<std::string> RawHtmlPieces(const std::string& markdown)
{
    std::vector<std::string> pieces;
    auto none = [](auto, void*, void*) { return 0; };
    Md4c::Callbacks callbacks{none, none, none, none,
                              [](MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* user)
                              {
                                  if (type == MD_TEXT_HTML)
                                      static_cast<std::vector<std::string>*>(user)->emplace_back(text, size);
                                  return 0;
                              }};
    Md4c::Parse(markdown, 0, callbacks, &pieces);
    return pieces;
}

// The expected HTML with md4c's raw HTML as text, as the renderer shows it.
std::string RawHtmlAsText(const Example& example)
{
    std::string html = example.html;
    size_t from = 0;
    for (const std::string& piece : RawHtmlPieces(example.markdown))
    {
        const size_t at = html.find(piece, from);
        if (at == std::string::npos)
            return html + "<!-- raw HTML not found: " + piece + " -->";
        html.replace(at, piece.size(), TestSupport::EscapedMarkup(piece));
        from = at + TestSupport::EscapedMarkup(piece).size();
    }
    return html;
}

std::string DecodeEntities(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const size_t semi = text[i] == '&' ? text.find(';', i) : std::string::npos;
        if (semi == std::string::npos || semi - i > 40)
        {
            out.push_back(text[i]);
            continue;
        }
        MarkdownHtml::DecodeEntityUtf8(text.substr(i, semi + 1 - i), out);
        i = semi;
    }
    return out;
}

std::string PercentDecoded(std::string_view text)
{
    auto hex = [](char c) -> int
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        c = static_cast<char>(c | 0x20);
        return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0)
        {
            out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
            i += 2;
        }
        else
            out.push_back(text[i]);
    return out;
}

struct Token
{
    bool tag = false;
    bool closing = false;
    std::string name; // of a tag; the decoded text otherwise
    std::vector<std::pair<std::string, std::string>> attributes;

    std::string Attribute(const std::string& key) const
    {
        for (const auto& [k, v] : attributes)
            if (k == key)
                return v;
        return std::string();
    }
};

// Tags and decoded text; every "<" of both HTML texts opens a tag.
std::vector<Token> Tokens(std::string_view html)
{
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < html.size())
    {
        if (html[i] != '<')
        {
            const size_t end = std::min(html.find('<', i), html.size());
            Token text;
            text.name = DecodeEntities(html.substr(i, end - i));
            tokens.push_back(text);
            i = end;
            continue;
        }
        Token tag;
        tag.tag = true;
        ++i;
        if (i < html.size() && html[i] == '/')
        {
            tag.closing = true;
            ++i;
        }
        while (i < html.size() && std::isalnum(static_cast<unsigned char>(html[i])))
            tag.name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(html[i++]))));
        while (i < html.size() && html[i] != '>')
        {
            if (html[i] == ' ' || html[i] == '/')
            {
                ++i;
                continue;
            }
            std::string key;
            while (i < html.size() && html[i] != '=' && html[i] != ' ' && html[i] != '>' && html[i] != '/')
                key.push_back(html[i++]);
            std::string value;
            if (i < html.size() && html[i] == '=' && i + 1 < html.size() && html[i + 1] == '"')
            {
                const size_t end = std::min(html.find('"', i + 2), html.size());
                value = DecodeEntities(html.substr(i + 2, end - i - 2));
                i = end + 1;
            }
            tag.attributes.emplace_back(key, value);
        }
        ++i;
        tokens.push_back(tag);
    }
    return tokens;
}

Token Tag(const std::string& name, bool closing = false)
{
    Token t;
    t.tag = true;
    t.closing = closing;
    t.name = name;
    return t;
}

bool Is(const std::vector<Token>& tokens, size_t i, const char* name, bool closing)
{
    return i < tokens.size() && tokens[i].tag && tokens[i].name == name && tokens[i].closing == closing;
}

// Whether the renderer keeps a link to the address.
bool IsOpenedLink(const std::string& href)
{
    auto starts = [&](const char* prefix)
    {
        const std::string p(prefix);
        if (href.size() < p.size())
            return false;
        for (size_t i = 0; i < p.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(href[i])) != p[i])
                return false;
        return true;
    };
    if (starts("quillmark://") || starts("qm://"))
        return true;
    if (starts("http://") || starts("https://"))
        return MarkdownHtml::IsWebUrlUtf8(href);
    return (starts("file:") || (href.size() >= 3 && href[1] == ':')) &&
           !MarkdownHtml::FileUrlToPathUtf8(href).empty();
}

// The renderer's tags as those of the expected HTML.
std::vector<Token> FromRenderer(const std::vector<Token>& in)
{
    std::vector<Token> out;
    // Per open ordered list: its index in out and the next number.
    std::vector<std::pair<size_t, long>> lists;
    for (size_t i = 0; i < in.size(); ++i)
    {
        const Token& t = in[i];
        if (!t.tag)
        {
            out.push_back(t);
            continue;
        }
        if (t.name == "blockquote" && !t.closing && Is(in, i + 1, "table", false))
        {
            lists.emplace_back(out.size(), 0);
            out.push_back(Tag("ol"));
            ++i;
        }
        else if (t.name == "table" && t.closing && Is(in, i + 1, "blockquote", true))
        {
            out.push_back(Tag("ol", true));
            if (!lists.empty())
                lists.pop_back();
            ++i;
        }
        else if (t.name == "tr" && !t.closing && Is(in, i + 1, "td", false) && i + 4 < in.size() &&
                 !in[i + 2].tag && Is(in, i + 3, "td", true) && Is(in, i + 4, "td", false) && !lists.empty())
        {
            // <tr><td ...>N.</td><td ...>: an item and its number.
            const long number = std::strtol(in[i + 2].name.c_str(), nullptr, 10);
            auto& [at, next] = lists.back();
            Token item = Tag("li");
            if (out.size() == at + 1 && next == 0)
            {
                if (number != 1)
                    out[at].attributes.emplace_back("start", std::to_string(number));
            }
            else if (number != next)
                item.attributes.emplace_back("number", in[i + 2].name);
            next = number + 1;
            out.push_back(item);
            i += 4;
        }
        else if (t.name == "td" && t.closing && Is(in, i + 1, "tr", true))
        {
            out.push_back(Tag("li", true));
            ++i;
        }
        else if (t.name == "i" || t.name == "b")
            out.push_back(Tag(t.name == "i" ? "em" : "strong", t.closing));
        else if (t.name == "font")
            out.push_back(Tag("code", t.closing));
        else if (t.name == "div")
            out.push_back(Tag("p", t.closing));
        else if (t.name != "tt")
            out.push_back(t);
    }
    return out;
}

// The expected HTML as the renderer writes it where it differs on purpose.
std::vector<Token> AsRendered(const std::vector<Token>& in)
{
    std::vector<Token> out;
    std::vector<bool> keptLinks;
    for (const Token& t : in)
    {
        if (t.tag && t.name == "a")
        {
            if (t.closing)
            {
                const bool kept = !keptLinks.empty() && keptLinks.back();
                if (!keptLinks.empty())
                    keptLinks.pop_back();
                if (kept)
                    out.push_back(t);
                continue;
            }
            const std::string href = PercentDecoded(t.Attribute("href"));
            keptLinks.push_back(IsOpenedLink(href));
            if (keptLinks.back())
            {
                Token link = Tag("a");
                link.attributes.emplace_back("href", href);
                out.push_back(link);
            }
            continue;
        }
        if (t.tag && t.name == "img")
        {
            std::string alt = t.Attribute("alt");
            const size_t b = alt.find_first_not_of(" \t\n\r\f\v");
            alt = b == std::string::npos ? std::string()
                                         : alt.substr(b, alt.find_last_not_of(" \t\n\r\f\v") + 1 - b);
            Token label;
            label.name = "[" + (alt.empty() ? std::string("Image") : alt) + "]";
            out.push_back(label);
            continue;
        }
        Token kept = t;
        if (t.tag && t.name != "ol")
            kept.attributes.clear();
        out.push_back(kept);
    }
    return out;
}

bool IsBlockTag(const std::string& name)
{
    static const char* const blocks[] = {"p",  "li", "ul", "ol", "blockquote", "pre", "hr",
                                         "br", "h1", "h2", "h3", "h4",         "h5",  "h6"};
    for (const char* b : blocks)
        if (name == b)
            return true;
    return false;
}

// One string of the tokens: adjacent texts joined, white space collapsed
// outside <pre> and dropped next to block tags.
std::string Serialised(const std::vector<Token>& tokens)
{
    std::string out;
    int inPre = 0;
    bool afterBlock = true;
    for (size_t i = 0; i < tokens.size(); ++i)
    {
        const Token& t = tokens[i];
        if (t.tag)
        {
            if (IsBlockTag(t.name))
            {
                if (!inPre)
                    while (!out.empty() && out.back() == ' ')
                        out.pop_back();
                afterBlock = true;
            }
            if (t.name == "pre")
                inPre += t.closing ? -1 : 1;
            out += t.closing ? "</" : "<";
            out += t.name;
            for (const auto& [k, v] : t.attributes)
                out += " " + k + "=\"" + TestSupport::EscapedMarkup(v) + "\"";
            out += ">";
            continue;
        }
        if (inPre)
        {
            out += TestSupport::EscapedMarkup(t.name);
            continue;
        }
        for (char c : t.name)
        {
            const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
            if (space)
            {
                if (!afterBlock && (out.empty() || out.back() != ' '))
                    out.push_back(' ');
                continue;
            }
            afterBlock = false;
            out += TestSupport::EscapedMarkup(std::string_view(&c, 1));
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

TEST(MarkdownCommonMarkExamples, EveryExampleOfCommonMark_0_31_2RendersAsExpected)
{
    const std::optional<ExampleFile> file = ReadExamples(QM_COMMONMARK_EXAMPLES);
    ASSERT_TRUE(file) << "no CommonMark examples at " << QM_COMMONMARK_EXAMPLES << " (run scripts/setup)";
    ASSERT_EQ(file->version, "0.31.2");
    // The document's own count of examples.
    ASSERT_EQ(file->examples.size(), 652u);
    std::vector<int> failed;
    std::ostringstream details;
    for (const Example& example : file->examples)
    {
        std::string html;
        ASSERT_TRUE(MarkdownHtml::RenderBodyUtf8(example.markdown, 0, kColours, html)) << example.number;
        const std::string ours = Serialised(FromRenderer(Tokens(html)));
        const std::string expected = Serialised(AsRendered(Tokens(RawHtmlAsText(example))));
        if (ours == expected)
            continue;
        failed.push_back(example.number);
        details << "Example " << example.number << ":\n"
                << example.markdown << "expected: " << expected << "\nrendered: " << ours << "\n\n";
    }
    std::ostringstream numbers;
    for (int n : failed)
        numbers << " " << n;
    EXPECT_TRUE(failed.empty()) << failed.size() << " of " << file->examples.size()
                                << " examples differ:" << numbers.str() << "\n"
                                << details.str();
}
} // namespace
