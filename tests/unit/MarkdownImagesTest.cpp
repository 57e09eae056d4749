/*
 * Exercises the image side of Markdown: ids and paths, size limits, the clipboard format, decoding
 * to PNG and the images registered for a page. Most inputs are built in memory by helpers, from
 * bare PNG headers to JPEG data with an orientation. For the orientation tests, BlockImage
 * supplies a picture of coloured blocks, Displayed says where a stored pixel should appear, and
 * ExpectOriented compares the decoded result with it. A failure shows as an empty buffer, an image
 * that is not OK, a zero size or an empty address, so the tests look for those and not for
 * exceptions.
 */
#include "MarkdownTestPrint.h"
#include "markdown/MarkdownImageDecoding.h"
#include "markdown/MarkdownImages.h"
#include "markdown/MarkdownRenderResources.h"
#include "support/TestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/filesys.h>
#include <wx/mstream.h>

using namespace MarkdownImages;

namespace
{
// kId sorts before kId2, which the clipboard tests rely on when they read ids by position.
const wxString kId = "0123456789abcdef0123456789abcdef";
const wxString kId2 = "fedcba9876543210fedcba9876543210";

// Builds a header of 33 bytes, 16 + 8 + 9, with no pixel data behind it. That is enough for
// GetPngSize and too little for DecodePng, so the two can be tested apart.
std::string PngHeader(uint32_t w, uint32_t h)
{
    // The length is passed because the literal contains zero bytes; without it the string would
    // end at the first one.
    std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // PNG stores numbers with the highest byte first, so the shift runs from 24 down to 0.
    for (uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(static_cast<char>((v >> s) & 0xFF));
    b += std::string("\x08\x02\0\0\0\0\0\0\0", 9); // depth, colour type, ..., CRC
    return b;
}

wxMemoryBuffer Buffer(const std::string& bytes)
{
    wxMemoryBuffer b;
    b.AppendData(bytes.data(), bytes.size());
    return b;
}

wxMemoryBuffer Filled(size_t size, char value)
{
    // GetWriteBuf gives access to the memory without changing the data length. UngetWriteBuf sets
    // that length; without it the buffer would still count as empty.
    wxMemoryBuffer b(size);
    memset(b.GetWriteBuf(size), value, size);
    b.UngetWriteBuf(size);
    return b;
}

// A 24 x 16 picture of six 8 x 8 blocks, each its own colour.
const unsigned char kBlockColours[6][3] = {{255, 0, 0},   {0, 0, 255},   {0, 255, 0},
                                           {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};

wxImage BlockImage()
{
    wxImage image(24, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
        {
            // Whole-number division picks the block: the pixel at x 20, y 10 lies in row 1 and
            // column 2, which is entry 5.
            const unsigned char* c = kBlockColours[(y / 8) * 3 + x / 8];
            image.SetRGB(x, y, c[0], c[1], c[2]);
        }
    return image;
}

// Where a stored pixel appears on screen for each EXIF orientation.
wxPoint Displayed(int o, int x, int y, int w, int h)
{
    // w and h are the stored size. From 5 on the axes swap, so results fit a picture h wide and w
    // high. With orientation 6, the stored pixel (4, 4) of a 24 x 16 picture appears at (16 - 1 -
    // 4, 4), which is (11, 4).
    switch (o)
    {
    case 2:
        return {w - 1 - x, y};
    case 3:
        return {w - 1 - x, h - 1 - y};
    case 4:
        return {x, h - 1 - y};
    case 5:
        return {y, x};
    case 6:
        return {h - 1 - y, x};
    case 7:
        return {h - 1 - y, w - 1 - x};
    case 8:
        return {y, w - 1 - x};
    default:
        return {x, y};
    }
}

// Checks the size and then one pixel from each block. A failed ASSERT leaves this helper but not
// the calling test, so a loop goes on with its next case; the text in what tells the cases apart.
void ExpectOriented(const wxMemoryBuffer& png, int orientation, const std::string& what)
{
    const wxImage out = DecodePng(png);
    ASSERT_TRUE(out.IsOk()) << what;
    const bool swapped = orientation >= 5;
    ASSERT_EQ(out.GetWidth(), swapped ? 16 : 24) << what;
    ASSERT_EQ(out.GetHeight(), swapped ? 24 : 16) << what;
    for (int block = 0; block < 6; ++block)
    {
        // Samples the middle of the block, away from the edges where JPEG compression blends
        // neighbouring colours.
        const int x = (block % 3) * 8 + 4, y = (block / 3) * 8 + 4;
        const wxPoint p = Displayed(orientation, x, y, 24, 16);
        for (int k = 0; k < 3; ++k)
        {
            const int got = k == 0   ? out.GetRed(p.x, p.y)
                            : k == 1 ? out.GetGreen(p.x, p.y)
                                     : out.GetBlue(p.x, p.y);
            // JPEG does not keep exact values, hence the tolerance of 60. Different blocks differ
            // by 255 in at least one channel, so a block in the wrong place still fails.
            EXPECT_NEAR(got, kBlockColours[block][k], 60) << what << " block " << block;
        }
    }
}

// JPEG bytes of the picture with an EXIF block carrying the orientation
// (none when 0), big- or little-endian.
std::string JpegWithOrientation(const wxImage& image, int orientation, bool littleEndian)
{
    // Registered once for the whole process, since wxImage takes ownership of the handler and
    // keeps it in a global list.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);
    // The parameter is const, so the quality option is set on a copy.
    wxImage copy = image;
    copy.SetOption(wxIMAGE_OPTION_QUALITY, 100);
    wxMemoryOutputStream out;
    EXPECT_TRUE(copy.SaveFile(out, wxBITMAP_TYPE_JPEG));
    std::string jpeg(out.GetLength(), '\0');
    out.CopyTo(jpeg.data(), jpeg.size());
    if (orientation == 0)
        return jpeg;
    // Writes a number in the chosen byte order. u32 builds on it and also swaps the two halves, so
    // 8 becomes 08 00 00 00 or 00 00 00 08.
    auto u16 = [&](unsigned v)
    {
        return littleEndian ? std::string{char(v & 255), char(v >> 8)}
                            : std::string{char(v >> 8), char(v & 255)};
    };
    auto u32 = [&](uint32_t v)
    { return littleEndian ? u16(v & 0xFFFF) + u16(v >> 16) : u16(v >> 16) + u16(v & 0xFFFF); };
    std::string tiff = littleEndian ? std::string("II*\0", 4) : std::string("MM\0*", 4);
    // The directory starts at offset 8, directly after the header, and holds two entries.
    tiff += u32(8) + u16(2);
    tiff += u16(0x010F) + u16(2) + u32(4) + u32(0); // another tag first
    // A short value fills the first two bytes of the four-byte value field in either byte order,
    // so the padding comes after it.
    tiff += u16(274) + u16(3) + u32(1) + u16(unsigned(orientation)) + u16(0);
    tiff += u32(0);
    std::string app1 = "\xFF\xE1";
    // The length counts its own two bytes, the six of the Exif mark and the TIFF part, 2 + 6 + 38
    // = 46, but not the marker before it. JPEG stores it with the high byte first, whatever order
    // the TIFF part uses.
    const unsigned length = static_cast<unsigned>(2 + 6 + tiff.size());
    app1 += std::string{char(length >> 8), char(length & 255)};
    app1 += std::string("Exif\0\0", 6) + tiff;
    // The new segment goes directly after the two bytes that start a JPEG file.
    return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}
} // namespace

TEST(MarkdownImagesTest, ImageIdsAndPaths)
{
    const wxString id = NewImageId();
    EXPECT_TRUE(IsValidImageId(id)) << id;
    EXPECT_NE(id, NewImageId());
    // The entry with a hyphen and the one with braces are 32 characters long, so the length alone
    // does not make an id valid. One entry is a digit short and another has upper-case letters.
    for (const char* bad : {"0123456789ABCDEF0123456789abcdef", "0123456789abcdef0123456789abcde",
                            "0123456789abcdef-0123456789abcde", "{123456789abcdef0123456789abcde}", ""})
        EXPECT_FALSE(IsValidImageId(bad)) << bad;
    EXPECT_EQ(MakeImagePath(kId), "quillmark-images/" + kId + ".png");
    struct Case
    {
        wxString path;
        wxString id;
    };
    // Leading "./" parts are skipped, even when repeated. The rest must match exactly, including
    // case, slash direction and the end of the path. An empty id means the path is not one of
    // these images.
    const Case cases[] = {
        {"quillmark-images/" + kId + ".png", kId},
        {"./quillmark-images/" + kId + ".png", kId},
        {"././quillmark-images/" + kId + ".png", kId},
        {"Quillmark-images/" + kId + ".png", ""},
        {"quillmark-images/" + kId + ".PNG", ""},
        {"quillmark-images/" + kId.Left(31) + ".png", ""},
        {"quillmark-images/" + kId.Upper() + ".png", ""},
        {"/quillmark-images/" + kId + ".png", ""},
        {"quillmark-images\\" + kId + ".png", ""},
        {"quillmark-images/" + kId + ".png?x", ""},
        {"https://x.org/quillmark-images/" + kId + ".png", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetImageIdFromPath(c.path), c.id) << c.path;
    EXPECT_EQ(MakeImageMarkdown(kId, ""), "![Image](quillmark-images/" + kId + ".png)");
    // Characters that Markdown would read as markup get a backslash, and the bar becomes an
    // entity. An empty label is replaced by "Image".
    EXPECT_EQ(MakeImageMarkdown(kId, "a_b*c\\d|e[f]"),
              "![a\\_b\\*c\\\\d&#124;e\\[f\\]](quillmark-images/" + kId + ".png)");
    EXPECT_EQ(GetImageFolder("/home/me/notes/x.md"), "/home/me/notes/quillmark-images");
}

TEST(MarkdownImagesTest, PngLimits)
{
    struct Case
    {
        std::string bytes;
        int width;
    };
    std::string header = PngHeader(10, 20);
    // 8192 x 3072 is 25165824 pixels and still accepted; one more row is refused. The second case
    // is one byte short of a full header, and the last has the wrong signature. The checksum in
    // these headers is zero, so reading the size does not depend on it.
    const Case cases[] = {
        {header, 10},
        {header.substr(0, 32), 0},
        {PngHeader(8192, 3072), 8192},
        {PngHeader(8192, 3073), 0},
        {PngHeader(0, 10), 0},
        {PngHeader(100000, 100000), 0},
        {"GIF89a" + header.substr(6), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetPngSize(Buffer(c.bytes)).GetWidth(), c.width);
    EXPECT_EQ(GetPngSize(Buffer(header)).GetHeight(), 20);
    // 33 bytes to 32 MiB.
    for (const auto& [size, width] : std::vector<std::pair<size_t, int>>{{33554432, 10}, {33554433, 0}})
    {
        // The padding behind the header is meaningless data: the total length is what decides
        // here.
        wxMemoryBuffer padded = Buffer(header);
        padded.AppendData(std::string(size - header.size(), '\0').data(), size - header.size());
        EXPECT_EQ(GetPngSize(padded).GetWidth(), width) << size;
    }

    // A hostile header is refused before anything is decoded.
    EXPECT_FALSE(DecodePng(Buffer(PngHeader(100000, 100000))).IsOk());
    EXPECT_EQ(ConvertImageDataToPng(Buffer(PngHeader(100000, 100000))).GetDataLen(), 0u);
    EXPECT_FALSE(DecodePng(Buffer(header)).IsOk()); // header only, no pixels

    const wxMemoryBuffer png = EncodePng(wxImage(30, 40));
    EXPECT_EQ(GetPngSize(png), wxSize(30, 40));
    EXPECT_TRUE(DecodePng(png).IsOk());
    EXPECT_EQ(EncodePng(wxImage()).GetDataLen(), 0u);
}

TEST(MarkdownImagesTest, ClipboardPayloadRoundTrip)
{
    const wxMemoryBuffer a = EncodePng(wxImage(2, 2));
    const wxMemoryBuffer b = EncodePng(wxImage(3, 1));
    // The map is filled with the higher id first, so finding kId at the front of the payload shows
    // that the order comes from sorting.
    const MarkdownImageMap images{{kId2, b}, {kId, a}};
    const auto payload = BuildClipboardPayload(images);
    ASSERT_TRUE(payload);
    // A payload is a four-byte count, followed for each image by 32 id characters, a four-byte
    // length and the bytes. Two images thus add 2 x 36 = 72 bytes to their data.
    EXPECT_EQ(payload->size(), 4 + 72 + a.GetDataLen() + b.GetDataLen());
    EXPECT_EQ(payload->substr(4, 32), std::string(kId.utf8_str())); // ascending ids
    MarkdownImageMap parsed;
    ASSERT_TRUE(ParseClipboardImages(payload->data(), payload->size(), {kId, kId2}, parsed));
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(memcmp(parsed[kId].GetData(), a.GetData(), a.GetDataLen()), 0);
    // Only the wanted ids are copied; trailing bytes are ignored.
    MarkdownImageMap only;
    const std::string trailing = *payload + "junk";
    ASSERT_TRUE(ParseClipboardImages(trailing.data(), trailing.size(), {kId2}, only));
    EXPECT_EQ(only.size(), 1u);
    EXPECT_EQ(only.count(kId2), 1u);

    const auto empty = BuildClipboardPayload({});
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, std::string(4, '\0'));
    // One image without data or with an invalid id makes the whole build fail; it is not skipped.
    EXPECT_FALSE(BuildClipboardPayload({{kId, wxMemoryBuffer()}}));
    EXPECT_FALSE(BuildClipboardPayload({{kId.Upper(), a}}));
}

TEST(MarkdownImagesTest, ClipboardPayloadSizeLimits)
{
    // Each image 1 byte to 32 MiB, the whole payload at most 64 MiB.
    EXPECT_TRUE(BuildClipboardPayload({{kId, Filled(33554432, 1)}}));
    EXPECT_FALSE(BuildClipboardPayload({{kId, Filled(33554433, 1)}}));
    // Each image is below its own limit, but 2 x 33554428 + 76 is 67108932, which is 68 bytes over
    // the total.
    EXPECT_FALSE(BuildClipboardPayload({{kId, Filled(33554428, 1)}, {kId2, Filled(33554428, 1)}}));
    // The second size is chosen to hit the limit exactly: 33554432 + 33554356 + 76 = 67108864.
    const auto full = BuildClipboardPayload({{kId, Filled(33554432, 1)}, {kId2, Filled(33554356, 1)}});
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), 67108864u);
}

TEST(MarkdownImagesTest, RefusesHostilePayloads)
{
    const wxMemoryBuffer a = EncodePng(wxImage(2, 2));
    const std::string good = *BuildClipboardPayload({{kId, a}, {kId2, a}});
    // These helpers damage one field of a valid payload and leave the rest intact, so a refusal
    // can be put down to that field.
    auto withCount = [&](uint32_t count)
    {
        std::string p = good;
        memcpy(p.data(), &count, 4); // little-endian host
        return p;
    };
    auto withLength = [&](uint32_t length)
    {
        std::string p = good;
        // The first image's length stands after the count and the id, 4 + 32 = 36.
        memcpy(p.data() + 36, &length, 4);
        return p;
    };
    std::string duplicate = good;
    // The first image's data starts at 40, so the second id begins right after it. Overwriting it
    // with kId makes both ids equal.
    memcpy(duplicate.data() + 40 + a.GetDataLen(), std::string(kId.utf8_str()).data(), 32);
    std::string badId = good;
    badId[4] = 'G';
    // The lengths cover zero, a value that would wrap around in 32-bit sums, and one larger than
    // the bytes that remain. The count of 3 promises an image that is not there, and the last case
    // lacks the final byte.
    const std::string hostile[] = {
        good.substr(0, 3),
        withCount(3),
        withCount(0xFFFFFFFF),
        withLength(0),
        withLength(0xFFFFFFF0),
        withLength(static_cast<uint32_t>(good.size())),
        duplicate,
        badId,
        good.substr(0, good.size() - 1),
    };
    for (const auto& p : hostile)
    {
        // The entry is there before the call, so a parser that cleared or filled the map before
        // failing would be noticed.
        MarkdownImageMap parsed{{"kept", wxMemoryBuffer()}};
        EXPECT_FALSE(ParseClipboardImages(p.data(), p.size(), {kId, kId2}, parsed));
        EXPECT_EQ(parsed.size(), 1u); // untouched
    }
    MarkdownImageMap none;
    // The temporary string lives until the end of this full expression, so its data stays valid
    // during the call. A count of zero is a valid payload with nothing in it.
    EXPECT_TRUE(ParseClipboardImages(withCount(0).data(), 4, {kId}, none));
    EXPECT_TRUE(none.empty());
}

TEST(MarkdownImagesTest, DecodesJpegWithEveryOrientation)
{
    const wxImage image = BlockImage();
    // 0 stands for a JPEG without an EXIF block, which must be treated like orientation 1, the
    // unturned picture.
    for (int o = 0; o <= 8; ++o)
        for (bool little : {false, true})
        {
            const std::string jpeg = JpegWithOrientation(image, o, little);
            EXPECT_EQ(ReadExifOrientation(jpeg.data(), jpeg.size()), o == 0 ? 1 : o);
            ExpectOriented(ConvertImageDataToPng(Buffer(jpeg)), o == 0 ? 1 : o,
                           "jpeg " + std::to_string(o) + (little ? " II" : " MM"));
        }
}

TEST(MarkdownImagesTest, DecodesTiffWithEveryOrientation)
{
    for (int o = 1; o <= 8; ++o)
    {
        const wxString path = TestSupport::FixturePath(wxString::Format("orientation/orientation-%d.tif", o));
        // The fixtures must contain the same 24 x 16 block picture, because ExpectOriented
        // compares them with BlockImage's colours.
        ExpectOriented(ConvertImageFileToPng(path), o, "tiff " + std::to_string(o));
    }
}

TEST(MarkdownImagesTest, DecodingKeepsAlphaOnlyWhenNeeded)
{
    wxImage opaque(4, 4);
    opaque.InitAlpha();
    // Alpha takes one byte for each pixel, so the 4 x 4 image has 16.
    memset(opaque.GetAlpha(), 255, 16);
    EXPECT_FALSE(DecodePng(ConvertImageDataToPng(EncodePng(opaque))).HasAlpha());
    wxImage translucent = opaque.Copy();
    // One pixel a single step below opaque is enough to keep the alpha channel, and its value must
    // survive the round trip exactly.
    translucent.SetAlpha(1, 1, 254);
    const wxImage kept = DecodePng(ConvertImageDataToPng(EncodePng(translucent)));
    ASSERT_TRUE(kept.HasAlpha());
    EXPECT_EQ(kept.GetAlpha(1, 1), 254);
}

TEST(MarkdownImagesTest, RefusesOversizedOrForeignData)
{
    // A JPEG whose frame header claims 60000 x 60000 pixels.
    std::string jpeg = JpegWithOrientation(BlockImage(), 0, false);
    // The frame header starts with this marker. After its two bytes come a two-byte length and one
    // byte of precision, so the height is at 5 and the width at 7. 0xEA60 is 60000.
    const size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    jpeg[sof + 5] = char(0xEA);
    jpeg[sof + 6] = char(0x60);
    jpeg[sof + 7] = char(0xEA);
    jpeg[sof + 8] = char(0x60);
    EXPECT_EQ(PeekImageSize(jpeg.data(), jpeg.size()), wxSize(60000, 60000));
    EXPECT_EQ(ConvertImageDataToPng(Buffer(jpeg)).GetDataLen(), 0u);
    // A GIF whose screen is small and whose frame is not.
    static const char gifBytes[] =
        "GIF89a\x0a\x00\x0a\x00\x00\x00\x00,\x00\x00\x00\x00\xff\xff\xff\xff\x00\x02\x02\x44\x01\x00;";
    // The size is given because the data contains zero bytes; the subtraction drops the literal's
    // own terminator.
    const std::string gif(gifBytes, sizeof gifBytes - 1);
    EXPECT_EQ(ConvertImageDataToPng(Buffer(gif)).GetDataLen(), 0u);
    std::string bmp("BM\0\0\0\0\0\0\0\0\0\0\0\0\x28\0\0\0\xff\xff\x00\x00\xff\xff\x00\x00", 26);
    EXPECT_EQ(ConvertImageDataToPng(Buffer(bmp)).GetDataLen(), 0u);
    EXPECT_EQ(ConvertImageDataToPng(Buffer("not an image at all")).GetDataLen(), 0u);
    EXPECT_EQ(ConvertImageDataToPng(wxMemoryBuffer()).GetDataLen(), 0u);
    EXPECT_EQ(ConvertImageFileToPng("/nonexistent/file.png").GetDataLen(), 0u);
}

TEST(MarkdownImagesTest, LoadsOnlyPngFiles)
{
    TestSupport::TempDir dir(true);
    const wxMemoryBuffer png = EncodePng(wxImage(5, 5));
    ASSERT_TRUE(TestSupport::WriteBinary(
        dir.File("a.png"), std::string(static_cast<const char*>(png.GetData()), png.GetDataLen())));
    // The same JPEG is refused by LoadImageFile and accepted by ConvertImageFileToPng below:
    // loading takes PNG files as they are, converting decodes other formats.
    ASSERT_TRUE(TestSupport::WriteBinary(dir.File("b.jpg"), JpegWithOrientation(BlockImage(), 0, false)));
    ASSERT_TRUE(TestSupport::WriteBinary(dir.File("empty.png"), ""));
    EXPECT_EQ(LoadImageFile(dir.File("a.png")).GetDataLen(), png.GetDataLen());
    EXPECT_EQ(LoadImageFile(dir.File("b.jpg")).GetDataLen(), 0u);
    EXPECT_EQ(LoadImageFile(dir.File("empty.png")).GetDataLen(), 0u);
    EXPECT_EQ(GetPngSize(ConvertImageFileToPng(dir.File("b.jpg"))), wxSize(24, 16));
}

TEST(MarkdownImagesTest, FitsSizes)
{
    struct Case
    {
        wxSize size, maximum, expected;
    };
    // The ratio is kept and nothing is enlarged. A width limit of -1 leaves the size alone, even
    // with a height limit of 100. No side drops below one pixel: 3000 x 1 becomes 100 x 1.
    // Fractions are cut or rounded down in the last case, where 2 x 1.33 gives 2 x 1.
    const Case cases[] = {
        {{4000, 3000}, {800, 1200}, {800, 600}},
        {{4000, 3000}, {-1, 100}, {4000, 3000}},
        {{10, 10}, {800, 1200}, {10, 10}},
        {{3000, 1}, {100, 100}, {100, 1}},
        {{3, 2}, {2, 100}, {2, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitSize(c.size, c.maximum), c.expected);
}

TEST(MarkdownImagesTest, RenderResourcesRegisterScaledImages)
{
    std::map<wxString, wxMemoryBuffer> store{{kId, EncodePng(wxImage(4000, 3000))},
                                             {kId2, EncodePng(wxImage(100, 100))}};
    // Counts how often the provider is asked, which is how the test sees whether a result was
    // remembered.
    int calls = 0;
    const ImageProvider provider = [&](const wxString& key)
    {
        ++calls;
        const auto it = store.find(key);
        return it == store.end() ? wxMemoryBuffer() : it->second;
    };
    wxString url;
    {
        // The inner scope ends the life of preview, so that the lookup after it can check what its
        // destruction leaves behind.
        RenderResources preview(1.5);
        const ResolvedImage big = preview.Resolve(MakeImagePath(kId), provider, {800, 1200});
        ASSERT_TRUE(big.url.StartsWith("memory:quillmark-")) << big.url;
        EXPECT_EQ(big.size, wxSize(800, 600));
        EXPECT_TRUE(preview.Contains(big.url));
        wxFileSystem fs;
        std::unique_ptr<wxFSFile> file(fs.OpenFile(big.url));
        ASSERT_TRUE(file);
        wxMemoryBuffer registered;
        char chunk[4096];
        // A read may return fewer bytes than asked for, so just the part that LastRead reports is
        // appended.
        while (!file->GetStream()->Eof())
        {
            file->GetStream()->Read(chunk, sizeof chunk);
            registered.AppendData(chunk, file->GetStream()->LastRead());
        }
        // The page is told 800 x 600, but the registered picture is 1.5 times as large in each
        // direction.
        EXPECT_EQ(GetPngSize(registered), wxSize(1200, 900));
        const ResolvedImage small = preview.Resolve(MakeImagePath(kId2), provider, {800, 1200});
        EXPECT_EQ(small.size, wxSize(100, 100));
        EXPECT_EQ(calls, 2);
        // The same path and limits are answered from memory. The narrower limit two lines on needs
        // another scaled picture, so the provider is asked again.
        preview.Resolve(MakeImagePath(kId), provider, {800, 1200});
        EXPECT_EQ(calls, 2);
        preview.Resolve(MakeImagePath(kId), provider, {400, 1200});
        EXPECT_EQ(calls, 3);
        url = big.url;

        // Failures are remembered until forgotten.
        const wxString missing = "quillmark-images/00000000000000000000000000000000.png";
        EXPECT_TRUE(preview.Resolve(missing, provider, {800, 1200}).url.empty());
        preview.Resolve(missing, provider, {800, 1200});
        EXPECT_EQ(calls, 4);
        preview.ForgetFailures();
        preview.Resolve(missing, provider, {800, 1200});
        EXPECT_EQ(calls, 5);

        // Neither an image path nor a web address: the provider is not asked.
        EXPECT_TRUE(preview.Resolve("local/file.png", provider, {800, 1200}).url.empty());
        EXPECT_EQ(calls, 5);
        wxString askedFor;
        // A web address reaches the provider unchanged, while an image path is reduced to its id,
        // which is the key used in store.
        preview.Resolve("https://e.org/x.png",
                        [&](const wxString& key)
                        {
                            askedFor = key;
                            return wxMemoryBuffer();
                        },
                        {800, 1200});
        EXPECT_EQ(askedFor, "https://e.org/x.png");
    }
    wxFileSystem fs;
    // Opening the address is meant to fail, and wxWidgets would log that as an error.
    wxLogNull quiet;
    std::unique_ptr<wxFSFile> gone(fs.OpenFile(url));
    // Registered pictures are gone once their RenderResources object is destroyed, so an address
    // must not be used after that.
    EXPECT_FALSE(gone);

    // With a scale of 0 the registered picture does not depend on the limits. Both calls return
    // the same address and differ just in the size to show, and -1 for both limits means the full
    // size.
    RenderResources print(0);
    const ResolvedImage a = print.Resolve(MakeImagePath(kId), provider, {800, 1200});
    EXPECT_EQ(a.size, wxSize(800, 600));
    const ResolvedImage b = print.Resolve(MakeImagePath(kId), provider, {-1, -1});
    EXPECT_EQ(b.size, wxSize(4000, 3000));
    EXPECT_EQ(a.url, b.url);
}

TEST(MarkdownImagesTest, ExternalImagesMode)
{
    auto* config = new wxFileConfig("qmtest-images", "", "", "", wxCONFIG_USE_LOCAL_FILE);
    config->DeleteAll();
    wxConfigBase* previous = wxConfigBase::Set(config);
    // Nothing has been written yet, so this is the default.
    EXPECT_EQ(GetExternalImagesMode(), 1);
    for (long v : {0L, 2L})
    {
        config->Write("/Options/MarkdownExternalImages", v);
        EXPECT_EQ(GetExternalImagesMode(), v);
    }
    // Values outside 0 to 2 fall back to the default 1 and are not moved to the nearest end: 3
    // gives 1, not 2.
    for (long v : {-1L, 3L})
    {
        config->Write("/Options/MarkdownExternalImages", v);
        EXPECT_EQ(GetExternalImagesMode(), 1);
    }
    config->DeleteAll();
    // As with any replaced global configuration, the previous one is put back before config is
    // deleted.
    wxConfigBase::Set(previous);
    delete config;
    EXPECT_EQ(GetExternalImagesChoices().size(), 3u);
}
