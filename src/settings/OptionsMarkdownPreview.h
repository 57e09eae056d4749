// The Markdown preview page's settings: the preview layout and whether
// images are loaded from the internet.
#pragma once

#include "markdown/MarkdownHtml.h"

#include <wx/arrstr.h>

class wxConfigBase;

namespace Options
{
struct MarkdownPreviewSettings
{
    MarkdownHtml::RenderOptions layout;
    long externalImages = 1; // 0 never, 1 load, 2 load and save in the database
};

MarkdownPreviewSettings LoadMarkdownPreviewSettings(const wxConfigBase& config);
// Error texts for values outside the page's lists; empty when valid.
wxArrayString ValidateMarkdownPreviewSettings(const MarkdownPreviewSettings& settings);
// Writes the valid values that differ from the configuration.
void SaveMarkdownPreviewSettings(const MarkdownPreviewSettings& settings, wxConfigBase& config);
} // namespace Options
