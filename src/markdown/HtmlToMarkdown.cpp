/*
 * Turns clipboard HTML into Markdown: bytes become UTF-8, UTF-8 becomes a tolerant tree of
 * HtmlNode, and the tree is written through MarkdownWriter. ClipboardHtmlToUtf8 does the first
 * step and ConvertFragment the others. Elements that need marks or line prefixes render their
 * children into a writer of their own and hand the finished piece to the outer writer, while
 * paragraphs and unknown tags write straight into the outer one. A writer holds back spaces and
 * line ends until more text arrives, so trailing whitespace is dropped. The walk is recursive, and
 * the parser's depth limit bounds it.
 */
#include "markdown/HtmlToMarkdown.h"

#include "markdown/MarkdownHtml.h"
#include "markdown/MarkdownUtf8.h"
#include "text/NoteLinks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/strconv.h>

namespace HtmlToMarkdown
{
namespace
{
// Counts the root too, so at most 127 real elements can be open at once. ConvertNode,
// AppendTextContent and FindCodeElement recurse once per level, so raising this raises their stack
// use.
constexpr size_t kMaxOpenElements = 128;

bool IsHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Folds ASCII only, independent of locale, so the bytes of multi-byte UTF-8 characters pass
// through unchanged.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// Expects a lowercased name, as ParseHtml supplies. These elements have no closing tag, so pushing
// one on the parser's stack would make the following siblings its children.
bool IsVoidElement(std::string_view name)
{
    static const char* const names[] = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                        "input", "link", "meta", "param", "source", "track", "wbr"};
    for (const char* n : names)
        if (name == n)
            return true;
    return false;
}

// Elements dropped together with their contents. Script and style are not listed because ParseHtml
// leaves them out of the tree.
bool IsSkippedElement(const HtmlNode& node)
{
    return node.name == "head" || node.name == "title" || node.name == "template" || node.name == "svg" ||
           node.name == "button";
}

// Index just past the first ">" outside quotes from i; npos when a "<"
// outside quotes or the end comes first.
size_t FindTagEnd(std::string_view t, size_t i)
{
    // Holds the quote character that opened the current value, or 0 outside quotes. In a title="x
    // > y" the inner ">" is passed over because only a matching quote ends the value.
    char quote = 0;
    for (; i < t.size(); ++i)
    {
        const char c = t[i];
        if (quote)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '>')
            return i + 1;
        else if (c == '<')
            return std::string_view::npos;
    }
    return std::string_view::npos;
}

// Entities and text -------------------------------------------------------------

std::wstring ToWide(std::string_view utf8)
{
    std::wstring out;
    out.reserve(utf8.size());
    // No increment in the loop header: the ASCII branch steps i by one, and the other relies on
    // Next to move i past the whole sequence.
    for (size_t i = 0; i < utf8.size();)
        out += static_cast<unsigned char>(utf8[i]) < 0x80 ? static_cast<wchar_t>(utf8[i++])
                                                          : static_cast<wchar_t>(MarkdownUtf8::Next(utf8, i));
    return out;
}

// Copies the stretches between entities as they are and decodes to UTF-8 first, widening once at
// the end. Without any well-formed entity the input is widened directly and no intermediate string
// is filled.
std::wstring DecodeEntities(std::string_view bytes)
{
    std::string out;
    // Start of the bytes not yet copied. It doubles as a flag: a decoded entity sets it past a
    // ";", so 0 means none was found, even when an entity stands at index 0.
    size_t run = 0;
    for (size_t i = bytes.find('&'); i < bytes.size(); ++i)
    {
        if (bytes[i] != '&')
            continue;
        size_t j = i + 1;
        // Scans up to 33 characters so that a name that is too long shows up as a count above 32.
        // For "&amp;" at 0, j stops at 4, count is 3 and run becomes 5.
        while (j < bytes.size() && j - i - 1 < 33 &&
               (IsAsciiLetter(bytes[j]) || (bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == '#'))
            ++j;
        const size_t count = j - i - 1;
        // A rejected "&" stays in the pending run as plain text, and the search goes on at the
        // next character, so in "&&amp;" the second "&" still starts an entity.
        if (count < 1 || count > 32 || j >= bytes.size() || bytes[j] != ';')
            continue;
        if (run == 0)
            out.reserve(bytes.size());
        out.append(bytes.data() + run, i - run);
        MarkdownHtml::DecodeEntityUtf8(bytes.substr(i, j + 1 - i), out);
        run = j + 1;
        i = j;
    }
    if (run == 0)
        return ToWide(bytes);
    out.append(bytes.data() + run, bytes.size() - run);
    return ToWide(out);
}

// Scans the part of the tag after its name, left to right, and returns the first match with its
// entities decoded. A missing attribute, one without a value and one with an empty value give the
// same empty string.
std::wstring GetAttribute(const HtmlNode& element, std::string_view name)
{
    const std::string_view t = element.source;
    size_t i = 0;
    for (;;)
    {
        while (i < t.size() && IsHtmlSpace(t[i]))
            ++i;
        if (i >= t.size())
            return std::wstring();
        const size_t nameBegin = i;
        while (i < t.size() && t[i] != '=' && !IsHtmlSpace(t[i]))
            ++i;
        const std::string_view attr = t.substr(nameBegin, i - nameBegin);
        // Looks past spaces with a separate index, since "href = x" is one attribute but "checked
        // href=x" is two. i stays at the name's end in case no "=" follows.
        size_t k = i;
        while (k < t.size() && IsHtmlSpace(t[k]))
            ++k;
        if (k >= t.size() || t[k] != '=')
        {
            // No value: skip the name.
            if (i == nameBegin)
                ++i;
            continue;
        }
        k++;
        while (k < t.size() && IsHtmlSpace(t[k]))
            ++k;
        std::string_view value;
        if (k < t.size() && (t[k] == '"' || t[k] == '\''))
        {
            const char quote = t[k];
            const size_t close = t.find(quote, k + 1);
            const size_t end = close == std::string_view::npos ? t.size() : close;
            value = t.substr(k + 1, end - k - 1);
            i = end == t.size() ? end : end + 1;
        }
        else
        {
            size_t end = k;
            while (end < t.size() && !IsHtmlSpace(t[end]))
                ++end;
            value = t.substr(k, end - k);
            i = end;
        }
        if (EqualsNoCase(attr, name))
            return DecodeEntities(value);
    }
}

// Collects text for code, so whitespace is kept exactly and nothing is escaped, unlike the path
// through MarkdownWriter.
void AppendTextContent(const HtmlNode& node, std::wstring& out)
{
    if (node.name.empty())
        out += DecodeEntities(node.source);
    else if (node.name == "br")
        out += L'\n';
    else
        for (const HtmlNode& child : node.children)
            if (!IsSkippedElement(child))
                AppendTextContent(child, out);
}

std::wstring GetTextContent(const HtmlNode& node)
{
    std::wstring out;
    AppendTextContent(node, out);
    return out;
}

// Turns CRLF and lone CR into LF, compacting in place. The write index never passes the read
// index, so no unread character is overwritten.
std::wstring NormalizeLineEnds(std::wstring text)
{
    size_t to = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == L'\r')
        {
            text[to++] = L'\n';
            if (i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
        }
        else
            text[to++] = text[i];
    }
    text.resize(to);
    return text;
}

// Depth-first search, so the first code element in document order wins, however deeply it is
// wrapped.
const HtmlNode* FindCodeElement(const HtmlNode& element)
{
    for (const HtmlNode& child : element.children)
    {
        if (child.name.empty() || IsSkippedElement(child))
            continue;
        if (child.name == "code")
            return &child;
        if (const HtmlNode* found = FindCodeElement(child))
            return found;
    }
    return nullptr;
}

// Callers make their fence one backtick longer than this, so nothing inside the text can close it:
// for "a``b`" the result is 2.
size_t LongestBacktickRun(const std::wstring& text)
{
    size_t longest = 0, run = 0;
    for (wchar_t c : text)
    {
        run = c == L'`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Puts first before the opening line, line before later ones and emptyLine before later empty
// ones, which avoids trailing spaces. With "> ", "> " and ">" the text "a\n\nb" becomes "> a\n>\n>
// b". Empty text still yields first, so an empty list item keeps its marker.
std::wstring PrefixLines(const std::wstring& text, const std::wstring& first, const std::wstring& line,
                         const std::wstring& emptyLine)
{
    std::wstring out = first;
    size_t start = 0;
    bool firstLine = true;
    // The comparison includes equality so that text ending in a line feed still gets its last,
    // empty line.
    while (start <= text.size())
    {
        size_t end = text.find(L'\n', start);
        const bool last = end == std::wstring::npos;
        if (last)
            end = text.size();
        if (!firstLine)
            out += end == start ? emptyLine : line;
        out.append(text, start, end - start);
        if (last)
            break;
        out += L'\n';
        start = end + 1;
        firstLine = false;
    }
    return out;
}

// The writer ----------------------------------------------------------------------

bool IsWriterSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\f' || c == L'\r';
}

// Builds Markdown for one nesting level. Separators are owed rather than written: they are
// remembered in the pending fields and come out only when Append receives the next piece, so those
// at either end of the text vanish.
struct MarkdownWriter
{
    explicit MarkdownWriter(bool cell) : inTableCell(cell) {}

    std::wstring text;
    // Set by the first non-empty piece; endsWithBlock is overwritten by each later one. Paragraph
    // text counts as inline here, as it reaches Append with block false.
    bool startsWithBlock = false;
    bool endsWithBlock = false;
    // True once something was written that plain text would lose. Paragraphs and line breaks alone
    // do not set it, which is what ConvertFragment's requireFormatting relies on.
    bool hasFormatting = false;
    // Fixed for the writer's life and handed to nested writers, because a cell must stay on one
    // line and a bare "|" would end it.
    bool inTableCell;
    // Records whitespace met before the first text. The writer cannot emit it, so ConvertInline
    // passes it on to the outer writer.
    bool droppedLeadingSpace = false;
    bool pendingSpace = false;
    // 0 for none, 1 for a line break, 2 for a blank line between blocks. Above 0 it outranks
    // pendingSpace.
    int pendingNewlines = 0;
    bool pendingHardBreak = false;

    // Pays the owed separator, then adds the piece. An empty piece returns early and leaves the
    // debt standing, so a following piece is still separated correctly. At the start of the text
    // the debt is simply forgotten.
    void Append(const std::wstring& piece, bool block)
    {
        if (piece.empty())
            return;
        if (text.empty())
            startsWithBlock = block;
        else if (pendingNewlines > 0)
        {
            // Two spaces before the line feed make a Markdown hard break; a lone line feed would
            // be a soft one.
            if (pendingHardBreak)
                text += L"  ";
            text.append(static_cast<size_t>(pendingNewlines), L'\n');
        }
        else if (pendingSpace)
            text += L' ';
        text += piece;
        endsWithBlock = block;
        pendingSpace = false;
        pendingNewlines = 0;
        pendingHardBreak = false;
    }

    // Same, taking over the piece's storage when nothing precedes it.
    void Append(std::wstring&& piece, bool block)
    {
        if (!text.empty() || piece.empty())
        {
            Append(static_cast<const std::wstring&>(piece), block);
            return;
        }
        startsWithBlock = block;
        text = std::move(piece);
        endsWithBlock = block;
        pendingSpace = false;
        pendingNewlines = 0;
        pendingHardBreak = false;
    }

    // Replaces any weaker debt, so adjacent blocks share one blank line instead of adding up.
    void BlockBreak()
    {
        pendingHardBreak = false;
        pendingSpace = false;
        pendingNewlines = 2;
    }

    void AppendBlock(std::wstring piece)
    {
        if (piece.empty())
            return;
        hasFormatting = true;
        // The blank line before matters as much as the one after: "---" directly under a line of
        // text would turn that text into a heading.
        BlockBreak();
        Append(std::move(piece), true);
        BlockBreak();
    }

    void LineBreak()
    {
        // A blank line already owed absorbs the break. Repeated breaks also stay at one line end,
        // since the count is raised to 1 and not added to.
        if (pendingNewlines < 2)
            pendingHardBreak = !inTableCell;
        pendingNewlines = std::max(pendingNewlines, 1);
        pendingSpace = false;
    }

    // Whitespace met outside any piece.
    void OweSpace()
    {
        // An owed line end already separates the words, and a space after it would indent the next
        // line.
        if (pendingNewlines != 0)
            return;
        if (!text.empty())
            pendingSpace = true;
        else
            droppedLeadingSpace = true;
    }

    // Collapses whitespace and escapes characters that Markdown would interpret, one word at a
    // time. A word is appended without a space unless one is owed, so "foo" followed by a bold
    // "bar" stays joined as "foo**bar**".
    void AppendText(const std::wstring& t)
    {
        std::wstring word;
        size_t digits = 0;     // digits at the start of the word
        bool allDigits = true; // the word so far is digits only
        bool atLineStart = false;
        for (size_t i = 0; i < t.size(); ++i)
        {
            const wchar_t c = t[i];
            if (IsWriterSpace(c))
            {
                if (!word.empty())
                {
                    Append(word, false);
                    word.clear();
                }
                OweSpace();
                continue;
            }
            if (word.empty())
            {
                // Must be read before the word is appended, because Append clears pendingNewlines.
                // An empty writer counts as a line start since its text may end up there once
                // wrapped or prefixed.
                atLineStart = text.empty() || pendingNewlines > 0;
                digits = 0;
                allDigits = true;
            }
            // These are escaped wherever they appear. The marks tested further down matter only at
            // the start of a line.
            bool escape = c == L'*' || c == L'<' || c == L'[' || c == L'\\' || c == L']' || c == L'_' ||
                          c == L'`' || c == L'|' || c == L'~';
            // Escapes "&" only where an entity could begin: "AT&T" becomes "AT\&T" while "a & b"
            // stays. Values from 0x80 up are replaced by 0 before narrowing, otherwise U+0141
            // would be cut to 0x41 and pass for "A".
            if (c == L'&' && i + 1 < t.size() &&
                (IsAsciiLetter(static_cast<char>(t[i + 1] < 0x80 ? t[i + 1] : 0)) || t[i + 1] == L'#'))
                escape = true;
            if (atLineStart)
            {
                if (word.empty() && (c == L'#' || c == L'+' || c == L'-' || c == L'=' || c == L'>'))
                    escape = true;
                // Stops a number from becoming a list marker: "1." before a space turns into
                // "1\.", while "1.5" is left alone. The end of the node counts as a space because
                // the next node may begin with one. Markdown list numbers have at most nine
                // digits.
                if ((c == L'.' || c == L')') && allDigits && digits >= 1 && digits <= 9 &&
                    (i + 1 == t.size() || IsWriterSpace(t[i + 1])))
                    escape = true;
            }
            // Counted after the tests above, so at a "." the counter covers just the digits before
            // it.
            if (c >= L'0' && c <= L'9')
                ++digits;
            else
                allDigits = false;
            if (escape)
                word += L'\\';
            word += c;
        }
        if (!word.empty())
            Append(word, false);
    }
};

// Conversion ----------------------------------------------------------------------

void ConvertNode(const HtmlNode& node, MarkdownWriter& w);
void ConvertTable(const HtmlNode& table, MarkdownWriter& w);

// Writes into the caller's writer, so pending spaces and line ends carry across element borders.
void ConvertChildrenInto(const HtmlNode& node, MarkdownWriter& w)
{
    for (const HtmlNode& child : node.children)
        ConvertNode(child, w);
}

// Renders into a fresh writer, so the caller can wrap or prefix the finished text before adding it
// to its own.
MarkdownWriter ConvertChildren(const HtmlNode& node, bool inTableCell)
{
    MarkdownWriter inner(inTableCell);
    ConvertChildrenInto(node, inner);
    return inner;
}

std::wstring Trim(std::wstring s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsWriterSpace(s[b]))
        ++b;
    while (e > b && IsWriterSpace(s[e - 1]))
        --e;
    s.erase(e);
    s.erase(0, b);
    return s;
}

// A link target written between "<" and ">": "&" as "&amp;", and "|" as
// "%7C" inside a table cell. Leaves room for the closing ">)".
void AppendTarget(std::wstring& out, const std::wstring& target, bool inTableCell)
{
    // Growth beyond the plain copy: "&amp;" is 4 longer than "&" and "%7C" is 2 longer than "|".
    // For "a&b" this gives 3 + 4 = 7, the length of "a&amp;b".
    size_t extra = 0;
    for (wchar_t c : target)
        extra += c == L'&' ? 4 : (c == L'|' && inTableCell) ? 2 : 0;
    out.reserve(out.size() + target.size() + extra + 2);
    size_t done = 0;
    for (size_t i = 0; i < target.size(); ++i)
    {
        const wchar_t c = target[i];
        // The "&" is encoded because Markdown decodes entities inside link targets, so a query
        // such as "?a=1&copy=2" could otherwise change its meaning.
        if (c != L'&' && !(c == L'|' && inTableCell))
            continue;
        out.append(target, done, i - done).append(c == L'&' ? L"&amp;" : L"%7C");
        done = i + 1;
    }
    out.append(target, done, std::wstring::npos);
}

wxString FileUrlOf(const wxString& path)
{
    if (path.StartsWith("/"))
        return wxFileSystem::FileNameToURL(wxFileName(path));
    // A drive-letter path: "file:///C:/..." with the unsafe characters encoded.
    wxString url = "file:///";
    const std::string utf8 = MarkdownUtf8::FromWx(path);
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : utf8)
    {
        if (c == '\\')
            url += '/';
        else if (c > 0x20 && c < 0x7F && c != '%' && c != '#' && c != '?' && c != '"' && c != '<' && c != '>')
            url += static_cast<char>(c);
        else
        {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

// The Markdown link target of an href before escaping, or empty when it is
// not kept.
std::wstring LinkTarget(std::wstring href)
{
    // Three kinds of href are kept: file URLs, which are rebuilt from their path, note links and
    // web URLs. For others the empty result makes ConvertInline keep the link's text without a
    // link.
    std::wstring t = Trim(std::move(href));
    const wxString h(t);
    const wxString path = MarkdownHtml::FileUrlToPath(h);
    if (!path.empty())
        t = FileUrlOf(path).ToStdWstring();
    else if (GetNoteLinkPrefixLength(h) == 0 && !MarkdownHtml::IsWebUrl(h))
        return std::wstring();
    // The target is written between "<" and ">", so either character inside it would break the
    // link syntax.
    if (t.empty() || t.find(L'<') != std::wstring::npos || t.find(L'>') != std::wstring::npos)
        return std::wstring();
    return t;
}

// Handles bold, italic and links. Spaces at the inner edges are moved outside the marks, since "**
// x **" is not bold in Markdown: "a<b> x </b>b" becomes "a **x** b".
void ConvertInline(const HtmlNode& node, MarkdownWriter& w)
{
    MarkdownWriter inner = ConvertChildren(node, w.inTableCell);
    // Must come before the piece is appended, just as the inner trailing space is owed after it.
    // An element holding only whitespace writes no marks but still separates its neighbours.
    if (inner.droppedLeadingSpace)
        w.OweSpace();
    if (!inner.text.empty())
    {
        std::wstring piece;
        bool wrapped = true;
        if (node.name == "strong" || node.name == "b")
            piece = L"**" + inner.text + L"**";
        else if (node.name == "em" || node.name == "i")
            piece = L"*" + inner.text + L"*";
        else
        {
            const std::wstring target = LinkTarget(GetAttribute(node, "href"));
            if (target.empty())
            {
                piece = inner.text;
                wrapped = false;
            }
            else
            {
                piece.append(L"[").append(inner.text).append(L"](<");
                AppendTarget(piece, target, w.inTableCell);
                piece += L">)";
            }
        }
        // A link whose target was refused adds no formatting of its own, though bold text inside
        // it still counts.
        w.hasFormatting = w.hasFormatting || inner.hasFormatting || wrapped;
        w.Append(std::move(piece), false);
    }
    if (inner.pendingSpace)
        w.OweSpace();
}

// Only images with a web URL become Markdown images; otherwise the alternative text is written as
// ordinary text.
void ConvertImage(const HtmlNode& node, MarkdownWriter& w)
{
    // A separate writer escapes the alternative text and collapses its whitespace, so a "]" in it
    // cannot close the bracket early.
    MarkdownWriter alt(w.inTableCell);
    const std::wstring altText = GetAttribute(node, "alt");
    alt.AppendText(altText);
    std::wstring src = Trim(GetAttribute(node, "src"));
    if (MarkdownHtml::IsWebUrl(wxString(src)) && src.find(L'<') == std::wstring::npos &&
        src.find(L'>') == std::wstring::npos)
    {
        std::wstring piece;
        piece.append(L"![").append(alt.text).append(L"](<");
        AppendTarget(piece, src, w.inTableCell);
        piece += L">)";
        w.Append(std::move(piece), false);
        w.hasFormatting = true;
        return;
    }
    // Written from the raw alternative text rather than alt.text, so that spacing and line-start
    // escapes follow this writer's state.
    w.AppendText(altText);
    if (!alt.text.empty())
        w.hasFormatting = true;
}

// Writes a fenced block. When a code element lies inside pre, only its text is taken and its class
// may name the language.
void ConvertCodeBlock(const HtmlNode& pre, MarkdownWriter& w)
{
    const HtmlNode* code = FindCodeElement(pre);
    std::wstring text = NormalizeLineEnds(GetTextContent(code ? *code : pre));
    if (text.empty())
        return;
    // The closing fence must stand on a line of its own.
    if (text.back() != L'\n')
        text += L'\n';
    std::wstring language;
    if (code)
    {
        const std::wstring cls = GetAttribute(*code, "class");
        size_t i = 0;
        while (i < cls.size())
        {
            while (i < cls.size() &&
                   (cls[i] == L' ' || cls[i] == L'\t' || cls[i] == L'\r' || cls[i] == L'\n'))
                ++i;
            size_t e = i;
            while (e < cls.size() &&
                   !(cls[e] == L' ' || cls[e] == L'\t' || cls[e] == L'\r' || cls[e] == L'\n'))
                ++e;
            const std::wstring word = cls.substr(i, e - i);
            // The first usable class word wins: "hl language-cpp" gives "cpp". A backtick is
            // refused because the info string after a backtick fence may not contain one.
            if (word.compare(0, 9, L"language-") == 0 && word.find(L'`', 9) == std::wstring::npos)
            {
                language = word.substr(9);
                break;
            }
            i = e;
        }
    }
    // Three backticks are the minimum for a fence; text holding a run of three gets four.
    const std::wstring fence(std::max<size_t>(3, LongestBacktickRun(text) + 1), L'`');
    w.AppendBlock(fence + language + L"\n" + text + fence);
}

void ConvertCodeSpan(const HtmlNode& node, MarkdownWriter& w)
{
    std::wstring text = NormalizeLineEnds(GetTextContent(node));
    // A code span is inline, so line ends become spaces; a blank line would otherwise split it.
    std::replace(text.begin(), text.end(), L'\n', L' ');
    if (text.empty())
        return;
    const std::wstring fence(LongestBacktickRun(text) + 1, L'`');
    const bool allSpace = std::all_of(text.begin(), text.end(), [](wchar_t c) { return IsWriterSpace(c); });
    // Markdown strips one space from each side of a code span when both sides have one and the
    // content is not all spaces. The padding is what gets stripped, which saves the real edge
    // spaces and keeps an edge backtick off the fence: "`x" becomes "`` `x ``".
    const bool padded = text.front() == L'`' || text.back() == L'`' ||
                        (text.front() == L' ' && text.back() == L' ' && !allSpace);
    // Tables split cells at a bare "|" even inside code, so there each one is written as "\|".
    // Outside cells the count is 0 and the loop below does not run.
    const size_t bars = w.inTableCell ? static_cast<size_t>(std::count(text.begin(), text.end(), L'|')) : 0;
    std::wstring piece;
    piece.reserve(2 * fence.size() + text.size() + bars + (padded ? 2 : 0));
    piece += fence;
    if (padded)
        piece += L' ';
    size_t done = 0;
    for (size_t i = 0; bars && i < text.size(); ++i)
        if (text[i] == L'|')
        {
            piece.append(text, done, i - done).append(L"\\|");
            done = i + 1;
        }
    piece.append(text, done, std::wstring::npos);
    if (padded)
        piece += L' ';
    piece += fence;
    w.hasFormatting = true;
    w.Append(std::move(piece), false);
}

// Items are joined by single line feeds and the finished list is added as one block. Each item is
// rendered in its own writer, so a nested list arrives as finished lines and only needs indenting.
void ConvertList(const HtmlNode& list, MarkdownWriter& w)
{
    const bool ordered = list.name == "ol";
    unsigned long number = 1;
    if (ordered)
    {
        const std::wstring start = Trim(GetAttribute(list, "start"));
        unsigned long long v = 0;
        // The length limit keeps an accepted value far from overflow. Anything but plain digits,
        // or a value over 999999999, leaves the numbering at 1, while "007" starts at 7.
        bool ok = !start.empty() && start.size() <= 10;
        for (wchar_t c : start)
        {
            if (c < L'0' || c > L'9')
            {
                ok = false;
                break;
            }
            v = v * 10 + static_cast<unsigned>(c - L'0');
        }
        if (ok && v <= 999999999ull)
            number = static_cast<unsigned long>(v);
    }
    std::wstring out;
    bool first = true;
    for (const HtmlNode& item : list.children)
    {
        if (item.name != "li")
            continue;
        const MarkdownWriter inner = ConvertChildren(item, w.inTableCell);
        std::wstring marker = L"- ";
        if (ordered)
            marker = wxString::Format("%lu. ", number).ToStdWstring();
        if (!first)
            out += L'\n';
        first = false;
        // Later lines are indented by the marker's width, as Markdown requires for them to belong
        // to the item: four spaces under "10. ", two under "- ".
        out += PrefixLines(inner.text, marker, std::wstring(marker.size(), L' '), std::wstring());
        // Nine digits is the longest list number Markdown accepts, so at the limit the number
        // repeats instead of growing.
        if (ordered && number < 999999999ul)
            ++number;
    }
    if (!out.empty())
        w.AppendBlock(std::move(out));
}

// Dispatches on the lowercased tag name. Block elements go through AppendBlock, inline ones
// through Append, and an unknown tag is transparent: its children are written as if the tag were
// not there.
void ConvertNode(const HtmlNode& node, MarkdownWriter& w)
{
    const std::string& n = node.name;
    if (n.empty())
    {
        w.AppendText(DecodeEntities(node.source));
        return;
    }
    if (IsSkippedElement(node))
        return;
    if (n == "br")
        w.LineBreak();
    else if (n == "hr")
        w.AppendBlock(L"---");
    else if (n == "img")
        ConvertImage(node, w);
    else if (n == "ul" || n == "ol")
        ConvertList(node, w);
    else if (n == "table")
        ConvertTable(node, w);
    else if (n == "pre")
        ConvertCodeBlock(node, w);
    else if (n == "code" || n == "tt")
        ConvertCodeSpan(node, w);
    else if (n == "blockquote")
    {
        const MarkdownWriter inner = ConvertChildren(node, w.inTableCell);
        if (!inner.text.empty())
            w.AppendBlock(PrefixLines(inner.text, L"> ", L"> ", L">"));
    }
    else if (n == "li")
    {
        // Reached only for an item outside a ul or ol, because ConvertList renders its items'
        // children directly.
        const MarkdownWriter inner = ConvertChildren(node, w.inTableCell);
        if (!inner.text.empty())
            w.AppendBlock(PrefixLines(inner.text, L"- ", L"  ", std::wstring()));
    }
    else if (n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6')
    {
        const MarkdownWriter inner = ConvertChildren(node, w.inTableCell);
        if (!inner.text.empty())
            w.AppendBlock(std::wstring(static_cast<size_t>(n[1] - '0'), L'#') + L" " + inner.text);
    }
    else if (n == "strong" || n == "b" || n == "em" || n == "i" || n == "a")
        ConvertInline(node, w);
    else if (n == "p" || n == "div" || n == "section" || n == "article")
    {
        // Asks for separation without marking formatting. Nested divs or empty paragraphs do not
        // pile up blank lines, since the debt is set to 2 each time.
        w.BlockBreak();
        ConvertChildrenInto(node, w);
        w.BlockBreak();
    }
    else
        ConvertChildrenInto(node, w);
}

// Descends only into table sections, so rows of a table nested in a cell are not mixed with the
// outer table's rows.
void CollectTableRows(const HtmlNode& element, std::vector<const HtmlNode*>& rows)
{
    for (const HtmlNode& child : element.children)
    {
        if (child.name == "tr")
            rows.push_back(&child);
        else if (child.name == "thead" || child.name == "tbody" || child.name == "tfoot")
            CollectTableRows(child, rows);
    }
}

// Builds a pipe table when the rows share one cell count and no cell has a colspan or rowspan;
// otherwise writes one line of text per row. Two headed columns give "| a | b |", then "| --- |
// --- |", then the data rows.
void ConvertTable(const HtmlNode& table, MarkdownWriter& w)
{
    std::vector<const HtmlNode*> rows;
    CollectTableRows(table, rows);
    bool simple = true;
    bool headerHasTh = false;
    // The cells of the rows that have any; only one of the two forms is built.
    std::vector<std::vector<std::wstring>> cellRows;
    for (const HtmlNode* row : rows)
    {
        std::vector<std::wstring> cells;
        bool hasTh = false;
        for (const HtmlNode& cell : row->children)
        {
            if (cell.name != "td" && cell.name != "th")
                continue;
            hasTh = hasTh || cell.name == "th";
            if (!GetAttribute(cell, "colspan").empty() || !GetAttribute(cell, "rowspan").empty())
                simple = false;
            // Rendered with the cell flag set, so bars are escaped and line breaks carry no
            // hard-break spaces. Remaining line feeds then become spaces, as a table row is a
            // single line.
            std::wstring text = ConvertChildren(cell, true).text;
            std::replace(text.begin(), text.end(), L'\n', L' ');
            cells.push_back(std::move(text));
        }
        // Rows without cells are skipped before the header test, so the first row with cells
        // decides the header and the column count.
        if (cells.empty())
            continue;
        if (cellRows.empty())
            headerHasTh = hasTh;
        else if (cells.size() != cellRows.front().size())
            simple = false;
        cellRows.push_back(std::move(cells));
    }
    if (cellRows.empty())
        return;
    // Room for every cell, its bars and the separator row, so out grows once.
    size_t room = 6 * (cellRows.front().size() + 1);
    for (const std::vector<std::wstring>& cells : cellRows)
    {
        room += 6 * (cells.size() + 1);
        for (const std::wstring& cell : cells)
            room += cell.size();
    }
    std::wstring out;
    out.reserve(room);
    if (simple)
    {
        const size_t columns = cellRows.front().size();
        auto appendRow = [&out](const std::vector<std::wstring>& cells)
        {
            out += L'|';
            for (const std::wstring& cell : cells)
                out.append(L" ").append(cell).append(L" |");
        };
        auto appendSeparator = [&out, columns]
        {
            out += L"\n|";
            for (size_t i = 0; i < columns; ++i)
                out += L" --- |";
        };
        if (headerHasTh)
        {
            appendRow(cellRows.front());
            appendSeparator();
        }
        else
        {
            // Markdown tables need a header row. Without a th in the first row a blank header is
            // written, and that row stays data.
            out += L'|';
            for (size_t i = 0; i < columns; ++i)
                out += L"   |";
            appendSeparator();
            out += L'\n';
            appendRow(cellRows.front());
        }
        for (size_t r = 1; r < cellRows.size(); ++r)
        {
            out += L'\n';
            appendRow(cellRows[r]);
        }
    }
    else
        for (size_t r = 0; r < cellRows.size(); ++r)
        {
            // The two spaces force a hard break, so the rows do not flow together into one
            // paragraph.
            if (r)
                out += L"  \n";
            for (size_t i = 0; i < cellRows[r].size(); ++i)
                out.append(i ? L" \\| " : L"").append(cellRows[r][i]);
        }
    w.AppendBlock(std::move(out));
}
} // namespace

// Reads the "key:value" header of Windows clipboard HTML and returns the part its two offsets
// mark. The result is a view into bytes, so it lives only as long as they do; any bad or missing
// offset gives an empty view.
std::string_view ExtractFragment(std::string_view bytes)
{
    if (bytes.substr(0, 8) != "Version:")
        return std::string_view();
    size_t pos = 0;
    uint64_t start = 0, end = 0;
    bool haveStart = false, haveEnd = false;
    size_t headerEnd = 0;
    while (pos < bytes.size() && !(haveStart && haveEnd))
    {
        // A "<" at the start of a line means the markup has begun, so no header lines follow.
        if (bytes[pos] == '<')
            break;
        size_t lineEnd = pos;
        while (lineEnd < bytes.size() && bytes[lineEnd] != '\r' && bytes[lineEnd] != '\n')
            ++lineEnd;
        const std::string_view line = bytes.substr(pos, lineEnd - pos);
        size_t next = lineEnd;
        if (next < bytes.size())
        {
            ++next;
            if (next < bytes.size() && bytes[next] == '\n')
                ++next;
        }
        if (line.empty())
            break;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            break;
        const std::string_view key = line.substr(0, colon);
        if (key == "StartFragment" || key == "EndFragment")
        {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t' || value.front() == '\f'))
                value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\f'))
                value.remove_suffix(1);
            if (value.empty())
                return std::string_view();
            uint64_t v = 0;
            for (char c : value)
            {
                if (c < '0' || c > '9')
                    return std::string_view();
                const uint64_t d = static_cast<uint64_t>(c - '0');
                // Checks before multiplying that v * 10 + d fits in 64 bits, because a wrapped
                // value could pass the range test below.
                if (v > (UINT64_MAX - d) / 10)
                    return std::string_view();
                v = v * 10 + d;
            }
            if (key == "StartFragment")
            {
                start = v;
                haveStart = true;
            }
            else
            {
                end = v;
                haveEnd = true;
            }
            headerEnd = next;
        }
        pos = next;
    }
    // Offsets count from the first byte of the header itself. The start may not lie before the end
    // of the last offset line read, and an empty or reversed range is refused.
    if (!haveStart || !haveEnd || start < headerEnd || start >= end || end > bytes.size())
        return std::string_view();
    return bytes.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

// Accepts UTF-16 little-endian marked by a byte order mark, or bytes taken to be UTF-8 already.
// The latter are not validated here; ConvertFragment does that.
std::string ClipboardHtmlToUtf8(std::string_view bytes)
{
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
    {
        std::string out;
        // Starts past the byte order mark. An odd last byte is ignored and a zero unit ends the
        // text.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        {
            char32_t c =
                static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
            if (c == 0)
                break;
            if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size())
            {
                const char32_t low = static_cast<unsigned char>(bytes[i + 2]) |
                                     (static_cast<unsigned char>(bytes[i + 3]) << 8);
                if (low >= 0xDC00 && low <= 0xDFFF)
                {
                    // Joins a surrogate pair: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
                    // 0x1F600. The extra step skips the low half, which would otherwise be decoded
                    // again.
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            MarkdownUtf8::Append(out, c);
        }
        return out;
    }
    // Cut before the header is read, so offsets pointing past the terminator fail the range check.
    const size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos)
        bytes = bytes.substr(0, nul);
    // With a header present, a failed extraction yields an empty string rather than the header
    // text as content.
    if (bytes.substr(0, 8) == "Version:")
        return std::string(ExtractFragment(bytes));
    return std::string(bytes);
}

// Builds the tree in one pass. Stray or missing closing tags are tolerated, but an unfinished tag,
// comment or script and too deep nesting return false, leaving root partly filled.
bool ParseHtml(std::string_view t, HtmlNode& root)
{
    // The open elements, outermost first. New nodes go only into the innermost one, which has no
    // open child, so growing its child list cannot move a node this stack points to. Adding
    // children anywhere else would break that.
    std::vector<HtmlNode*> stack{&root};
    size_t pos = 0;
    auto addText = [&](size_t b, size_t e)
    {
        if (e > b)
        {
            HtmlNode text;
            text.source = t.substr(b, e - b);
            stack.back()->children.push_back(std::move(text));
        }
    };
    while (pos < t.size())
    {
        const size_t lt = t.find('<', pos);
        if (lt == std::string_view::npos)
        {
            addText(pos, t.size());
            return true;
        }
        addText(pos, lt);
        if (t.compare(lt, 4, "<!--") == 0)
        {
            const size_t close = t.find("-->", lt + 4);
            if (close == std::string_view::npos)
                return false;
            pos = close + 3;
            continue;
        }
        const bool closing = lt + 1 < t.size() && t[lt + 1] == '/';
        const size_t nameBegin = lt + (closing ? 2 : 1);
        if (nameBegin >= t.size() || !IsAsciiLetter(t[nameBegin]))
        {
            if (!closing && lt + 1 < t.size() && t[lt + 1] == '!')
            {
                const size_t end = FindTagEnd(t, lt + 2);
                if (end == std::string_view::npos)
                    return false;
                pos = end;
                continue;
            }
            // A "<" that starts no tag is text, as in "a < b". Only that one character is
            // consumed, so scanning resumes right behind it.
            addText(lt, lt + 1);
            pos = lt + 1;
            continue;
        }
        size_t nameEnd = nameBegin;
        while (nameEnd < t.size() && !IsHtmlSpace(t[nameEnd]) && t[nameEnd] != '/' && t[nameEnd] != '>')
            ++nameEnd;
        if (nameEnd >= t.size())
            return false;
        const size_t tagEnd = FindTagEnd(t, nameEnd);
        if (tagEnd == std::string_view::npos)
            return false;
        std::string name(t.substr(nameBegin, nameEnd - nameBegin));
        for (char& c : name)
            c = Lower(c);
        pos = tagEnd;
        if (closing)
        {
            // Looks for the nearest open element of that name and closes it with everything
            // inside: after "<b><i>x", "</b>" closes both. Index 0 is never tried, so the root
            // stays open, and an unmatched closing tag is ignored.
            for (size_t i = stack.size(); i-- > 1;)
                if (stack[i]->name == name)
                {
                    stack.resize(i);
                    break;
                }
            continue;
        }
        // The contents are not markup, so a "<" in them must not be parsed. The search for the end
        // tag ignores case.
        if (name == "script" || name == "style")
        {
            size_t at = tagEnd;
            for (;;)
            {
                at = t.find("</", at);
                if (at == std::string_view::npos)
                    return false;
                if (EqualsNoCase(t.substr(at + 2, name.size()), name))
                    break;
                at += 2;
            }
            // Left at the closing tag, which the main loop then reads and ignores because no such
            // element was opened.
            pos = at;
            continue;
        }
        // Supplies an omitted end tag, so "<li>a<li>b" makes siblings. Only the innermost element
        // is compared: an li inside a nested ul finds the ul on top and stays nested.
        if ((name == "li" || name == "p" || name == "tr" || name == "td" || name == "th") &&
            stack.size() > 1 && stack.back()->name == name)
            stack.pop_back();
        HtmlNode element;
        element.name = name;
        // The text between the name and the closing ">", which is what GetAttribute scans. For
        // "<b/>" it is exactly "/", and the element is then not opened.
        element.source = t.substr(nameEnd, tagEnd - 1 - nameEnd);
        const bool selfClosed = element.source == "/";
        const bool isVoid = IsVoidElement(name);
        stack.back()->children.push_back(std::move(element));
        if (!selfClosed && !isVoid)
        {
            if (stack.size() >= kMaxOpenElements)
                return false;
            // The pointer is taken after the node was moved into the tree; the address of the
            // local would dangle.
            stack.push_back(&stack.back()->children.back());
        }
    }
    return true;
}

// An empty result covers refused input as well as input without content. With requireFormatting
// set it also covers HTML that plain text would represent as well.
Conversion ConvertFragment(std::string_view fragment, bool requireFormatting)
{
    Conversion result;
    // Malformed UTF-8 is refused; only measured here, not converted.
    if (fragment.empty() ||
        wxMBConvStrictUTF8().ToWChar(nullptr, 0, fragment.data(), fragment.size()) == wxCONV_FAILED)
        return result;
    HtmlNode root;
    if (!ParseHtml(fragment, root))
        return result;
    // The root is entered through its children because its name is empty, and ConvertNode would
    // take it for a text node.
    const MarkdownWriter w = ConvertChildren(root, false);
    if (requireFormatting && !w.hasFormatting)
        return result;
    result.text = wxString(w.text);
    result.startsWithBlock = w.startsWithBlock;
    result.endsWithBlock = w.endsWithBlock;
    return result;
}
} // namespace HtmlToMarkdown
