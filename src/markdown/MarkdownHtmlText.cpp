#include "markdown/MarkdownHtml.h"

#include "markdown/MarkdownHtmlBuffer.h"
#include "markdown/MarkdownImages.h"
#include "markdown/MarkdownRenderPass.h"
#include "markdown/MarkdownRenderResources.h"
#include "markdown/MarkdownUtf8.h"
#include "markdown/Md4cEntities.h"
#include "markdown/Md4cParse.h"
#include "text/NoteLinks.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <md4c.h>
#include <wx/config.h>
#include <wx/intl.h>

namespace MarkdownHtml
{
namespace
{
using namespace std::literals;

// Quotes and lists nested deeper than this are written flat: wxHTML parses
// nested containers recursively (a deep note would overflow the stack).
constexpr size_t kMaxNesting = 24;
// wxHTML lays out the items of a bullet list twice, so nested bullet lists
// cost twice as much per level: deeper ones are written flat too.
constexpr size_t kMaxBulletNesting = 8;

struct ListLevel
{
    bool ordered = false;
    uint32_t nextNumber = 0;
    int width = 0;
    int itemCount = 0;
    bool flat = false; // beyond the nesting limits: no HTML of its own
};

// An image span whose source offsets are being worked out (collector mode).
struct PendingImage
{
    bool offsetsKnown = false;
    size_t imageBegin = 0;
    std::string source;
    std::string title;
    const char* srcText = nullptr;
    size_t srcSize = 0;
};

struct RenderState
{
    HtmlBuffer html;
    const PageColours* colours = nullptr;
    const SearchHighlight* highlight = nullptr;
    const RenderContext* context = nullptr;
    const RenderOptions* options = nullptr;
    std::set<wxString>* imageIdSink = nullptr;
    std::set<wxString>* externalUrlSink = nullptr;
    ReferenceEditCollector* referenceEditSink = nullptr;
    unsigned parserFlags = kRenderParserFlags;
    bool conversionMode = false;
    bool tracking = false;
    bool collector = false;
    std::wstring plainText;
    size_t plainLength = 0; // in UTF-16 units
    bool pendingNewline = false;
    bool pendingSpace = false;
    std::pair<size_t, size_t> pendingSpaceHtml{0, 0};
    std::vector<std::pair<size_t, size_t>> matchHtmlRanges;
    bool inCodeBlock = false;
    int imageDepth = 0;
    std::string altText;
    // Open link spans; an autolink inside a link's text is only text.
    int linkDepth = 0;
    bool linkOpen = false;
    const char* source = nullptr;
    size_t sourceSize = 0;
    // Text gathered for the link scan: a stretch of the source while it is
    // one piece, else pendingCopy.
    std::string_view pendingText;
    std::string pendingCopy;
    size_t pendingTextEnd = 0;
    std::vector<size_t> restoredBackslashes;
    std::vector<ListLevel> listStack;
    // Open quotes and lists, true for those written flat, and how many open
    // ones have HTML of their own (all of them, and the bullet lists).
    std::vector<bool> containerFlat;
    size_t nestedHtml = 0;
    size_t nestedBullets = 0;
    size_t sourceLineCount = 0;
    int currentIndent = 0;
    bool markerJustWritten = false;
    bool paragraphAsDiv = false;
    size_t cellIndex = 0;
    size_t linkTextStart = 0;
    std::wstring linkUrl;
    // Collector mode: source position reached so far, and open image spans.
    size_t cursor = 0;
    std::vector<PendingImage> images;
    // The last text event was a NUL character.
    bool afterNullChar = false;
    // The first quote at or after nextQuoteFrom in pendingText (file-link scan).
    size_t nextQuoteFrom = std::string::npos;
    size_t nextQuote = std::string::npos;
    std::string codeColour;
    // Scratch for decoded text events.
    std::string decoded;
};

bool InSource(const RenderState& s, const char* p, size_t size)
{
    if (!p || !s.source)
        return false;
    const uintptr_t b = reinterpret_cast<uintptr_t>(s.source);
    const uintptr_t q = reinterpret_cast<uintptr_t>(p);
    return q >= b && q <= b + s.sourceSize && size <= b + s.sourceSize - q;
}

std::string ColourHtml(const wxColour& c)
{
    return std::string(c.GetAsString(wxC2S_HTML_SYNTAX).utf8_str());
}

[[gnu::always_inline]] inline void Html(RenderState& s, std::string_view text)
{
    if (s.colours)
        s.html.append(text);
}

// A literal tag: its length is known without counting.
template <size_t N> void Html(RenderState& s, const char (&text)[N])
{
    Html(s, std::string_view(text, N - 1));
}

// A short piece of HTML built without allocating.
struct Formatted
{
    char text[96];
    size_t size = 0;
    operator std::string_view() const { return std::string_view(text, size); }
};

// text, the decimal value, then tail.
Formatted Format(std::string_view text, long long value, std::string_view tail = {})
{
    Formatted out;
    std::memcpy(out.text, text.data(), text.size());
    char* end = std::to_chars(out.text + text.size(), out.text + sizeof out.text - tail.size(), value).ptr;
    std::memcpy(end, tail.data(), tail.size());
    out.size = static_cast<size_t>(end - out.text) + tail.size();
    return out;
}

// Decoding of text and attributes -----------------------------------------

void DecodeText(MD_TEXTTYPE type, std::string_view text, std::string& out)
{
    if (type == MD_TEXT_NULLCHAR)
        MarkdownUtf8::Append(out, 0xFFFD);
    else if (type == MD_TEXT_ENTITY)
        DecodeEntityUtf8(text, out);
    else
    {
        // A NUL byte never reaches the output.
        if (text.empty())
            return;
        size_t run = 0;
        while (const void* nul = std::memchr(text.data() + run, '\0', text.size() - run))
        {
            const size_t i = static_cast<size_t>(static_cast<const char*>(nul) - text.data());
            out.append(text.data() + run, i - run);
            MarkdownUtf8::Append(out, 0xFFFD);
            run = i + 1;
        }
        out.append(text.data() + run, text.size() - run);
    }
}

std::string DecodeAttribute(const MD_ATTRIBUTE& a)
{
    std::string out;
    if (!a.text || a.size == 0)
        return out;
    if (!a.substr_offsets || !a.substr_types)
    {
        DecodeText(MD_TEXT_NORMAL, std::string_view(a.text, a.size), out);
        return out;
    }
    for (size_t i = 0; a.substr_offsets[i] < a.size; ++i)
    {
        const MD_OFFSET b = a.substr_offsets[i];
        const MD_OFFSET e = std::min<MD_OFFSET>(a.substr_offsets[i + 1], a.size);
        if (e <= b)
            break;
        DecodeText(a.substr_types[i], std::string_view(a.text + b, e - b), out);
    }
    return out;
}

std::string Trimmed(std::string_view t)
{
    auto ws = [](char c)
    { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    size_t b = 0, e = t.size();
    while (b < e && ws(t[b]))
        ++b;
    while (e > b && ws(t[e - 1]))
        --e;
    return std::string(t.substr(b, e - b));
}

// Plain text ----------------------------------------------------------------

bool IsPlainWhitespace(char32_t c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

void AppendPlain(RenderState& s, char32_t c, bool rangeKnown, size_t htmlBegin, size_t htmlEnd)
{
    const size_t p = s.plainLength;
    s.plainText.push_back(static_cast<wchar_t>(c));
    s.plainLength += MarkdownUtf8::Utf16Units(c);
    if (!s.highlight || !rangeKnown || p < s.highlight->start || p >= s.highlight->end)
        return;
    auto& r = s.matchHtmlRanges;
    if (!r.empty() && r.back().second == htmlBegin && htmlEnd > htmlBegin)
        r.back().second = htmlEnd;
    else
        r.emplace_back(htmlBegin, htmlEnd);
}

void WriteOwedSeparator(RenderState& s)
{
    if (!s.pendingNewline && !s.pendingSpace)
        return;
    if (!s.plainText.empty() && s.plainText.back() != L'\n')
    {
        if (s.pendingNewline)
            AppendPlain(s, '\n', false, 0, 0);
        else if (s.pendingSpace)
            AppendPlain(s, ' ', true, s.pendingSpaceHtml.first, s.pendingSpaceHtml.second);
    }
    s.pendingNewline = false;
    s.pendingSpace = false;
}

void FlushSeparator(RenderState& s)
{
    if (s.tracking)
        WriteOwedSeparator(s);
}

// EmitText without HTML and highlight: runs of ASCII characters are copied
// as a whole.
void EmitPlainOnly(RenderState& s, std::string_view text)
{
    const size_t n = text.size();
    size_t i = 0;
    while (i < n)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80)
        {
            const char32_t u = MarkdownUtf8::Next(text, i);
            WriteOwedSeparator(s);
            AppendPlain(s, u, false, 0, 0);
            continue;
        }
        if (!s.inCodeBlock && IsPlainWhitespace(c))
        {
            if (!s.pendingNewline && !s.pendingSpace)
                s.pendingSpace = true;
            ++i;
            continue;
        }
        size_t j = i + 1;
        if (s.inCodeBlock)
            while (j < n && static_cast<unsigned char>(text[j]) < 0x80)
                ++j;
        else
            while (j < n && static_cast<unsigned char>(text[j]) < 0x80 && !IsPlainWhitespace(text[j]))
                ++j;
        WriteOwedSeparator(s);
        const size_t at = s.plainText.size();
        s.plainText.resize(at + (j - i));
        for (size_t k = i; k < j; ++k)
            s.plainText[at + k - i] = static_cast<wchar_t>(text[k]);
        s.plainLength += j - i;
        i = j;
    }
}

void EmitText(RenderState& s, std::string_view text)
{
    s.markerJustWritten = false;
    if (!s.tracking)
    {
        if (s.colours)
            AppendEscaped(s.html, text);
        return;
    }
    if (!s.highlight)
    {
        EmitPlainOnly(s, text);
        return;
    }
    size_t i = 0;
    while (i < text.size())
    {
        const size_t b = i;
        const char32_t c = MarkdownUtf8::Next(text, i);
        const size_t hb = s.html.size();
        if (s.highlight && s.colours)
        {
            if (c == '"' || c == '&' || c == '<' || c == '>')
                AppendEscaped(s.html, text.substr(b, 1));
            else
                s.html.append(text.substr(b, i - b));
        }
        const size_t he = s.html.size();
        if (IsPlainWhitespace(c) && !s.inCodeBlock)
        {
            if (!s.pendingNewline && !s.pendingSpace)
            {
                s.pendingSpace = true;
                s.pendingSpaceHtml = {hb, he};
            }
            continue;
        }
        WriteOwedSeparator(s);
        AppendPlain(s, c, true, hb, he);
    }
}

// Links in running text -----------------------------------------------------

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (LowerAscii(text[i]) != prefix[i])
            return false;
    return true;
}

bool EndsFileLink(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '<' || c == '>' || c == '"';
}

bool FindFileLink(RenderState& s, std::string_view t, size_t begin, size_t end, size_t& linkBegin,
                  size_t& linkEnd)
{
    for (size_t e = begin; e < end; ++e)
    {
        e = t.find(':', e);
        if (e == std::string::npos || e >= end)
            return false;
        if (e == begin || e + 1 == end)
            continue;
        size_t cand = e - 1;
        if (e >= begin + 4 && LowerAscii(t[e - 4]) == 'f' && LowerAscii(t[e - 3]) == 'i' &&
            LowerAscii(t[e - 2]) == 'l' && LowerAscii(t[e - 1]) == 'e')
            cand = e - 4;
        const char before = cand == 0 ? ' ' : t[cand - 1];
        if (!(before == ' ' || before == '\t' || before == '\r' || before == '\n' || before == '<' ||
              before == '[' || before == '(' || before == '"'))
            continue;
        size_t candEnd;
        if (before == '"')
        {
            if (!(s.nextQuoteFrom <= e + 1 && e + 1 <= s.nextQuote))
            {
                s.nextQuoteFrom = e + 1;
                s.nextQuote = t.find('"', e + 1);
            }
            if (s.nextQuote == std::string::npos || s.nextQuote >= end)
                continue;
            candEnd = s.nextQuote;
        }
        else
        {
            if (cand + 4 != e && t[e + 1] != '/' && t[e + 1] != '\\')
                continue;
            // A path has no colon past its drive, so the scan stops at the
            // next colon (after the drive of a file URL) and the work of all
            // candidates stays linear.
            candEnd = e + 1;
            bool colon = false;
            for (int colons = cand + 4 == e ? 2 : 1; candEnd < end && !EndsFileLink(t[candEnd]); ++candEnd)
                if (t[candEnd] == ':' && --colons == 0)
                {
                    colon = true;
                    break;
                }
            if (colon)
                continue;
            while (candEnd > e + 1 &&
                   (t[candEnd - 1] == ',' || t[candEnd - 1] == ';' || t[candEnd - 1] == '!'))
                --candEnd;
            size_t after = 0;
            for (size_t k = e + 1; k < candEnd; ++k)
                if ((static_cast<unsigned char>(t[k]) & 0xC0) != 0x80)
                    ++after;
            const char last = t[candEnd - 2];
            if (after > 2 && t[candEnd - 1] == '.' && last != '.' && last != '/' && last != '\\')
                --candEnd;
            if (candEnd > e + 1 &&
                ((before == '(' && t[candEnd - 1] == ')') || (before == '[' && t[candEnd - 1] == ']')))
                --candEnd;
        }
        if (candEnd <= cand || !(cand + 4 == e || (t[e + 1] == '/' || t[e + 1] == '\\')))
            continue;
        if (!FileUrlToPathUtf8(std::string_view(t).substr(cand, candEnd - cand)).empty())
        {
            linkBegin = cand;
            linkEnd = candEnd;
            return true;
        }
    }
    return false;
}

// The pending text of [begin, end) without the backslashes put back.
std::string WithoutRestored(const RenderState& s, size_t begin, size_t end)
{
    if (s.restoredBackslashes.empty())
        return std::string(s.pendingText.substr(begin, end - begin));
    std::string out;
    out.reserve(end - begin);
    auto it = std::lower_bound(s.restoredBackslashes.begin(), s.restoredBackslashes.end(), begin);
    size_t run = begin;
    for (; it != s.restoredBackslashes.end() && *it < end; ++it)
    {
        out.append(s.pendingText, run, *it - run);
        run = *it + 1;
    }
    out.append(s.pendingText, run, end - run);
    return out;
}

// EmitText of the pending text of [begin, end) without the backslashes put back.
void EmitPending(RenderState& s, size_t begin, size_t end)
{
    const auto& r = s.restoredBackslashes;
    if (r.empty() || std::lower_bound(r.begin(), r.end(), begin) == std::lower_bound(r.begin(), r.end(), end))
        EmitText(s, s.pendingText.substr(begin, end - begin));
    else
        EmitText(s, WithoutRestored(s, begin, end));
}

void EmitAnchored(RenderState& s, std::string_view href, std::string_view text)
{
    if (s.colours)
    {
        s.html.append("<a href=\"");
        AppendEscaped(s.html, href);
        s.html.append("\">");
    }
    EmitText(s, text);
    Html(s, "</a>");
}

void ScanFileLinks(RenderState& s, size_t begin, size_t end)
{
    size_t pos = begin;
    size_t lb, le;
    if (s.pendingText.find(':', begin) < end)
        while (pos < end && FindFileLink(s, s.pendingText, pos, end, lb, le))
        {
            if (lb > pos)
                EmitPending(s, pos, lb);
            const std::string_view link = s.pendingText.substr(lb, le - lb);
            EmitAnchored(s, link, link);
            pos = le;
        }
    if (pos < end)
        EmitPending(s, pos, end);
}

// Note links and file links in [begin, end) of the pending text.
void ScanTextLinks(RenderState& s, size_t begin, size_t end)
{
    size_t pos = begin;
    const size_t scheme = s.pendingText.find("://", begin);
    if (scheme != std::string::npos && scheme < end)
    {
        const std::string_view text = s.pendingText.substr(begin, end - begin);
        size_t from = 0;
        for (;;)
        {
            const NoteLinkSpan span = FindNoteLinkUtf8(text, from);
            if (!span.found || span.end <= span.start)
                break;
            ScanFileLinks(s, pos, begin + span.start);
            const std::string link = WithoutRestored(s, begin + span.start, begin + span.end);
            EmitAnchored(s, link, link);
            pos = begin + span.end;
            from = span.end;
        }
    }
    ScanFileLinks(s, pos, end);
}

void WritePendingText(RenderState& s)
{
    // Without HTML, links change the text only by the backslashes they keep.
    const bool linksMatter = s.colours || !s.restoredBackslashes.empty();
    size_t pos = 0;
    if (!linksMatter)
    {
        EmitText(s, s.pendingText);
        pos = s.pendingText.size();
    }
    else if (!std::memchr(s.pendingText.data(), ':', s.pendingText.size()))
    {
        // Every kind of link has a colon.
        EmitPending(s, 0, s.pendingText.size());
        pos = s.pendingText.size();
    }
    if (pos < s.pendingText.size())
        ScanTextLinks(s, pos, s.pendingText.size());
    s.pendingText = std::string_view();
    s.pendingCopy.clear();
    s.restoredBackslashes.clear();
    s.pendingTextEnd = 0;
    s.nextQuoteFrom = std::string::npos;
    s.nextQuote = std::string::npos;
}

// Writes out the text gathered so far.
inline void FlushPendingText(RenderState& s)
{
    if (!s.pendingText.empty())
        WritePendingText(s);
}

void AppendPendingCopy(RenderState& s, MD_TEXTTYPE type, const char* text, size_t size, bool inSource);

void AppendPendingText(RenderState& s, MD_TEXTTYPE type, const char* text, size_t size)
{
    const bool inSource = InSource(s, text, size);
    // A first piece that is its own decoding is read where it stands.
    if (s.pendingText.empty() && s.pendingTextEnd == 0 && inSource && type == MD_TEXT_NORMAL && size != 0 &&
        !std::memchr(text, '\0', size))
    {
        const size_t off = static_cast<size_t>(text - s.source);
        s.pendingText = std::string_view(text, size);
        s.pendingTextEnd = off + size;
        return;
    }
    if (!s.pendingText.empty() && s.pendingText.data() != s.pendingCopy.data())
        s.pendingCopy.assign(s.pendingText);
    AppendPendingCopy(s, type, text, size, inSource);
    s.pendingText = s.pendingCopy;
}

void AppendPendingCopy(RenderState& s, MD_TEXTTYPE type, const char* text, size_t size, bool inSource)
{
    if (inSource)
    {
        const size_t off = static_cast<size_t>(text - s.source);
        if (s.pendingTextEnd != 0 && off == s.pendingTextEnd + 1 && off >= 2 && s.source[off - 1] == '\\' &&
            s.source[off - 2] != '\\' && (size == 0 || text[0] != '\\'))
        {
            s.restoredBackslashes.push_back(s.pendingCopy.size());
            s.pendingCopy.push_back('\\');
        }
    }
    DecodeText(type, std::string_view(text, size), s.pendingCopy);
    s.pendingTextEnd = inSource ? static_cast<size_t>(text - s.source) + size : 0;
}

// Images -------------------------------------------------------------------

void EmitImage(RenderState& s, const std::string& src)
{
    const std::string alt = Trimmed(s.altText);
    const std::string label =
        "[" + (alt.empty() ? std::string(wxGetTranslation("Image").utf8_str()) : alt) + "]";
    const size_t labelHtml = s.html.size();
    const size_t labelPlain = s.plainLength;
    MarkdownImages::ResolvedImage resolved;
    const wxString srcWx = wxString::FromUTF8(src.data(), src.size());
    if (s.context && s.context->resources && !src.empty())
    {
        const int width = std::max(1, s.context->contentWidth - s.currentIndent);
        resolved = s.context->resources->Resolve(srcWx, s.context->imageProvider,
                                                 wxSize(width, s.context->maxImageHeight));
    }
    EmitText(s, label);
    if (s.conversionMode && !src.empty())
        EmitText(s, " (" + src + ")");
    if (!resolved.url.empty())
    {
        if (!s.colours)
            return;
        std::string altAttr;
        const bool overlaps =
            s.highlight && labelPlain < s.highlight->end && s.plainLength > s.highlight->start;
        if (overlaps)
            s.html.push_back(' ');
        else
        {
            s.html.Truncate(labelHtml);
            while (!s.matchHtmlRanges.empty() && s.matchHtmlRanges.back().first > labelHtml)
                s.matchHtmlRanges.pop_back();
            if (!s.matchHtmlRanges.empty() && s.matchHtmlRanges.back().second > labelHtml)
                s.matchHtmlRanges.back().second = labelHtml;
            altAttr = label;
        }
        s.html.append("<img src=\"");
        AppendEscaped(s.html, std::string(resolved.url.utf8_str()));
        char dims[64];
        snprintf(dims, sizeof dims, "\" width=\"%d\" height=\"%d\" alt=\"", resolved.size.GetWidth(),
                 resolved.size.GetHeight());
        s.html.append(std::string_view(dims));
        AppendEscaped(s.html, altAttr);
        s.html.append("\">");
        return;
    }
    if (s.context && s.options && s.colours && IsWebUrl(srcWx))
    {
        wxString status;
        if (s.context->externalImageStatus)
            status = s.context->externalImageStatus(srcWx);
        if (status.empty())
            status = wxGetTranslation("(External image)");
        s.html.push_back(' ');
        AppendEscaped(s.html, std::string(status.utf8_str()));
    }
}

// Collector mode ------------------------------------------------------------

bool IsSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

// Skips spaces, tabs and at most one line end.
size_t SkipDestinationSpace(const char* t, size_t n, size_t i)
{
    bool lineEnd = false;
    while (i < n)
    {
        if (IsSpaceOrTab(t[i]))
            ++i;
        else if ((t[i] == '\n' || t[i] == '\r') && !lineEnd)
        {
            lineEnd = true;
            i += (t[i] == '\r' && i + 1 < n && t[i + 1] == '\n') ? 2 : 1;
        }
        else
            break;
    }
    return i;
}

bool IsAsciiPunct(char c)
{
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
           (c >= '{' && c <= '~');
}

// End of an inline destination "(...)" that begins at i, or npos.
size_t ParseInlineDestination(const char* t, size_t n, size_t i)
{
    if (i >= n || t[i] != '(')
        return std::string::npos;
    i = SkipDestinationSpace(t, n, i + 1);
    if (i < n && t[i] == '<')
    {
        ++i;
        while (i < n && t[i] != '>')
        {
            if (t[i] == '\n' || t[i] == '<')
                return std::string::npos;
            i += (t[i] == '\\' && i + 1 < n && IsAsciiPunct(t[i + 1])) ? 2 : 1;
        }
        if (i >= n)
            return std::string::npos;
        ++i;
    }
    else
    {
        int depth = 0;
        while (i < n)
        {
            const unsigned char c = static_cast<unsigned char>(t[i]);
            if (c <= 0x20 || c == 0x7F)
                break;
            if (c == '\\' && i + 1 < n && IsAsciiPunct(t[i + 1]))
            {
                i += 2;
                continue;
            }
            if (c == '(')
                ++depth;
            else if (c == ')')
            {
                if (depth == 0)
                    break;
                --depth;
            }
            ++i;
        }
    }
    const size_t afterDest = i;
    i = SkipDestinationSpace(t, n, i);
    if (i < n && (t[i] == '"' || t[i] == '\'' || t[i] == '(') && i > afterDest)
    {
        const char close = t[i] == '(' ? ')' : t[i];
        ++i;
        while (i < n && t[i] != close)
            i += (t[i] == '\\' && i + 1 < n && IsAsciiPunct(t[i + 1])) ? 2 : 1;
        if (i >= n)
            return std::string::npos;
        i = SkipDestinationSpace(t, n, i + 1);
    }
    if (i >= n || t[i] != ')')
        return std::string::npos;
    return i + 1;
}

// End of a reference label "[...]" that begins at i, or npos.
size_t ParseLabel(const char* t, size_t n, size_t i)
{
    if (i >= n || t[i] != '[')
        return std::string::npos;
    for (++i; i < n && i < 1200; ++i)
    {
        if (t[i] == '\\' && i + 1 < n && IsAsciiPunct(t[i + 1]))
            ++i;
        else if (t[i] == '[')
            return std::string::npos;
        else if (t[i] == ']')
            return i + 1;
    }
    return std::string::npos;
}

wxString NormalizeLabel(std::string_view label)
{
    std::string collapsed;
    bool space = false;
    for (char c : label)
    {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            space = !collapsed.empty();
        else
        {
            if (space)
                collapsed.push_back(' ');
            space = false;
            collapsed.push_back(c);
        }
    }
    return wxString::FromUTF8(collapsed.data(), collapsed.size()).Lower();
}

// Whether the reference definition that the source pointer lies in carries
// the label.
bool DefinitionHasLabel(const RenderState& s, size_t srcOffset, std::string_view label)
{
    const char* t = s.source;
    size_t i = srcOffset;
    if (i > 0 && t[i - 1] == '<')
        --i;
    while (i > 0 && (IsSpaceOrTab(t[i - 1]) || t[i - 1] == '\n' || t[i - 1] == '\r'))
        --i;
    if (i < 2 || t[i - 1] != ':' || t[i - 2] != ']')
        return false;
    const size_t labelEnd = i - 2;
    size_t b = labelEnd;
    while (b > 0 && t[b - 1] != '[' && labelEnd - b < 1200)
        --b;
    if (b == 0 || t[b - 1] != '[')
        return false;
    return NormalizeLabel(std::string_view(t + b, labelEnd - b)) == NormalizeLabel(label);
}

// Finds "!" of an image span that starts now (collector with edits).
void LocateImageStart(RenderState& s, PendingImage& image)
{
    const char* t = s.source;
    for (size_t i = s.cursor; i + 1 < s.sourceSize; ++i)
        if (t[i] == '!' && t[i + 1] == '[')
        {
            image.offsetsKnown = true;
            image.imageBegin = i;
            s.cursor = i + 2;
            return;
        }
}

// Works out destBegin and destEnd of an image that ends now.
bool LocateImageDestination(RenderState& s, const PendingImage& image, size_t& destBegin, size_t& destEnd,
                            bool& elsewhere)
{
    if (!image.offsetsKnown)
        return false;
    const char* t = s.source;
    const size_t n = s.sourceSize;
    size_t i = std::max(s.cursor, image.imageBegin + 2);
    while (i < n && t[i] != ']')
        i += (t[i] == '\\' && i + 1 < n && IsAsciiPunct(t[i + 1])) ? 2 : 1;
    if (i >= n)
        return false;
    destBegin = i + 1;
    const bool srcInSource = InSource(s, image.srcText, image.srcSize) && image.srcSize > 0;
    const size_t srcOff = srcInSource ? static_cast<size_t>(image.srcText - t) : 0;
    std::string_view label(t + image.imageBegin + 2, destBegin - 1 - (image.imageBegin + 2));
    const size_t inlineEnd = ParseInlineDestination(t, n, destBegin);
    if (inlineEnd != std::string::npos && (!srcInSource || (srcOff >= destBegin && srcOff < inlineEnd)))
    {
        destEnd = inlineEnd;
        elsewhere = false;
    }
    else
    {
        const size_t labelEnd = ParseLabel(t, n, destBegin);
        destEnd = destBegin;
        if (labelEnd != std::string::npos)
        {
            destEnd = labelEnd;
            if (labelEnd > destBegin + 2)
                label = std::string_view(t + destBegin + 1, labelEnd - destBegin - 2);
        }
        elsewhere = true;
        if (srcInSource && srcOff >= image.imageBegin && srcOff < destEnd)
            return false;
        if (srcInSource && !DefinitionHasLabel(s, srcOff, label))
            return false;
    }
    s.cursor = std::max(s.cursor, destEnd);
    return true;
}

std::string EscapeTitle(const std::string& title)
{
    std::string out;
    for (char c : title)
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '\\':
            out += "&#92;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '|':
            out += "&#124;";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\n':
            out += "&#10;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

void CollectImage(RenderState& s, const PendingImage& image)
{
    ReferenceEditCollector* edits = s.referenceEditSink;
    size_t destBegin = 0, destEnd = 0;
    bool elsewhere = false;
    if (edits)
    {
        if (!LocateImageDestination(s, image, destBegin, destEnd, elsewhere))
            return;
        if ((!elsewhere && !edits->sourceToId) || image.imageBegin < edits->rangeBegin ||
            destEnd > edits->rangeEnd)
            return;
    }
    const wxString source = wxString::FromUTF8(image.source.data(), image.source.size());
    if (s.externalUrlSink)
    {
        if (IsWebUrl(source))
            s.externalUrlSink->insert(source);
        return;
    }
    wxString id;
    if (edits && edits->sourceToId)
    {
        const auto it = edits->sourceToId->find(source);
        if (it != edits->sourceToId->end())
            id = it->second;
    }
    else
        id = MarkdownImages::GetImageIdFromPath(source);
    if (id.empty())
        return;
    if (!edits)
    {
        if (s.imageIdSink)
            s.imageIdSink->insert(id);
        return;
    }
    ImageReferenceEdit edit;
    edit.begin = destBegin;
    edit.end = destEnd;
    std::string replacement = "(" + std::string(MarkdownImages::MakeImagePath(id).utf8_str());
    if (!image.title.empty())
        replacement += " \"" + EscapeTitle(image.title) + "\"";
    replacement += ")";
    edit.replacement = wxString::FromUTF8(replacement.data(), replacement.size());
    edit.source = source;
    edits->edits.push_back(std::move(edit));
}

// md4c callbacks --------------------------------------------------------------

// Opens a quote or list; true when it is written flat.
bool EnterContainer(RenderState& s, bool bullets)
{
    const bool flat = s.nestedHtml >= kMaxNesting || (bullets && s.nestedBullets >= kMaxBulletNesting);
    s.containerFlat.push_back(flat);
    if (!flat)
    {
        ++s.nestedHtml;
        s.nestedBullets += bullets;
    }
    return flat;
}

// Closes the innermost quote or list; true when it was written flat.
bool LeaveContainer(RenderState& s, bool bullets)
{
    if (s.containerFlat.empty())
        return false;
    const bool flat = s.containerFlat.back();
    s.containerFlat.pop_back();
    if (!flat)
    {
        --s.nestedHtml;
        s.nestedBullets -= bullets;
    }
    return flat;
}

int Block(MD_BLOCKTYPE type, void* detail, void* user, bool entering)
{
    RenderState& s = *static_cast<RenderState*>(user);
    if (s.collector)
        return 0;
    FlushPendingText(s);
    const bool afterMarker = type == MD_BLOCK_P && entering && s.markerJustWritten;
    s.markerJustWritten = false;
    if (s.conversionMode)
    {
        if (type == MD_BLOCK_TH || type == MD_BLOCK_TD)
        {
            if (entering)
            {
                if (s.cellIndex != 0)
                {
                    s.pendingSpace = false;
                    FlushSeparator(s);
                    AppendPlain(s, '\t', false, 0, 0);
                }
                ++s.cellIndex;
            }
            return 0;
        }
        if (type == MD_BLOCK_TR && entering)
            s.cellIndex = 0;
    }
    if (s.tracking)
    {
        if (type != MD_BLOCK_DOC && !afterMarker)
        {
            s.pendingNewline = true;
            s.pendingSpace = false;
        }
        if (type == MD_BLOCK_CODE)
            s.inCodeBlock = entering;
    }
    const RenderOptions* o = s.options;
    const int c = s.context ? s.context->charWidth : 0;
    switch (type)
    {
    case MD_BLOCK_UL:
    case MD_BLOCK_OL:
    {
        const bool ordered = type == MD_BLOCK_OL;
        if (entering)
        {
            ListLevel level;
            level.ordered = ordered;
            level.nextNumber = ordered ? static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start : 0;
            level.flat = EnterContainer(s, !ordered);
            if (level.flat)
            {
                s.listStack.push_back(level);
                return 0;
            }
            if (c != 0)
            {
                int d = 1;
                for (uint64_t v = static_cast<uint64_t>(level.nextNumber) + s.sourceLineCount; v >= 10;
                     v /= 10)
                    ++d;
                if (o)
                    level.width =
                        static_cast<int>((o->listIndentWidth / 100.0 + (ordered ? d + 1 : 2)) * c + 8.0);
                else
                    level.width = ordered ? (d + 6) * c + 8 : 4 * c;
            }
            s.currentIndent += level.width;
            s.listStack.push_back(level);
            if (o)
            {
                Html(s, Format("<qmlist value=\"", o->listIndentWidth, "\""));
                Html(s, ordered ? ">"sv : " unordered=\"1\">"sv);
            }
            if (ordered)
                Html(s, o ? "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\">"sv
                          : "<blockquote><table width=\"100%\" border=\"0\" cellspacing=\"0\" "sv
                            "cellpadding=\"2\">"sv);
            else
                Html(s, o ? "<ul id=\"quillmark-preview-list\">"sv : "<ul>"sv);
        }
        else
        {
            const bool flat = LeaveContainer(s, !ordered);
            if (!s.listStack.empty())
            {
                s.currentIndent -= s.listStack.back().width;
                s.listStack.pop_back();
            }
            if (flat)
                return 0;
            Html(s, ordered ? (o ? "</table>"sv : "</table></blockquote>"sv) : "</ul>"sv);
            if (o)
                Html(s, "</qmlist>");
        }
        return 0;
    }
    case MD_BLOCK_LI:
    {
        if (s.listStack.empty())
            return 0;
        ListLevel& level = s.listStack.back();
        if (!entering)
        {
            if (!s.conversionMode && !level.flat)
                Html(s, level.ordered ? "</td></tr>"sv : "</li>"sv);
            return 0;
        }
        ++level.itemCount;
        const bool spaced = level.itemCount > 1 && o && o->listSpacing != 0;
        Formatted item;
        if (spaced)
            item = Format("<qmitem value=\"", o->listSpacing, "\"");
        if (s.conversionMode)
        {
            FlushSeparator(s);
            for (size_t k = 1; k < std::min(s.listStack.size(), kMaxNesting); ++k)
            {
                AppendPlain(s, ' ', false, 0, 0);
                AppendPlain(s, ' ', false, 0, 0);
            }
            Formatted number;
            std::string_view marker = "-";
            if (level.ordered)
                marker = number = Format("", level.nextNumber++, ".");
            for (char ch : marker)
                AppendPlain(s, static_cast<unsigned char>(ch), false, 0, 0);
            s.markerJustWritten = true;
            s.pendingSpace = true;
            s.pendingSpaceHtml = {s.html.size(), s.html.size()};
            return 0;
        }
        if (level.flat)
        {
            // A line of its own, with a bullet or the number.
            Html(s, level.ordered ? "<br>"sv : "<br>&bull; "sv);
            if (!level.ordered)
                return 0;
            EmitText(s, Format("", level.nextNumber++, "."));
            s.markerJustWritten = true;
            if (s.tracking)
            {
                s.pendingSpace = true;
                s.pendingSpaceHtml = {s.html.size(), s.html.size()};
            }
            Html(s, " ");
            return 0;
        }
        if (!level.ordered)
        {
            Html(s, "<li>");
            if (spaced)
            {
                Html(s, item);
                Html(s, " list=\"1\">");
            }
            return 0;
        }
        Html(s, "<tr><td width=\"1\" align=\"right\" valign=\"top\" nowrap>");
        if (spaced)
        {
            Html(s, item);
            Html(s, ">");
        }
        EmitText(s, Format("", level.nextNumber++, "."));
        s.markerJustWritten = true;
        if (s.tracking)
        {
            s.pendingSpace = true;
            s.pendingSpaceHtml = {s.html.size(), s.html.size()};
        }
        Html(s, "</td><td valign=\"top\">");
        if (spaced)
        {
            Html(s, item);
            Html(s, ">");
        }
        return 0;
    }
    case MD_BLOCK_HR:
        if (entering)
        {
            if (s.conversionMode)
                EmitText(s, "---");
            Html(s, "<hr>");
        }
        return 0;
    case MD_BLOCK_QUOTE:
        if (entering ? EnterContainer(s, false) : LeaveContainer(s, false))
            return 0;
        if (s.context)
        {
            const int w = c * (o ? o->quoteIndent : 500) / 100;
            s.currentIndent += entering ? w : -w;
        }
        if (o && entering)
            Html(s, Format("<qmquote value=\"", o->quoteIndent, "\">"));
        else if (o)
            Html(s, "</qmquote>");
        else
            Html(s, entering ? "<blockquote>"sv : "</blockquote>"sv);
        return 0;
    case MD_BLOCK_H:
        Html(s, Format(entering ? "<h"sv : "</h"sv, static_cast<MD_BLOCK_H_DETAIL*>(detail)->level, ">"sv));
        return 0;
    case MD_BLOCK_CODE:
        if (!s.colours)
            return 0;
        if (entering)
            s.html.append("<pre><font color=\"").append(s.codeColour).append("\">");
        else
            s.html += "</font></pre>";
        return 0;
    case MD_BLOCK_P:
        if (entering)
        {
            s.paragraphAsDiv = afterMarker;
            if (afterMarker)
                Html(s, "<div align=\"left\">");
            else if (!o || o->paragraphSpacing == 100)
                Html(s, "<p>");
            else
                Html(s, Format("<qmp value=\"", o->paragraphSpacing, "\">"));
        }
        else if (s.paragraphAsDiv)
        {
            Html(s, "</div>");
            s.paragraphAsDiv = false;
        }
        else
            Html(s, (!o || o->paragraphSpacing == 100) ? "</p>"sv : "</qmp>"sv);
        return 0;
    case MD_BLOCK_TABLE:
        if (!entering)
            Html(s, "</table>");
        else if (o)
        {
            Html(s,
                 Format("<table width=\"100%\" border=\"", o->tableBorders ? 1 : 0, "\" cellspacing=\"0\""));
            Html(s, Format(" cellpadding=\"", o->tablePadding, "\">"));
        }
        else
            Html(s, "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"4\">");
        return 0;
    case MD_BLOCK_TR:
        Html(s, entering ? "<tr>"sv : "</tr>"sv);
        return 0;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
    {
        if (!s.colours)
            return 0;
        const char* tag = type == MD_BLOCK_TH ? "th" : "td";
        if (!entering)
        {
            s.html.append("</").append(tag).append(">");
            return 0;
        }
        s.html.append("<").append(tag);
        switch (static_cast<MD_BLOCK_TD_DETAIL*>(detail)->align)
        {
        case MD_ALIGN_LEFT:
            s.html.append(" align=\"left\"");
            break;
        case MD_ALIGN_CENTER:
            s.html.append(" align=\"center\"");
            break;
        case MD_ALIGN_RIGHT:
            s.html.append(" align=\"right\"");
            break;
        default:
            break;
        }
        s.html.push_back('>');
        return 0;
    }
    default:
        return 0;
    }
}

int EnterBlock(MD_BLOCKTYPE type, void* detail, void* user)
{
    return Block(type, detail, user, true);
}

int LeaveBlock(MD_BLOCKTYPE type, void* detail, void* user)
{
    return Block(type, detail, user, false);
}

// Whether a link target is kept: a note link, a web address or a local file.
bool IsLinkKept(std::string_view href)
{
    if (StartsWithNoCase(href, "quillmark://") || StartsWithNoCase(href, "qm://"))
        return true;
    if (StartsWithNoCase(href, "http://") || StartsWithNoCase(href, "https://"))
        return IsWebUrlUtf8(href);
    const bool maybeFile = StartsWithNoCase(href, "file:") || (href.size() >= 3 && href[1] == ':');
    return maybeFile && !FileUrlToPathUtf8(href).empty();
}

bool EndsAddressRun(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A bare address that md4c ended where the written address goes on (at
// "x;y", "(b))+ok", "?y=1!z"): only punctuation may follow it before the
// next space. The scan ends at the first other character, so the scans of
// all addresses together stay linear.
bool IsCutAddress(const RenderState& s, const MD_ATTRIBUTE& href)
{
    if (href.size == 0 || !InSource(s, href.text, href.size))
        return false;
    const size_t begin = static_cast<size_t>(href.text - s.source);
    size_t at = begin + href.size;
    if (begin > 0 && s.source[begin - 1] == '<' && at < s.sourceSize && s.source[at] == '>')
        return false;
    for (; at < s.sourceSize && !EndsAddressRun(s.source[at]); ++at)
        if (s.source[at] == '\0' || !std::strchr("?!.,:;*_~)]|\"'", s.source[at]))
            return true;
    return false;
}

// Counts the open link spans; true for one inside another (md4c gives an
// autolink inside a link's text), which is only text.
bool IsNestedLink(RenderState& s, bool entering)
{
    if (entering)
        return ++s.linkDepth > 1;
    return s.linkDepth == 0 || --s.linkDepth > 0;
}

int Span(MD_SPANTYPE type, void* detail, void* user, bool entering)
{
    RenderState& s = *static_cast<RenderState*>(user);
    if (s.collector)
    {
        if (type != MD_SPAN_IMG)
            return 0;
        if (entering)
        {
            const auto* d = static_cast<MD_SPAN_IMG_DETAIL*>(detail);
            PendingImage image;
            image.source = DecodeAttribute(d->src);
            image.title = DecodeAttribute(d->title);
            image.srcText = d->src.text;
            image.srcSize = d->src.size;
            if (s.referenceEditSink)
                LocateImageStart(s, image);
            s.images.push_back(std::move(image));
        }
        else if (!s.images.empty())
        {
            const PendingImage image = std::move(s.images.back());
            s.images.pop_back();
            CollectImage(s, image);
        }
        return 0;
    }
    FlushPendingText(s);
    if (type == MD_SPAN_IMG)
    {
        if (entering)
        {
            if (s.imageDepth++ == 0)
            {
                s.altText.clear();
                s.images.clear();
                PendingImage image;
                image.source = DecodeAttribute(static_cast<MD_SPAN_IMG_DETAIL*>(detail)->src);
                s.images.push_back(std::move(image));
            }
        }
        else if (s.imageDepth > 0 && --s.imageDepth == 0)
        {
            const std::string src = s.images.empty() ? std::string() : s.images.back().source;
            s.images.clear();
            EmitImage(s, src);
        }
        return 0;
    }
    if (s.imageDepth != 0)
        return 0;
    switch (type)
    {
    case MD_SPAN_A:
        if (IsNestedLink(s, entering))
            return 0;
        if (s.conversionMode)
        {
            if (entering)
            {
                s.linkTextStart = s.plainText.size();
                const std::string href = DecodeAttribute(static_cast<MD_SPAN_A_DETAIL*>(detail)->href);
                s.linkUrl = MarkdownUtf8::ToWx(href).ToStdWstring();
            }
            else if (!s.linkUrl.empty())
            {
                const wxString shown =
                    wxString(s.plainText.substr(std::min(s.linkTextStart, s.plainText.size())));
                const wxString trimmed = wxString(shown).Trim(true).Trim(false);
                if (trimmed != wxString(s.linkUrl))
                    EmitText(s, " (" + MarkdownUtf8::FromWx(wxString(s.linkUrl)) + ")");
                s.linkUrl.clear();
            }
        }
        else if (s.colours)
        {
            if (entering)
            {
                const auto* d = static_cast<MD_SPAN_A_DETAIL*>(detail);
                const std::string href = DecodeAttribute(d->href);
                s.linkOpen = IsLinkKept(href) && !(d->is_autolink && IsCutAddress(s, d->href));
                if (s.linkOpen)
                {
                    s.html += "<a href=\"";
                    AppendEscaped(s.html, href);
                    s.html += "\">";
                }
            }
            else
            {
                if (s.linkOpen)
                    s.html += "</a>";
                s.linkOpen = false;
            }
        }
        return 0;
    case MD_SPAN_EM:
        Html(s, entering ? "<i>"sv : "</i>"sv);
        return 0;
    case MD_SPAN_STRONG:
        Html(s, entering ? "<b>"sv : "</b>"sv);
        return 0;
    case MD_SPAN_CODE:
        if (!s.colours)
            return 0;
        if (entering)
            s.html.append("<tt><font color=\"").append(s.codeColour).append("\">");
        else
            s.html += "</font></tt>";
        return 0;
    default:
        return 0;
    }
}

int EnterSpan(MD_SPANTYPE type, void* detail, void* user)
{
    return Span(type, detail, user, true);
}

int LeaveSpan(MD_SPANTYPE type, void* detail, void* user)
{
    return Span(type, detail, user, false);
}

int Text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* user)
{
    RenderState& s = *static_cast<RenderState*>(user);
    if (s.collector)
    {
        if (s.referenceEditSink && InSource(s, text, size) && size > 0)
            s.cursor = std::max(s.cursor, static_cast<size_t>(text - s.source) + size);
        return 0;
    }
    // md4c reports a NUL of a code block as a NUL event and again as the
    // first byte of the next code chunk.
    const bool afterNullChar = s.afterNullChar;
    s.afterNullChar = type == MD_TEXT_NULLCHAR;
    if (afterNullChar && type == MD_TEXT_CODE && size != 0 && text[0] == '\0')
    {
        ++text;
        if (--size == 0)
            return 0;
    }
    if (s.imageDepth != 0)
    {
        if (type == MD_TEXT_BR || type == MD_TEXT_SOFTBR)
            s.altText.push_back(' ');
        else
            DecodeText(type, std::string_view(text, size), s.altText);
        return 0;
    }
    if (s.linkDepth == 0 && (type == MD_TEXT_NORMAL || (type == MD_TEXT_ENTITY && !s.conversionMode)))
    {
        AppendPendingText(s, type, text, size);
        return 0;
    }
    FlushPendingText(s);
    switch (type)
    {
    case MD_TEXT_BR:
        s.pendingNewline = true;
        s.pendingSpace = false;
        Html(s, "<br>");
        return 0;
    case MD_TEXT_SOFTBR:
        EmitText(s, " ");
        return 0;
    default:
        break;
    }
    // Text without NUL bytes is its own decoding.
    if (type != MD_TEXT_NULLCHAR && type != MD_TEXT_ENTITY && (size == 0 || !std::memchr(text, '\0', size)))
    {
        EmitText(s, std::string_view(text, size));
        return 0;
    }
    std::string& decoded = s.decoded;
    decoded.clear();
    DecodeText(type, std::string_view(text, size), decoded);
    if (s.conversionMode && type == MD_TEXT_ENTITY && (decoded == "\xC2\xA0" || decoded == "\t"))
    {
        FlushSeparator(s);
        AppendPlain(s, decoded == "\t" ? '\t' : ' ', false, 0, 0);
        return 0;
    }
    EmitText(s, decoded);
    return 0;
}

bool RunPass(RenderState& s, const std::string& utf8)
{
    if (utf8.size() > 0xFFFFFFFFull)
        return false;
    s.source = utf8.data();
    s.sourceSize = utf8.size();
    if (s.tracking)
        s.plainText.reserve(utf8.size());
    const int rc = Md4c::Parse(utf8, s.parserFlags, {EnterBlock, LeaveBlock, EnterSpan, LeaveSpan, Text}, &s);
    if (rc != 0)
        return false;
    FlushPendingText(s);
    return true;
}

void HighlightMatch(RenderState& s)
{
    if (s.matchHtmlRanges.empty() || !s.highlight)
        return;
    const std::string open = "<span style=\"background-color:" + ColourHtml(s.highlight->background) +
                             ";color:" + ColourHtml(s.highlight->text) + "\">";
    std::string out;
    out.reserve(s.html.size() + s.matchHtmlRanges.size() * (open.size() + 8) + 64);
    const std::string_view html = s.html.view();
    size_t pos = 0;
    bool first = true;
    for (const auto& [b0, e0] : s.matchHtmlRanges)
    {
        const size_t b = std::clamp(b0, pos, html.size());
        const size_t e = std::clamp(e0, b, html.size());
        out.append(html, pos, b - pos);
        if (first)
            out += "<a name=\"quillmark-search-match\"></a>";
        first = false;
        out += open;
        if (e == b)
            out.push_back(' ');
        else
            out.append(html, b, e - b);
        out += "</span>";
        pos = e;
    }
    out.append(html.substr(pos));
    s.html.Assign(std::move(out));
}

// A reused buffer; one that grew past a large note's size is let go.
struct ScratchBuffer
{
    std::string text;
    void Release()
    {
        if (text.capacity() > 96 * 1024 * 1024)
            std::string().swap(text);
    }
};
} // namespace

// Interfaces --------------------------------------------------------------------

RenderOptions& ReadRenderOptions(RenderOptions& options)
{
    options = RenderOptions();
    wxConfigBase* config = wxConfigBase::Get(false);
    if (!config)
        return options;
    auto read = [config](const char* key, int32_t def, int32_t top)
    {
        long v = config->ReadLong(key, def);
        return static_cast<int32_t>(std::clamp<long>(v, 0, top));
    };
    options.paragraphSpacing = read("/Options/MarkdownParagraphSpacing", 100, 200);
    options.listSpacing = read("/Options/MarkdownListSpacing", 0, 100);
    options.listIndentWidth = read("/Options/MarkdownListIndentWidth", 100, 400);
    options.previewMargin = read("/Options/MarkdownPreviewMargin", 10, 40);
    options.quoteIndent = read("/Options/MarkdownQuoteIndent", 500, 800);
    options.tablePadding = read("/Options/MarkdownTablePadding", 4, 12);
    options.tableBorders = config->ReadBool("/Options/MarkdownTableBorders", true);
    return options;
}

RenderOptions ReadRenderOptions()
{
    RenderOptions options;
    return ReadRenderOptions(options);
}

bool RenderPage(const wxString& markdown, const PageColours& colours, wxString& html,
                const SearchHighlight* highlight, const RenderContext* context, const RenderOptions* options)
{
    RenderState s;
    s.colours = &colours;
    s.highlight = highlight;
    s.context = context;
    s.options = options;
    s.tracking = highlight != nullptr;
    // Scratch buffers keep their capacity from one rendering to the next, so
    // that rendering on every keystroke does not fault in fresh pages.
    thread_local ScratchBuffer source, output;
    std::string& utf8 = source.text;
    MarkdownUtf8::FromWx(markdown, utf8);
    if (context && context->charWidth != 0)
        s.sourceLineCount = static_cast<size_t>(std::count(utf8.begin(), utf8.end(), '\n')) + 1;
    s.codeColour = ColourHtml(colours.code);
    s.html.Storage().swap(output.text);
    s.html.clear();
    // A page is mostly under three times its text (lists are tables, code
    // has its colour): one allocation, not copied to grow.
    s.html.reserve(utf8.size() * 3 + 256);
    s.html.append("<html><body bgcolor=\"").append(ColourHtml(colours.background));
    s.html.append("\" text=\"").append(ColourHtml(colours.text));
    s.html.append("\" link=\"").append(ColourHtml(colours.link)).append("\">");
    const bool ok = RunPass(s, utf8);
    if (ok)
    {
        HighlightMatch(s);
        s.html += "</body></html>";
        MarkdownUtf8::ToWx(s.html.view(), html);
    }
    s.html.Storage().swap(output.text);
    output.Release();
    source.Release();
    return ok;
}

bool RenderBodyUtf8(const std::string& utf8, unsigned parserFlags, const PageColours& colours,
                    std::string& html)
{
    RenderState s;
    s.colours = &colours;
    s.parserFlags = parserFlags;
    s.codeColour = ColourHtml(colours.code);
    if (!RunPass(s, utf8))
        return false;
    html.assign(s.html.view());
    return true;
}

wxString ToPlainText(const wxString& markdown)
{
    RenderState s;
    s.tracking = true;
    if (!RunPass(s, MarkdownUtf8::FromWx(markdown)))
        return wxString();
    return wxString(s.plainText);
}

bool ConvertToPlainText(const wxString& markdown, wxString& text)
{
    RenderState s;
    s.tracking = true;
    s.conversionMode = true;
    if (!RunPass(s, MarkdownUtf8::FromWx(markdown)))
        return false;
    text = wxString(s.plainText);
    return true;
}

bool CollectImages(const std::string& utf8, std::set<wxString>* imageIds, std::set<wxString>* externalUrls,
                   ReferenceEditCollector* edits)
{
    RenderState s;
    s.collector = true;
    s.imageIdSink = imageIds;
    s.externalUrlSink = externalUrls;
    s.referenceEditSink = edits;
    return RunPass(s, utf8);
}

void DecodeEntityUtf8(std::string_view e, std::string& out)
{
    if (e.size() > 3 && e[1] == '#')
    {
        const bool hex = e[2] == 'x' || e[2] == 'X';
        size_t i = hex ? 3 : 2;
        const size_t end = e.back() == ';' ? e.size() - 1 : e.size();
        uint64_t v = 0;
        bool any = false;
        for (; i < end; ++i)
        {
            const char c = e[i];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                break;
            any = true;
            if (v <= 0x10FFFF)
                v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
        }
        if (any && i == end)
        {
            if (v == 0 || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF)
                v = 0xFFFD;
            MarkdownUtf8::Append(out, static_cast<char32_t>(v));
            return;
        }
    }
    else if (e.size() >= 3 && e.front() == '&' && e.back() == ';')
    {
        if (const ENTITY* entity = entity_lookup(e.data(), e.size()))
            if (entity->name && std::strlen(entity->name) == e.size() &&
                std::memcmp(entity->name, e.data(), e.size()) == 0)
            {
                MarkdownUtf8::Append(out, entity->codepoints[0]);
                if (entity->codepoints[1])
                    MarkdownUtf8::Append(out, entity->codepoints[1]);
                return;
            }
    }
    DecodeText(MD_TEXT_NORMAL, e, out);
}

wxString DecodeEntity(std::string_view entity)
{
    std::string out;
    DecodeEntityUtf8(entity, out);
    return MarkdownUtf8::ToWx(out);
}

bool IsWebUrl(const wxString& text)
{
    return IsWebUrlUtf8(MarkdownUtf8::FromWx(text));
}

bool IsWebUrlUtf8(std::string_view text)
{
    size_t at;
    if (StartsWithNoCase(text, "https://"))
        at = 8;
    else if (StartsWithNoCase(text, "http://"))
        at = 7;
    else
        return false;
    for (char ch : text)
    {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F || c == '\\')
            return false;
    }
    // The server part of the authority: without user information and port.
    size_t end = at;
    while (end < text.size() && text[end] != '/' && text[end] != '?' && text[end] != '#')
        ++end;
    std::string_view authority = text.substr(at, end - at);
    const size_t atSign = authority.rfind('@');
    if (atSign != std::string_view::npos)
        authority.remove_prefix(atSign + 1);
    if (!authority.empty() && authority.front() == '[')
        return authority.find(']') > 1 && authority.find(']') != std::string_view::npos;
    const size_t colon = authority.find(':');
    if (colon != std::string_view::npos)
        authority = authority.substr(0, colon);
    return !authority.empty();
}

wxString FileUrlToPath(const wxString& text)
{
    return MarkdownUtf8::ToWx(FileUrlToPathUtf8(MarkdownUtf8::FromWx(text)));
}

std::string FileUrlToPathUtf8(std::string_view text)
{
    std::string path;
    bool posix = false;
    if (StartsWithNoCase(text, "file:"))
    {
        std::string_view rest = text.substr(5);
        if (rest.substr(0, 3) == "///")
            rest.remove_prefix(3);
        else if (rest.substr(0, 1) == "/" && rest.substr(0, 2) != "//")
            rest.remove_prefix(1);
        else if (StartsWithNoCase(rest, "//localhost/"))
            rest.remove_prefix(12);
        else
            return std::string();
        if (rest.find_first_of(std::string_view("?#\0", 3)) != std::string_view::npos)
            return std::string();
        for (size_t i = 0; i + 2 < rest.size(); ++i)
            if (rest[i] == '%' && rest[i + 1] == '0' && rest[i + 2] == '0')
                return std::string();
        auto hexValue = [](char c) -> int
        {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        for (size_t i = 0; i < rest.size(); ++i)
        {
            if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 &&
                hexValue(rest[i + 2]) >= 0)
            {
                path.push_back(static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2])));
                i += 2;
            }
            else
                path.push_back(rest[i]);
        }
        // On this system a file URL may name an absolute path of its own kind.
        posix = !(path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == ':');
        if (posix)
            path.insert(path.begin(), '/');
    }
    else
        path.assign(text);
    if (path.size() < 3)
        return std::string();
    if (!posix && !(IsAsciiLetter(path[0]) && path[1] == ':' && (path[2] == '/' || path[2] == '\\')))
        return std::string();
    if (posix && path.compare(0, 2, "//") == 0)
        return std::string();
    for (size_t i = 2; i < path.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' ||
            c == '*')
            return std::string();
    }
    // Percent-decoding may have produced bytes that are no UTF-8.
    const bool ascii = std::all_of(path.begin(), path.end(), [](char c) { return (c & 0x80) == 0; });
    if (!ascii && !wxString::FromUTF8(path.data(), path.size()).length())
        return std::string();
    if (!posix)
        std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}
} // namespace MarkdownHtml
