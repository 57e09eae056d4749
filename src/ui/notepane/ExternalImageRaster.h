// Rasterising checked SVG text of an external image into PNG bytes with the
// toolkit's SVG support. GUI thread only; the note pane hands this to its
// MarkdownImages::ExternalImageDownloads.
#pragma once

#include <string>

namespace MarkdownImages
{
// PNG bytes of svg at GetSvgRasterSize of its own size; empty when the size is
// refused, the picture does not render or the PNG would pass 32 MiB.
std::string RasteriseExternalSvg(const std::string& svg);
} // namespace MarkdownImages
