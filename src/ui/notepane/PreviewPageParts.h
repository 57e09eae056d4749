// Where the preview's HTML page can be cut so that each piece parses into
// the same cells on its own as within the whole page: before a tag at the
// level of the body's children, at least a given length apart.
#pragma once

#include <cstddef>
#include <vector>
#include <wx/string.h>

struct PreviewPageParts
{
    // The head is [0, cuts[0]), part i is [cuts[i], cuts[i + 1]) and the last
    // part ends at end, where the body closes.
    std::vector<size_t> cuts;
    size_t end = 0;
};

// No cuts when the page is shorter than two parts or has no body.
PreviewPageParts CutPreviewPage(const wxString& html, size_t partLength);
