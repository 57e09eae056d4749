// The plain text of a rendering (what search reads, with the HTML ranges of a
// match) and the plain-text conversion of a note.
#include "markdown/MarkdownHtmlRenderer.h"
#include "markdown/MarkdownUtf8.h"

#include <algorithm>

namespace MarkdownHtml
{
namespace Render
{
namespace
{
bool IsPlainWhitespace(char32_t c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// Writes the owed separator as at most one character, just before the next visible one. A
// separator still owed when the text ends is thus not written. A newline wins over a space, and at
// the start of the text or after a line feed either one is dropped.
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
    // Both flags fall even when nothing was written, or a space dropped at a line start would turn
    // up later inside the line.
    s.pendingNewline = false;
    s.pendingSpace = false;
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
            // Next moves i past the whole sequence, or past one byte when it is malformed, so the
            // loop always advances.
            const char32_t u = MarkdownUtf8::Next(text, i);
            WriteOwedSeparator(s);
            AppendPlain(s, u, false, 0, 0);
            continue;
        }
        // Outside code, whitespace is only owed: "a  b" gives "a", one owed space, then "b", so
        // plainText is "a b". In a code block it falls through and is copied as it stands.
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
        // One ASCII byte is one UTF-16 unit, so the byte count can be added directly.
        s.plainLength += j - i;
        i = j;
    }
}

// EmitText with a search match: each character's HTML range is known.
void EmitHighlighted(RenderState& s, std::string_view text)
{
    size_t i = 0;
    while (i < text.size())
    {
        const size_t b = i;
        const char32_t c = MarkdownUtf8::Next(text, i);
        // The growth of html around the append is the character's range; an escaped "&" covers its
        // whole entity. Without colours nothing is appended and the range is empty.
        const size_t hb = s.html.size();
        if (s.colours)
        {
            if (c == '"' || c == '&' || c == '<' || c == '>')
                AppendEscaped(s.html, text.substr(b, 1));
            else
                s.html.append(text.substr(b, i - b));
        }
        const size_t he = s.html.size();
        if (IsPlainWhitespace(c) && !s.inCodeBlock)
        {
            // Only the first whitespace of a run gives the owed space its range. The rest still
            // goes to html but has no counterpart in plainText.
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
} // namespace

void AppendPlain(RenderState& s, char32_t c, bool rangeKnown, size_t htmlBegin, size_t htmlEnd)
{
    // plainLength counts UTF-16 units, the measure that highlight uses, while plainText takes one
    // element per character. U+1F600 adds 1 to the size of plainText and 2 to plainLength, so the
    // two must not be mixed.
    const size_t p = s.plainLength;
    s.plainText.push_back(static_cast<wchar_t>(c));
    s.plainLength += MarkdownUtf8::Utf16Units(c);
    if (!s.highlight || !rangeKnown || p < s.highlight->start || p >= s.highlight->end)
        return;
    auto& r = s.matchHtmlRanges;
    // A range that begins where the last one ended extends it: {10, 11} and {11, 12} become {10,
    // 12}. A tag written in between leaves a gap and starts a new range, so a range does not run
    // across markup.
    if (!r.empty() && r.back().second == htmlBegin && htmlEnd > htmlBegin)
        r.back().second = htmlEnd;
    else
        r.emplace_back(htmlBegin, htmlEnd);
}

void FlushSeparator(RenderState& s)
{
    if (s.tracking)
        WriteOwedSeparator(s);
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
    // With tracking but no highlight only the plain text grows; html stays as it is even when
    // colours is set.
    if (!s.highlight)
        EmitPlainOnly(s, text);
    else
        EmitHighlighted(s, text);
}

void StartPlainBlock(RenderState& s, MD_BLOCKTYPE type, bool entering, bool afterMarker)
{
    // In the conversion a tab, not a line, sets a table cell off.
    if (!s.tracking || (s.conversionMode && (type == MD_BLOCK_TH || type == MD_BLOCK_TD)))
        return;
    // Both the start and the end of a block owe a newline, but as it is a flag, several in a row
    // give one line break. Text right after a list marker owes none, which keeps it on the
    // marker's line.
    if (type != MD_BLOCK_DOC && !afterMarker)
    {
        s.pendingNewline = true;
        s.pendingSpace = false;
    }
    if (type == MD_BLOCK_CODE)
        s.inCodeBlock = entering;
}

void WritePlainChar(RenderState& s, char32_t c)
{
    FlushSeparator(s);
    AppendPlain(s, c, false, 0, 0);
}

// The space is owed rather than written, so an item without text ends in its bare marker: the next
// block replaces the space by a newline. Its HTML range is empty, at the current end of html.
void OweSpaceAfterMarker(RenderState& s)
{
    s.markerJustWritten = true;
    if (s.tracking)
    {
        s.pendingSpace = true;
        s.pendingSpaceHtml = {s.html.size(), s.html.size()};
    }
}

// Two spaces per level, then "-" or the number.
void WritePlainItemMarker(RenderState& s, ListLevel& level)
{
    // The owed newline has to come out before the indentation, or the spaces would end up on the
    // previous line.
    FlushSeparator(s);
    // Starting at 1 leaves the outermost level unindented; a third-level item gets four spaces.
    // The cap bounds the indentation of very deep lists.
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
    OweSpaceAfterMarker(s);
}

void WritePlainCellSeparator(RenderState& s)
{
    // A tab goes between cells, not before the first: three cells give "a\tb\tc". Dropping the
    // owed space keeps blanks at a cell's end from landing before the tab.
    if (s.cellIndex != 0)
    {
        s.pendingSpace = false;
        WritePlainChar(s, '\t');
    }
    ++s.cellIndex;
}

void BeginPlainLink(RenderState& s, const MD_SPAN_A_DETAIL& link)
{
    // Taken before any owed separator is written, so the link's text may begin with a space or
    // newline here; EndPlainLink trims it before comparing.
    s.linkTextStart = s.plainText.size();
    const std::string href = DecodeAttribute(link.href);
    s.linkUrl = MarkdownUtf8::ToWx(href).ToStdWstring();
}

// A link's address follows its text where the two differ.
void EndPlainLink(RenderState& s)
{
    if (s.linkUrl.empty())
        return;
    // The start is clamped because substr throws when it lies beyond the end.
    const wxString shown = wxString(s.plainText.substr(std::min(s.linkTextStart, s.plainText.size())));
    const wxString trimmed = wxString(shown).Trim(true).Trim(false);
    // "[text](x)" becomes "text (x)", while a link that already shows its address is not followed
    // by it again.
    if (trimmed != wxString(s.linkUrl))
        EmitText(s, " (" + MarkdownUtf8::FromWx(wxString(s.linkUrl)) + ")");
    s.linkUrl.clear();
}
} // namespace Render

wxString ToPlainText(const wxString& markdown)
{
    Render::RenderState s;
    s.tracking = true;
    // A failed parse gives the same empty string as an empty note; ConvertToPlainText tells the
    // two apart.
    if (!Render::RunPass(s, MarkdownUtf8::FromWx(markdown)))
        return wxString();
    return wxString(s.plainText);
}

bool ConvertToPlainText(const wxString& markdown, wxString& text)
{
    Render::RenderState s;
    s.tracking = true;
    s.conversionMode = true;
    // On failure text keeps the value the caller passed in.
    if (!Render::RunPass(s, MarkdownUtf8::FromWx(markdown)))
        return false;
    text = wxString(s.plainText);
    return true;
}
} // namespace MarkdownHtml
