// Where the preview's HTML page can be cut so that each piece parses into
// the same cells on its own as within the whole page: before a tag at the
// level of the body's children. The page is read as far as the next cut.
#pragma once

#include <cstddef>
#include <vector>
#include <wx/string.h>

class PreviewPageCutter
{
public:
    // The page must outlive the cutter, unchanged.
    explicit PreviewPageCutter(const wxString& html);

    // The end of the next piece: the first cut at least partLength after the
    // last one (the page's start at first), or where the body closes, which
    // ends the page.
    size_t Next(size_t partLength);
    bool AtEnd() const { return m_atEnd; }

    // A tag's name: where it starts in the page and how long it is.
    struct Name
    {
        const wxChar* text;
        size_t length;
    };

private:
    const wxChar* m_page;
    size_t m_length;
    size_t m_fallbackEnd;
    size_t m_at = 0;
    size_t m_last = 0;
    bool m_atEnd = false;
    std::vector<Name> m_open;
};
