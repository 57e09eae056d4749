/*
 * Turns the text of one SVG image into PNG bytes, where an empty string is the sign of failure at
 * each step.
 */
#include "ui/notepane/ExternalImageRaster.h"

#include "markdown/ExternalImages.h"
#include "markdown/MarkdownImages.h"

#include <wx/bmpbndl.h>
#include <wx/log.h>

namespace MarkdownImages
{
std::string RasteriseExternalSvg(const std::string& svg)
{
    const wxSize own = GetSvgOwnSize(svg);
    const wxSize size = GetSvgRasterSize(own);
    // The text goes on as a C string, which would end at the first zero byte, so text containing
    // one is refused.
    if (size.GetWidth() < 1 || svg.find('\0') != std::string::npos)
        return std::string();
    wxLogNull quiet;
    const wxBitmapBundle bundle = wxBitmapBundle::FromSVG(svg.c_str(), own);
    if (!bundle.IsOk())
        return std::string();
    const wxBitmap bitmap = bundle.GetBitmap(size);
    if (!bitmap.IsOk())
        return std::string();
    const wxMemoryBuffer png = EncodePng(bitmap.ConvertToImage());
    if (png.GetDataLen() == 0 || png.GetDataLen() > kMaxPngBytes)
        return std::string();
    return std::string(static_cast<const char*>(png.GetData()), png.GetDataLen());
}
} // namespace MarkdownImages
