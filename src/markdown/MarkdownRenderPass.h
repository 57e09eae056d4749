// The renderer's parser flags, the images a text refers to (an md4c pass for
// the source helpers), and the renderer's body HTML under other parser flags.
#pragma once

#include "markdown/MarkdownSource.h"

#include <map>
#include <set>
#include <string>
#include <vector>
#include <wx/string.h>

namespace MarkdownHtml
{
// Tables, no raw HTML, bare http, https and ftp addresses as links.
constexpr unsigned kRenderParserFlags = 0x164;

struct ReferenceEditCollector
{
    size_t rangeBegin = 0;
    size_t rangeEnd = 0;
    std::vector<ImageReferenceEdit> edits;
    const std::map<wxString, wxString>* sourceToId = nullptr;
};

struct PageColours;

// The body HTML that RenderPage writes for UTF-8 text (without highlight,
// context and layout settings) with other md4c parser flags.
bool RenderBodyUtf8(const std::string& utf8, unsigned parserFlags, const PageColours& colours,
                    std::string& html);

// Runs the pass over UTF-8 text with only image spans looked at; false when
// parsing fails.
bool CollectImages(const std::string& utf8, std::set<wxString>* imageIds, std::set<wxString>* externalUrls,
                   ReferenceEditCollector* edits);
} // namespace MarkdownHtml
