/*
 * Converts images to raw ARGB bytes or to PNG data, both returned as values the caller owns.
 */
#include "appearance/StatusIconPixmap.h"

#include <wx/image.h>
#include <wx/mstream.h>

namespace StatusIconPixmap
{
std::vector<uint8_t> ToArgb32(const wxImage& source)
{
    if (!source.IsOk())
        return {};
    // The copy shares its pixels until InitAlpha separates them, so the caller's image keeps its
    // mask. The pixel pointers are taken only after that, because they must refer to the final
    // data.
    wxImage image = source;
    if (image.HasMask() && !image.HasAlpha())
        image.InitAlpha();
    const int width = image.GetWidth(), height = image.GetHeight();
    const unsigned char* rgb = image.GetData();
    const unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i)
    {
        out.push_back(alpha ? alpha[i] : 255);
        out.push_back(rgb[i * 3]);
        out.push_back(rgb[i * 3 + 1]);
        out.push_back(rgb[i * 3 + 2]);
    }
    return out;
}

std::string ToPng(const wxImage& image)
{
    if (!image.IsOk())
        return {};
    // Saving needs a registered PNG handler. wxImage takes ownership of the new one, so it is not
    // deleted here.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxMemoryOutputStream stream;
    if (!image.SaveFile(stream, wxBITMAP_TYPE_PNG))
        return {};
    std::string bytes(stream.GetLength(), '\0');
    stream.CopyTo(bytes.data(), bytes.size());
    return bytes;
}
} // namespace StatusIconPixmap
