// The renderer's text: decoding of text and attributes, running text
// gathered for the link scan, note and file links in it, the text callback,
// and the entity, web address and file URL helpers.
#include "markdown/MarkdownHtmlRenderer.h"
#include "markdown/MarkdownUtf8.h"
#include "markdown/Md4cEntities.h"
#include "text/NoteLinks.h"

#include <algorithm>

namespace MarkdownHtml
{
namespace Render
{
namespace
{
char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
} // namespace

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

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (LowerAscii(text[i]) != prefix[i])
            return false;
    return true;
}

namespace
{
// Links in running text -----------------------------------------------------

bool EndsFileLink(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '<' || c == '>' || c == '"';
}

bool OpensFileLink(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '<' || c == '[' || c == '(' || c == '"';
}

// The end of a quoted file link: the next quote before end, or npos.
size_t QuotedFileLinkEnd(RenderState& s, std::string_view t, size_t e, size_t end)
{
    if (!(s.nextQuoteFrom <= e + 1 && e + 1 <= s.nextQuote))
    {
        s.nextQuoteFrom = e + 1;
        s.nextQuote = t.find('"', e + 1);
    }
    if (s.nextQuote == std::string::npos || s.nextQuote >= end)
        return std::string::npos;
    return s.nextQuote;
}

// The end of a file link that starts at cand after before, its first colon
// at e, without the punctuation that ends a sentence; npos for none.
size_t UnquotedFileLinkEnd(std::string_view t, size_t cand, size_t e, size_t end, char before)
{
    if (cand + 4 != e && t[e + 1] != '/' && t[e + 1] != '\\')
        return std::string::npos;
    // A path has no colon past its drive, so the scan stops at the
    // next colon (after the drive of a file URL) and the work of all
    // candidates stays linear.
    size_t candEnd = e + 1;
    for (int colons = cand + 4 == e ? 2 : 1; candEnd < end && !EndsFileLink(t[candEnd]); ++candEnd)
        if (t[candEnd] == ':' && --colons == 0)
            return std::string::npos;
    while (candEnd > e + 1 && (t[candEnd - 1] == ',' || t[candEnd - 1] == ';' || t[candEnd - 1] == '!'))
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
    return candEnd;
}

// The end of a file link that starts at cand, its first colon at e; npos
// for none.
size_t FileLinkEnd(RenderState& s, std::string_view t, size_t cand, size_t e, size_t end)
{
    const char before = cand == 0 ? ' ' : t[cand - 1];
    if (!OpensFileLink(before))
        return std::string::npos;
    const size_t candEnd =
        before == '"' ? QuotedFileLinkEnd(s, t, e, end) : UnquotedFileLinkEnd(t, cand, e, end, before);
    if (candEnd == std::string::npos || candEnd <= cand ||
        !(cand + 4 == e || (t[e + 1] == '/' || t[e + 1] == '\\')))
        return std::string::npos;
    return candEnd;
}

// The first file link in [begin, end) of t: "file:" URLs and drive paths.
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
        const size_t candEnd = FileLinkEnd(s, t, cand, e, end);
        if (candEnd != std::string::npos && !FileUrlToPathUtf8(t.substr(cand, candEnd - cand)).empty())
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

} // namespace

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

namespace
{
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

// md4c reports a NUL of a code block as a NUL event and again as the first
// byte of the next code chunk, which is dropped; false when nothing is left.
bool DropRepeatedNul(RenderState& s, MD_TEXTTYPE type, const MD_CHAR*& text, MD_SIZE& size)
{
    const bool afterNullChar = s.afterNullChar;
    s.afterNullChar = type == MD_TEXT_NULLCHAR;
    if (!afterNullChar || type != MD_TEXT_CODE || size == 0 || text[0] != '\0')
        return true;
    ++text;
    return --size != 0;
}

// Text inside an image is its alternative text.
void AppendAltText(RenderState& s, MD_TEXTTYPE type, std::string_view text)
{
    if (type == MD_TEXT_BR || type == MD_TEXT_SOFTBR)
        s.altText.push_back(' ');
    else
        DecodeText(type, text, s.altText);
}

void WriteHardBreak(RenderState& s)
{
    s.pendingNewline = true;
    s.pendingSpace = false;
    Html(s, "<br>");
}

// In the conversion a no-break space or tab entity stays what it is.
void EmitDecoded(RenderState& s, MD_TEXTTYPE type, std::string_view text)
{
    std::string& decoded = s.decoded;
    decoded.clear();
    DecodeText(type, text, decoded);
    if (s.conversionMode && type == MD_TEXT_ENTITY && (decoded == "\xC2\xA0" || decoded == "\t"))
        WritePlainChar(s, decoded == "\t" ? '\t' : ' ');
    else
        EmitText(s, decoded);
}
} // namespace

int Text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* user)
{
    RenderState& s = State(user);
    if (!DropRepeatedNul(s, type, text, size))
        return 0;
    if (s.imageDepth != 0)
    {
        AppendAltText(s, type, std::string_view(text, size));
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
        WriteHardBreak(s);
        break;
    case MD_TEXT_SOFTBR:
        EmitText(s, " ");
        break;
    case MD_TEXT_NULLCHAR:
    case MD_TEXT_ENTITY:
        EmitDecoded(s, type, std::string_view(text, size));
        break;
    default:
        // Text without NUL bytes is its own decoding.
        if (size == 0 || !std::memchr(text, '\0', size))
            EmitText(s, std::string_view(text, size));
        else
            EmitDecoded(s, type, std::string_view(text, size));
        break;
    }
    return 0;
}
} // namespace Render

// Entities, web addresses and file URLs ---------------------------------------

using Render::IsAsciiLetter;
using Render::StartsWithNoCase;

namespace
{
// "&#65;" or "&#x41;": false when it is no such reference.
bool AppendNumericEntity(std::string_view e, std::string& out)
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
    if (!any || i != end)
        return false;
    if (v == 0 || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF)
        v = 0xFFFD;
    MarkdownUtf8::Append(out, static_cast<char32_t>(v));
    return true;
}

// "&amp;": false when the name is no entity's.
bool AppendNamedEntity(std::string_view e, std::string& out)
{
    const ENTITY* entity = entity_lookup(e.data(), e.size());
    if (!entity || !entity->name || std::strlen(entity->name) != e.size() ||
        std::memcmp(entity->name, e.data(), e.size()) != 0)
        return false;
    MarkdownUtf8::Append(out, entity->codepoints[0]);
    if (entity->codepoints[1])
        MarkdownUtf8::Append(out, entity->codepoints[1]);
    return true;
}
} // namespace

void DecodeEntityUtf8(std::string_view e, std::string& out)
{
    if (e.size() > 3 && e[1] == '#')
    {
        if (AppendNumericEntity(e, out))
            return;
    }
    else if (e.size() >= 3 && e.front() == '&' && e.back() == ';' && AppendNamedEntity(e, out))
        return;
    Render::DecodeText(MD_TEXT_NORMAL, e, out);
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

namespace
{
// Whether path is an absolute path of a drive (or, posix, of this system)
// in characters a file name may have.
bool IsLocalPath(const std::string& path, bool posix)
{
    if (path.size() < 3)
        return false;
    if (!posix && !(IsAsciiLetter(path[0]) && path[1] == ':' && (path[2] == '/' || path[2] == '\\')))
        return false;
    if (posix && path.compare(0, 2, "//") == 0)
        return false;
    for (size_t i = 2; i < path.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' ||
            c == '*')
            return false;
    }
    // Percent-decoding may have produced bytes that are no UTF-8.
    const bool ascii = std::all_of(path.begin(), path.end(), [](char c) { return (c & 0x80) == 0; });
    return ascii || wxString::FromUTF8(path.data(), path.size()).length() != 0;
}
} // namespace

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
    if (!IsLocalPath(path, posix))
        return std::string();
    if (!posix)
        std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}
} // namespace MarkdownHtml
