/*
 * Feeds small SVG texts to the rasteriser and checks the resulting PNG by its size and by the
 * colour of one pixel. Refused input shows as an empty string.
 */
#include "markdown/MarkdownImages.h"
#include "ui/notepane/ExternalImageRaster.h"

#include <gtest/gtest.h>

namespace
{
std::string Svg(const std::string& size)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + size +
           "><rect x=\"0\" y=\"0\" width=\"100%\" height=\"100%\" fill=\"#3366cc\"/></svg>";
}

wxSize PngSize(const std::string& png)
{
    return MarkdownImages::GetPngSize(png.data(), png.size());
}
} // namespace

TEST(ExternalImageRaster, SvgIsRasterisedWithinTheSideLimit)
{
    EXPECT_EQ(wxSize(300, 150),
              PngSize(MarkdownImages::RasteriseExternalSvg(Svg("width=\"300\" height=\"150\""))));
    // The longer side is brought down to 2048 and the ratio kept: 2048 / 8000 = 0.256, and 2000 *
    // 0.256 = 512.
    const std::string wide = MarkdownImages::RasteriseExternalSvg(Svg("viewBox=\"0 0 8000 2000\""));
    ASSERT_EQ(wxSize(2048, 512), PngSize(wide));
    wxMemoryBuffer bytes;
    bytes.AppendData(wide.data(), wide.size());
    const wxImage decoded = MarkdownImages::DecodePng(bytes);
    ASSERT_TRUE(decoded.IsOk());
    EXPECT_EQ(0x33, decoded.GetRed(1024, 256)) << "the picture itself is drawn";
    EXPECT_EQ(0xcc, decoded.GetBlue(1024, 256));

    // A width of 8193 is refused outright, while the 8000 wide picture above was scaled down.
    EXPECT_TRUE(MarkdownImages::RasteriseExternalSvg(Svg("width=\"8193\" height=\"10\"")).empty());
    EXPECT_TRUE(MarkdownImages::RasteriseExternalSvg(Svg("")).empty()) << "no size";
    EXPECT_TRUE(MarkdownImages::RasteriseExternalSvg("<svg width=\"4\" height=\"4\"").empty()) << "broken";
}
