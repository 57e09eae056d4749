/*
 * Finds links by searching for "://" and walking back from there to the scheme, then forward to
 * the end of the target. One template serves UTF-16 and UTF-8, since schemes and delimiters are
 * ASCII; the positions count units of whichever text was given. GetNoteLinkAt repeats the search
 * from the end of each link until it reaches the position asked for.
 */
#include "text/NoteLinks.h"

#include "common/Utf16.h"

namespace
{
bool IsDelimiter(char16_t c)
{
    switch (c)
    {
    case u' ':
    case u'\t':
    case u'\r':
    case u'\n':
    case u'<':
    case u'>':
    case u'[':
    case u']':
    case u'(':
    case u')':
    case u'"':
    case u'\'':
    case u'`':
        return true;
    default:
        return false;
    }
}

char16_t LowerAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

// Only the text is lower-cased, so prefix must be given in lower case. Text that ends before the
// prefix does is no match.
template <typename Char>
bool StartsWithNoCase(std::basic_string_view<Char> text, size_t at, const char* prefix)
{
    for (size_t i = 0; prefix[i]; ++i)
        if (at + i >= text.size() || LowerAscii(text[at + i]) != static_cast<char16_t>(prefix[i]))
            return false;
    return true;
}

const char kLongScheme[] = "quillmark://";
const char kShortScheme[] = "qm://";

// Over UTF-16 units, or over bytes: the rules look at ASCII only.
template <typename Char> NoteLinkSpan FindNoteLinkIn(std::basic_string_view<Char> text, size_t from)
{
    static constexpr Char kSeparator[] = {':', '/', '/'};
    static constexpr Char kClose[] = {'>', '\r', '\n'};
    const std::basic_string_view<Char> separator(kSeparator, 3), close(kClose, 3);
    NoteLinkSpan span;
    size_t p = text.find(separator, from);
    while (p != text.npos)
    {
        size_t s = p;
        // Nine is the length of "quillmark", the longer scheme, so going further back could not
        // help.
        while (s > from && p - s < 9 && !IsDelimiter(text[s - 1]))
            --s;
        // A word that continues before s is no scheme. This also looks before from, so a search
        // started inside a word does not accept its tail.
        const bool glued = s > 0 && !IsDelimiter(text[s - 1]);
        if (!glued)
        {
            const size_t candidateLength = p + 3 - s;
            const bool isLong = candidateLength >= 12 && StartsWithNoCase(text, s, kLongScheme);
            const bool isShort = candidateLength >= 5 && StartsWithNoCase(text, s, kShortScheme);
            if (isLong || isShort)
            {
                const size_t t = p + 3;
                if (s > 0 && text[s - 1] == '<')
                {
                    const size_t closing = text.find_first_of(close, t);
                    if (closing != text.npos && text[closing] == '>' && closing > t)
                    {
                        span.start = s;
                        span.end = closing;
                        span.found = true;
                        return span;
                    }
                }
                size_t end = t;
                while (end < text.size() && !IsDelimiter(text[end]))
                    ++end;
                // A scheme with no target is not a link; the search goes on.
                if (end > t)
                {
                    span.start = s;
                    span.end = end;
                    span.found = true;
                    return span;
                }
            }
        }
        p = text.find(separator, p + 3);
    }
    return span;
}
} // namespace

NoteLinkSpan FindNoteLink(const std::u16string& text, size_t from)
{
    return FindNoteLinkIn(std::u16string_view(text), from);
}

NoteLinkSpan FindNoteLinkUtf8(std::string_view text, size_t from)
{
    return FindNoteLinkIn(text, from);
}

NoteLinkSpan FindNoteLink(const wxString& text, size_t from)
{
    return FindNoteLink(ToUtf16(text), from);
}

wxString GetNoteLinkAt(const wxString& text, size_t position)
{
    const std::u16string u = ToUtf16(text);
    size_t from = 0;
    for (;;)
    {
        const NoteLinkSpan span = FindNoteLink(u, from);
        // Links are found from left to right, so once one starts after the position, no later one
        // can hold it.
        if (!span.found || position < span.start)
            return wxString();
        // The end is included: a caret directly behind the last character still counts as on the
        // link.
        if (span.end >= position)
            return FromUtf16(u.data() + span.start, span.end - span.start);
        // The end lies beyond the scheme, so each round moves forward and the loop ends.
        from = span.end;
    }
}

size_t GetNoteLinkPrefixLength(const wxString& text)
{
    // 12 is the length of the longer prefix; no more of the text needs converting.
    const std::u16string u = ToUtf16(text.Left(12));
    if (StartsWithNoCase(std::u16string_view(u), 0, kLongScheme))
        return 12;
    if (StartsWithNoCase(std::u16string_view(u), 0, kShortScheme))
        return 5;
    return 0;
}
