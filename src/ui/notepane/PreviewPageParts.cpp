#include "ui/notepane/PreviewPageParts.h"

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

// A tag's name: where it starts in the page and how long it is.
struct Name
{
    const wxChar* text;
    size_t length;
};

Name TagName(const wxChar* p, size_t i, size_t length)
{
    const size_t from = i;
    while (i < length && IsNameChar(p[i]))
        ++i;
    return {p + from, i - from};
}

bool SameName(const Name& a, const Name& b)
{
    if (a.length != b.length)
        return false;
    for (size_t i = 0; i < a.length; ++i)
        if (Lower(a.text[i]) != Lower(b.text[i]))
            return false;
    return true;
}

bool NameIs(const Name& name, const char* text)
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
bool IsVoid(const Name& name)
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

PreviewPageParts CutPreviewPage(const wxString& html, size_t partLength)
{
    PreviewPageParts parts;
    const size_t length = html.length();
    if (partLength == 0 || length < 2 * partLength)
        return parts;
    const wxChar* p = html.wc_str();
    const wxString bodyTag("<body");
    const size_t body = html.find(bodyTag);
    if (body == wxString::npos)
        return parts;
    size_t i = TagEnd(p, body, length);
    std::vector<Name> open;
    std::vector<size_t> cuts;
    size_t last = 0;
    for (;;)
    {
        while (i < length && p[i] != '<')
            ++i;
        if (i >= length)
            return parts;
        if (i + 1 < length && p[i + 1] == '/')
        {
            // As the framework pairs tags: a closing tag closes the latest
            // open one of its name, and those opened after that one have no
            // end; a closing tag without an open one is ignored.
            const Name name = TagName(p, i + 2, length);
            if (NameIs(name, "body"))
                break;
            auto match = std::find_if(open.rbegin(), open.rend(),
                                      [&name](const Name& o) { return SameName(o, name); });
            if (match != open.rend())
                open.erase(std::prev(match.base()), open.end());
            i = TagEnd(p, i, length);
            continue;
        }
        const Name name = TagName(p, i + 1, length);
        if (name.length == 0)
            return parts; // a comment, a declaration or a stray '<'
        if (open.empty() && i - last >= partLength)
        {
            cuts.push_back(i);
            last = i;
        }
        const size_t end = TagEnd(p, i, length);
        if (end >= length)
            return parts;
        if (!IsVoid(name) && p[end - 2] != '/')
            open.push_back(name);
        i = end;
    }
    if (cuts.empty() || i - cuts.back() < 1)
        return parts;
    parts.cuts = std::move(cuts);
    parts.end = i;
    return parts;
}
