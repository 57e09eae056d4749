/*
 * Answers questions about Markdown source by running md4c over its UTF-8 form and noting where
 * things stand instead of rendering them. Image queries go through CollectImages, which fills ids,
 * URLs or edits; fenced code has its own callbacks, which turn text pointers back into byte
 * offsets. Edits are sorted and freed of overlaps before they are used to rebuild a range.
 * PlainTextToMarkdown goes the other way and escapes text line by line without a parser.
 */
#include "markdown/MarkdownSource.h"

#include "common/Utf16.h"
#include "markdown/MarkdownHtml.h"
#include "markdown/MarkdownImages.h"
#include "markdown/MarkdownRenderPass.h"
#include "markdown/MarkdownUtf8.h"
#include "markdown/Md4cParse.h"
#include "text/NoteLinks.h"

#include <algorithm>
#include <cstring>
#include <md4c.h>

namespace MarkdownHtml
{
namespace
{
// The sort is stable, so of two edits with the same begin the one collected first wins. From [0,
// 10), [4, 6) and [10, 12) the first and third stay, since touching ranges do not overlap.
void SortAndDropOverlaps(std::vector<ImageReferenceEdit>& edits)
{
    std::stable_sort(edits.begin(), edits.end(),
                     [](const ImageReferenceEdit& a, const ImageReferenceEdit& b)
                     { return a.begin < b.begin; });
    std::vector<ImageReferenceEdit> kept;
    for (auto& e : edits)
        if (kept.empty() || e.begin >= kept.back().end)
            kept.push_back(std::move(e));
    edits.swap(kept);
}

// State of one parse. contentStart is -1 until the current fence has delivered text from the
// source; each further piece moves contentEnd, and leaving the block turns the pair into a start
// and a length.
struct FenceState
{
    const char* source = nullptr;
    size_t size = 0;
    std::vector<std::pair<int32_t, int32_t>> ranges;
    bool inFence = false;
    long long contentStart = -1;
    long long contentEnd = 0;
};

int FenceEnterBlock(MD_BLOCKTYPE type, void* detail, void* user)
{
    auto& f = *static_cast<FenceState*>(user);
    if (type == MD_BLOCK_CODE)
    {
        // fence_char is 0 for an indented code block, which is thereby left out.
        f.inFence = static_cast<MD_BLOCK_CODE_DETAIL*>(detail)->fence_char != 0;
        f.contentStart = -1;
    }
    return 0;
}

int FenceLeaveBlock(MD_BLOCKTYPE type, void*, void* user)
{
    auto& f = *static_cast<FenceState*>(user);
    if (type == MD_BLOCK_CODE && f.inFence)
    {
        // A fence that delivered no source text has no position to report and gives no range.
        if (f.contentStart >= 0)
            f.ranges.emplace_back(static_cast<int32_t>(f.contentStart),
                                  static_cast<int32_t>(f.contentEnd - f.contentStart));
        f.inFence = false;
    }
    return 0;
}

int FenceSpan(MD_SPANTYPE, void*, void*)
{
    return 0;
}

int FenceText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* user)
{
    auto& f = *static_cast<FenceState*>(user);
    if (!f.inFence || (type != MD_TEXT_CODE && type != MD_TEXT_NULLCHAR) || !text)
        return 0;
    // md4c can also pass text held outside the source, which has no offset there. The addresses
    // are compared as integers because ordering unrelated pointers is not defined, and size is
    // tested by subtraction so that the sum cannot wrap.
    const uintptr_t b = reinterpret_cast<uintptr_t>(f.source);
    const uintptr_t p = reinterpret_cast<uintptr_t>(text);
    if (p < b || p > b + f.size || size > b + f.size - p)
        return 0;
    const long long off = static_cast<long long>(p - b);
    if (f.contentStart < 0)
        f.contentStart = off;
    // The range runs from the first piece to the end of the last, including anything between them
    // such as the quote marks of a quoted fence. In "```\nab\n```" it is (4, 2).
    f.contentEnd = off + size;
    return 0;
}
} // namespace

std::set<wxString> CollectExternalImageUrls(const wxString& markdown)
{
    std::set<wxString> urls;
    // An image cannot be written without "!", so most of the work is spared for texts that have
    // none.
    if (markdown.find('!') == wxString::npos)
        return urls;
    if (!CollectImages(MarkdownUtf8::FromWx(markdown), nullptr, &urls, nullptr))
        urls.clear();
    return urls;
}

std::vector<std::pair<int32_t, int32_t>> FindFencedCodeRanges(std::string_view utf8)
{
    FenceState f;
    // The upper limit keeps offsets and lengths within int32_t. Without a run of three fence
    // characters there is nothing to parse for.
    if (utf8.size() < 3 || utf8.size() > 0x7FFFFFFF ||
        (utf8.find("```") == std::string_view::npos && utf8.find("~~~") == std::string_view::npos))
        return f.ranges;
    f.source = utf8.data();
    f.size = utf8.size();
    if (Md4c::Parse(utf8, kRenderParserFlags,
                    {FenceEnterBlock, FenceLeaveBlock, FenceSpan, FenceSpan, FenceText}, &f) != 0)
        f.ranges.clear();
    return f.ranges;
}

std::vector<ImageReferenceEdit> CollectImageReferenceEdits(const wxString& markdown,
                                                           const std::map<wxString, wxString>& sourceToId)
{
    const std::string utf8 = MarkdownUtf8::FromWx(markdown);
    ReferenceEditCollector collector;
    // The range covers the whole text. It counts bytes of utf8, so the resulting offsets do not
    // index the wxString.
    collector.rangeBegin = 0;
    collector.rangeEnd = utf8.size();
    collector.sourceToId = &sourceToId;
    if (!CollectImages(utf8, nullptr, nullptr, &collector))
        return {};
    SortAndDropOverlaps(collector.edits);
    return collector.edits;
}

wxString ExtractSourceRange(std::string_view utf8, size_t begin, size_t end)
{
    if (begin >= end || end > utf8.size())
        return wxString();
    ReferenceEditCollector collector;
    collector.rangeBegin = begin;
    collector.rangeEnd = end;
    // The whole text is parsed, not just the range, because the definition that a reference-style
    // image needs may stand outside it.
    const std::string text(utf8);
    if (!CollectImages(text, nullptr, nullptr, &collector) || collector.edits.empty())
        return MarkdownUtf8::ToWx(utf8.substr(begin, end - begin));
    SortAndDropOverlaps(collector.edits);
    std::string out;
    size_t pos = begin;
    for (const auto& e : collector.edits)
    {
        // An edit that starts before the current position or reaches past the range is skipped,
        // and its source is copied unchanged. For the range [2, 20) with an edit [5, 9), bytes 2
        // to 4, the replacement and bytes 9 to 19 are joined.
        if (e.begin < pos || e.end > end)
            continue;
        out.append(text, pos, e.begin - pos);
        out += MarkdownUtf8::FromWx(e.replacement);
        pos = e.end;
    }
    out.append(text, pos, end - pos);
    return MarkdownUtf8::ToWx(out);
}

wxString PlainTextToMarkdown(const wxString& text, size_t& caret)
{
    const std::u16string in = ToUtf16(text);
    caret = std::min(caret, in.size());
    std::u16string out;
    out.reserve(in.size() + in.size() / 8 + 16);
    bool caretSet = false;
    // Called before the output for an input position is written, so the caret lands in front of an
    // escape, not inside it. Only the first hit counts: caret then holds an output index, which
    // could equal a later input position.
    auto mark = [&](size_t inputPos)
    {
        if (!caretSet && caret == inputPos)
        {
            caret = out.size();
            caretSet = true;
        }
    };
    char16_t lastDelimiter = 0; // of the last unindented non-blank line
    uint32_t lastNumber = 0;
    bool previousNonBlank = false;
    size_t ls = 0;
    for (;;)
    {
        size_t le = in.find(u'\n', ls);
        const bool last = le == std::u16string::npos;
        if (last)
            le = in.size();
        size_t first = ls;
        while (first < le && (in[first] == u' ' || in[first] == u'\t'))
            ++first;
        const bool blank = first == le;
        if (!blank)
        {
            size_t digitsEnd = first;
            while (digitsEnd < le && in[digitsEnd] >= u'0' && in[digitsEnd] <= u'9')
                ++digitsEnd;
            const size_t digits = digitsEnd - first;
            // Nine digits is the most a list number may have in CommonMark, and it also keeps the
            // value within uint32_t.
            const bool looksLikeMarker =
                digits >= 1 && digits <= 9 && digitsEnd < le &&
                (in[digitsEnd] == u'.' || in[digitsEnd] == u')') &&
                (digitsEnd + 1 == le || in[digitsEnd + 1] == u' ' || in[digitsEnd + 1] == u'\t');
            bool continues = false;
            uint32_t number = 0;
            bool numberRead = false;
            if (looksLikeMarker)
            {
                for (size_t k = first; k < digitsEnd; ++k)
                    number = number * 10 + (in[k] - u'0');
                numberRead = true;
                const bool leadingZero = digits > 1 && in[first] == u'0';
                // A number may act as a live list marker when it opens a list or is exactly one
                // more than the last. After "1." a "2." goes on, but "3." is escaped, as the list
                // would show it as 2. Leading zeros would be lost too, so "01." stays text.
                continues = first == ls && !leadingZero &&
                            (lastDelimiter != in[digitsEnd] || number == lastNumber + 1);
            }
            const char16_t delimiter = continues ? in[digitsEnd] : 0;
            // Adjacent lines would flow into one paragraph, so a blank line is put between them:
            // "a\nb" becomes "a\n\nb". Consecutive items of one list need none.
            if (previousNonBlank && !(continues && lastDelimiter == delimiter))
                out.push_back(u'\n');
            // Indented and blank lines leave the list state alone, so numbering can go on after
            // them.
            if (first == ls)
            {
                lastDelimiter = delimiter;
                lastNumber = numberRead ? number : 0;
            }
            // Four leading spaces would start a code block. Writing the first as an entity
            // prevents that and keeps the width.
            const bool fourSpaces = le - ls >= 4 && in.compare(ls, 4, u"    ") == 0;
            // Note links of the line, written as autolinks when they can be.
            const std::u16string line = in.substr(ls, le - ls);
            std::vector<NoteLinkSpan> links;
            for (size_t from = 0;;)
            {
                const NoteLinkSpan span = FindNoteLink(line, from);
                // An empty span would leave the search position where it is, so it ends the loop
                // as well.
                if (!span.found || span.end <= span.start)
                    break;
                bool wrappable = true;
                // An autolink cannot hold blanks or angle brackets; a link with any of these is
                // escaped as ordinary text below.
                for (size_t k = span.start; k < span.end; ++k)
                    if (line[k] == u' ' || line[k] == u'\t' || line[k] == u'<' || line[k] == u'>')
                        wrappable = false;
                if (wrappable)
                    links.push_back(span);
                from = span.end;
            }
            size_t linkIndex = 0;
            for (size_t i = ls; i < le; ++i)
            {
                if (linkIndex < links.size() && i - ls == links[linkIndex].start)
                {
                    out.push_back(u'<');
                    const size_t linkEnd = ls + links[linkIndex].end;
                    for (; i < linkEnd; ++i)
                    {
                        mark(i);
                        if (in[i] == u'&')
                            out += u"&amp;";
                        else
                            out.push_back(in[i]);
                    }
                    out.push_back(u'>');
                    ++linkIndex;
                    // The inner loop stopped one past the link and the outer loop adds one more,
                    // so this step back keeps the next character from being skipped.
                    --i;
                    continue;
                }
                mark(i);
                const char16_t c = in[i];
                if (i == ls && fourSpaces)
                {
                    out += u"&nbsp;";
                    continue;
                }
                if (c == u'\t')
                {
                    // The tab that separates a live marker from its text must stay a real one.
                    // Others become entities, which are not read as indentation.
                    if (continues && i == digitsEnd + 1)
                        out.push_back(c);
                    else
                        out += u"&#9;";
                    continue;
                }
                if (looksLikeMarker && !continues && i == digitsEnd)
                {
                    out.push_back(u'\\');
                    out.push_back(c);
                    continue;
                }
                // strchr also finds the terminating zero, hence the test for c. The limit of 0x80
                // matters because the cast drops high bits: U+012A would pass for "*". The second
                // set has a meaning only at the start of a line's text.
                const bool escape =
                    (c < 0x80 && std::strchr("\\`*_[]<&", static_cast<char>(c)) && c != 0) ||
                    (i == first && c < 0x80 && c != 0 && std::strchr("#-+~>", static_cast<char>(c)));
                if (escape)
                    out.push_back(u'\\');
                out.push_back(c);
            }
        }
        else
        {
            for (size_t i = ls; i < le; ++i)
            {
                mark(i);
                out.push_back(in[i] == u'\t' ? u'\t' : in[i]);
            }
        }
        // Catches a caret at the end of the line, before its line feed, and for the last line one
        // at the end of the text.
        mark(le);
        previousNonBlank = !blank;
        if (last)
            break;
        out.push_back(u'\n');
        ls = le + 1;
    }
    return FromUtf16(out);
}
} // namespace MarkdownHtml

namespace MarkdownImages
{
bool CollectImageIds(const wxString& markdown, std::set<wxString>& ids)
{
    if (markdown.find('!') == wxString::npos)
        return true;
    return MarkdownHtml::CollectImages(MarkdownUtf8::FromWx(markdown), &ids, nullptr, nullptr);
}

std::set<wxString> GetReferencedImageIds(const wxString& markdown)
{
    std::set<wxString> ids;
    // Ids gathered before a failure are dropped, so the caller does not get a partial set.
    if (!CollectImageIds(markdown, ids))
        ids.clear();
    return ids;
}
} // namespace MarkdownImages

wxString NormalizeLineEndings(const wxString& text)
{
    if (text.find('\r') == wxString::npos)
        return text;
    wxString out;
    out.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
    {
        if (*it == '\r')
        {
            out += '\n';
            wxString::const_iterator next = it;
            ++next;
            // Moving to the line feed lets the loop's own step pass it, so a pair counts once:
            // "a\r\nb\rc" becomes "a\nb\nc".
            if (next != text.end() && *next == '\n')
                it = next;
        }
        else
            out += *it;
    }
    return out;
}
