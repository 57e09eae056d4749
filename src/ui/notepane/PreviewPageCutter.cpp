#include "ui/notepane/PreviewPageCutter.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
bool IsNameChar(wxChar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

wxChar Lower(wxChar c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<wxChar>(c - 'A' + 'a') : c;
}

PreviewPageCutter::Name TagName(const wxChar* p, size_t i, size_t length)
{
    const size_t from = i;
    while (i < length && IsNameChar(p[i]))
        ++i;
    return {p + from, i - from};
}

bool SameName(const PreviewPageCutter::Name& a, const PreviewPageCutter::Name& b)
{
    if (a.length != b.length)
        return false;
    for (size_t i = 0; i < a.length; ++i)
        if (Lower(a.text[i]) != Lower(b.text[i]))
            return false;
    return true;
}

bool NameIs(const PreviewPageCutter::Name& name, const char* text)
{
    const size_t length = std::strlen(text);
    if (name.length != length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (Lower(name.text[i]) != static_cast<wxChar>(text[i]))
            return false;
    return true;
}

// Elements that never have a closing tag.
bool IsVoid(const PreviewPageCutter::Name& name)
{
    static const char* const names[] = {"br",   "hr",  "img",  "meta", "input",
                                        "link", "col", "area", "base", "param"};
    return std::any_of(std::begin(names), std::end(names),
                       [&name](const char* n) { return NameIs(name, n); });
}

// The position after the '>' that ends the tag beginning at i, passing over
// quoted attribute values; length when it does not end.
size_t TagEnd(const wxChar* p, size_t i, size_t length)
{
    wxChar quote = 0;
    for (; i < length; ++i)
    {
        const wxChar c = p[i];
        if (quote)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '>')
            return i + 1;
    }
    return length;
}
} // namespace

PreviewPageCutter::PreviewPageCutter(const wxString& html)
    : m_page(html.wc_str()), m_length(html.length()), m_fallbackEnd(html.rfind("</body>"))
{
    if (m_fallbackEnd == wxString::npos)
        m_fallbackEnd = m_length;
    const size_t body = html.find("<body");
    if (body == wxString::npos)
        m_atEnd = true;
    else
        m_at = TagEnd(m_page, body, m_length);
}

size_t PreviewPageCutter::Next(size_t partLength)
{
    const wxChar* p = m_page;
    const size_t length = m_length;
    size_t i = m_at;
    while (!m_atEnd)
    {
        while (i < length && p[i] != '<')
            ++i;
        if (i >= length)
            break;
        if (i + 1 < length && p[i + 1] == '/')
        {
            // As the framework pairs tags: a closing tag closes the latest
            // open one of its name, and those opened after that one have no
            // end; a closing tag without an open one is ignored.
            const Name name = TagName(p, i + 2, length);
            if (NameIs(name, "body"))
            {
                m_atEnd = true;
                m_at = i;
                return i;
            }
            auto match =
                std::find_if(m_open.rbegin(), m_open.rend(),
                             [&name](const PreviewPageCutter::Name& o) { return SameName(o, name); });
            if (match != m_open.rend())
                m_open.erase(std::prev(match.base()), m_open.end());
            i = TagEnd(p, i, length);
            continue;
        }
        const Name name = TagName(p, i + 1, length);
        if (name.length == 0)
            break; // a comment, a declaration or a stray '<'
        if (m_open.empty() && i - m_last >= partLength)
        {
            m_last = m_at = i;
            return i;
        }
        const size_t end = TagEnd(p, i, length);
        if (end >= length)
            break;
        if (!IsVoid(name) && p[end - 2] != '/')
            m_open.push_back(name);
        i = end;
    }
    // What the scan cannot follow goes with the rest, up to the body's end.
    m_atEnd = true;
    m_at = std::max(m_last, m_fallbackEnd);
    return m_at;
}
