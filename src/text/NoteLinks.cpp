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

bool StartsWithNoCase(const std::u16string& text, size_t at, const char16_t* prefix)
{
    for (size_t i = 0; prefix[i]; ++i)
        if (at + i >= text.size() || LowerAscii(text[at + i]) != prefix[i])
            return false;
    return true;
}

const char16_t kLongScheme[] = u"quillmark://";
const char16_t kShortScheme[] = u"qm://";
} // namespace

NoteLinkSpan FindNoteLink(const std::u16string& text, size_t from)
{
    NoteLinkSpan span;
    size_t p = text.find(u"://", from);
    while (p != std::u16string::npos)
    {
        size_t s = p;
        while (s > from && p - s < 9 && !IsDelimiter(text[s - 1]))
            --s;
        const bool glued = s > 0 && !IsDelimiter(text[s - 1]);
        if (!glued)
        {
            const size_t candidateLength = p + 3 - s;
            const bool isLong = candidateLength >= 12 && StartsWithNoCase(text, s, kLongScheme);
            const bool isShort = candidateLength >= 5 && StartsWithNoCase(text, s, kShortScheme);
            if (isLong || isShort)
            {
                const size_t t = p + 3;
                if (s > 0 && text[s - 1] == u'<')
                {
                    const size_t close = text.find_first_of(u">\r\n", t);
                    if (close != std::u16string::npos && text[close] == u'>' && close > t)
                    {
                        span.start = s;
                        span.end = close;
                        span.found = true;
                        return span;
                    }
                }
                size_t end = t;
                while (end < text.size() && !IsDelimiter(text[end]))
                    ++end;
                if (end > t)
                {
                    span.start = s;
                    span.end = end;
                    span.found = true;
                    return span;
                }
            }
        }
        p = text.find(u"://", p + 3);
    }
    return span;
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
        if (!span.found || position < span.start)
            return wxString();
        if (span.end >= position)
            return FromUtf16(u.data() + span.start, span.end - span.start);
        from = span.end;
    }
}

size_t GetNoteLinkPrefixLength(const wxString& text)
{
    const std::u16string u = ToUtf16(text.Left(12));
    if (StartsWithNoCase(u, 0, kLongScheme))
        return 12;
    if (StartsWithNoCase(u, 0, kShortScheme))
        return 5;
    return 0;
}
