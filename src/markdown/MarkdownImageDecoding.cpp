/*
 * Turns picture bytes or files in PNG, JPEG, GIF, BMP or TIFF format into PNG bytes that keep to
 * the size limits. The format is told from the signature and the size from the headers before
 * wxImage decodes anything, so a picture that declares too many pixels is dropped before memory is
 * spent on it. Orientation is read from the raw bytes, applied to the decoded image, and EncodePng
 * produces the result. All header parsing goes through Bytes, whose number readers do not check
 * bounds, so callers must ask Has or Matches first. Failures come back as an empty buffer or a 0
 * by 0 size.
 */
#include "markdown/MarkdownImageDecoding.h"

#include "markdown/MarkdownImages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <wx/ffile.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

namespace MarkdownImages
{
namespace
{
// Image files are read whole; nothing this large is a picture we keep.
constexpr size_t kMaxImageFileBytes = 268435456;

// Must run before LoadFile, which finds its decoder among the registered handlers. FindHandler
// keeps a format that was registered elsewhere, such as PNG by EnsurePngHandler, from being added
// twice. wxImage takes ownership of each new handler.
void EnsureImageHandlers()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
                           wxImage::AddHandler(new wxPNGHandler);
                       if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
                           wxImage::AddHandler(new wxJPEGHandler);
                       if (!wxImage::FindHandler(wxBITMAP_TYPE_GIF))
                           wxImage::AddHandler(new wxGIFHandler);
                       if (!wxImage::FindHandler(wxBITMAP_TYPE_BMP))
                           wxImage::AddHandler(new wxBMPHandler);
                       if (!wxImage::FindHandler(wxBITMAP_TYPE_TIFF))
                           wxImage::AddHandler(new wxTIFFHandler);
                   });
}

// A view of memory owned by the caller, which must outlive it. Null data gets size 0, so Has
// refuses a read of one byte or more.
class Bytes
{
public:
    Bytes(const void* data, size_t size) : m_p(static_cast<const unsigned char*>(data)), m_n(data ? size : 0)
    {
    }
    size_t Size() const { return m_n; }
    // Written as a subtraction because at + count could wrap around. With 10 bytes, Has(8, 2)
    // holds, while Has(8, 3) fails since 3 > 10 - 8.
    bool Has(size_t at, size_t count) const { return at <= m_n && count <= m_n - at; }
    unsigned U8(size_t at) const { return m_p[at]; }
    unsigned Be16(size_t at) const { return (unsigned(m_p[at]) << 8) | m_p[at + 1]; }
    unsigned Le16(size_t at) const { return m_p[at] | (unsigned(m_p[at + 1]) << 8); }
    uint32_t Be32(size_t at) const { return (uint32_t(Be16(at)) << 16) | Be16(at + 2); }
    uint32_t Le32(size_t at) const { return Le16(at) | (uint32_t(Le16(at + 2)) << 16); }
    // The length is passed explicitly because some signatures contain zero bytes, at which a
    // string comparison would stop.
    bool Matches(size_t at, const char* text, size_t count) const
    {
        return Has(at, count) && std::memcmp(m_p + at, text, count) == 0;
    }

private:
    const unsigned char* m_p;
    size_t m_n;
};

// A TIFF structure starting at base (a TIFF file, or the EXIF block of a JPEG).
class Tiff
{
public:
    // The first two bytes choose the byte order for all later reads, and offsets inside the
    // structure count from base. Only a reference to b is kept, so b must outlive this object. Ok
    // stays false unless the whole 8-byte header is present.
    Tiff(const Bytes& b, size_t base) : m_b(b), m_base(base)
    {
        if (b.Matches(base, "II*\0", 4))
            m_little = true;
        else if (b.Matches(base, "MM\0*", 4))
            m_little = false;
        else
            return;
        m_ok = b.Has(base, 8);
    }
    bool Ok() const { return m_ok; }
    unsigned U16(size_t at) const { return m_little ? m_b.Le16(m_base + at) : m_b.Be16(m_base + at); }
    uint32_t U32(size_t at) const { return m_little ? m_b.Le32(m_base + at) : m_b.Be32(m_base + at); }
    bool Has(size_t at, size_t count) const { return m_b.Has(m_base + at, count); }

    // Looks tag up in the first image file directory; type is 3 (SHORT) or
    // 4 (LONG), count 1.
    bool FindTag(unsigned tag, unsigned& type, uint32_t& value) const
    {
        if (!m_ok)
            return false;
        // Bytes 4 to 7 of the header hold the offset of the first directory: a 16-bit entry count
        // followed by entries of 12 bytes each.
        const uint32_t ifd = U32(4);
        if (!Has(ifd, 2))
            return false;
        const unsigned entries = U16(ifd);
        for (unsigned i = 0; i < entries; ++i)
        {
            // With the directory at offset 8, entry 2 starts at 8 + 2 + 24 = 34. Computing in
            // size_t keeps a large 32-bit offset from wrapping where size_t is 64 bits wide.
            const size_t e = size_t(ifd) + 2 + size_t(i) * 12;
            if (!Has(e, 12))
                return false;
            if (U16(e) != tag)
                continue;
            type = U16(e + 2);
            if (U32(e + 4) != 1)
                return false;
            // A SHORT sits in the first two bytes of the 4-byte value field in either byte order,
            // so it is read as 16 bits at the same offset. Reading 32 bits would shift it up in
            // big-endian files.
            if (type == 3)
                value = U16(e + 8);
            else if (type == 4)
                value = U32(e + 8);
            else
                return false;
            return true;
        }
        return false;
    }

private:
    const Bytes& m_b;
    size_t m_base;
    bool m_little = false;
    bool m_ok = false;
};

// Tag 274 is the orientation. The result is 0 for a missing tag, an invalid value and also for 1,
// since none of them calls for a change; ReadExifOrientation turns that 0 back into 1.
int OrientationOf(const Tiff& tiff)
{
    unsigned type = 0;
    uint32_t value = 0;
    if (tiff.FindTag(274, type, value) && type == 3 && value >= 2 && value <= 8)
        return static_cast<int>(value);
    return 0;
}

bool IsJpeg(const Bytes& b)
{
    return b.Has(0, 3) && b.U8(0) == 0xFF && b.U8(1) == 0xD8 && b.U8(2) == 0xFF;
}

// Calls visit(marker, segment start, segment length) for JPEG segments up to
// the start of scan; visit returns false to stop.
template <typename Visit> void WalkJpeg(const Bytes& b, Visit visit)
{
    // Starts behind the two-byte start-of-image marker.
    size_t at = 2;
    while (b.Has(at, 4))
    {
        if (b.U8(at) != 0xFF)
            return;
        const unsigned marker = b.U8(at + 1);
        // Extra 0xFF bytes may pad the space before a marker, so step by one byte and look again.
        if (marker == 0xFF)
        {
            ++at;
            continue;
        }
        // These markers stand alone. Reading a length after them would misinterpret the bytes that
        // follow.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
        {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            return;
        // The length counts its own two bytes but not the marker. A segment at 2 with length 16
        // gives visit a start of 6 and a length of 14, and the next marker is expected at 20. A
        // length below 2 would make the subtraction wrap.
        const unsigned length = b.Be16(at + 2);
        if (length < 2 || !b.Has(at + 2, length))
            return;
        if (!visit(marker, at + 4, size_t(length) - 2))
            return;
        at += 2 + length;
    }
}

wxSize JpegSize(const Bytes& b)
{
    wxSize size(0, 0);
    WalkJpeg(b,
             [&](unsigned marker, size_t start, size_t length)
             {
                 // Frame headers use C0 to CF, except C4 (Huffman tables), C8 (reserved) and CC
                 // (arithmetic coding conditions), which carry no picture size.
                 const bool sof =
                     marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
                 if (!sof)
                     return true;
                 // The payload is one byte of precision, then height, then width, each of 16 bits,
                 // hence width from offset 3. A shorter frame header leaves the size at 0 by 0,
                 // and the walk ends either way.
                 if (length >= 5)
                     size = wxSize(static_cast<int>(b.Be16(start + 3)), static_cast<int>(b.Be16(start + 1)));
                 return false;
             });
    return size;
}

int JpegOrientation(const Bytes& b)
{
    int orientation = 0;
    WalkJpeg(b,
             [&](unsigned marker, size_t start, size_t length)
             {
                 // 14 bytes are the 6-byte Exif mark plus the 8-byte TIFF header. Other uses of
                 // this marker, such as XMP, are passed over.
                 if (marker != 0xE1 || length < 14 || !b.Matches(start, "Exif\0\0", 6))
                     return true;
                 Tiff tiff(b, start + 6);
                 orientation = tiff.Ok() ? OrientationOf(tiff) : 0;
                 // Keeps walking while nothing useful was found, so a later Exif segment can still
                 // supply the orientation.
                 return orientation == 0;
             });
    return orientation;
}

// Walks the block structure without decompressing and returns the size of the logical screen. At
// least one frame is required; data that ends or turns unknown after a complete frame header still
// yields the size.
wxSize GifSize(const Bytes& b)
{
    if (!(b.Matches(0, "GIF87a", 6) || b.Matches(0, "GIF89a", 6)) || !b.Has(0, 13))
        return wxSize(0, 0);
    const unsigned width = b.Le16(6), height = b.Le16(8);
    size_t at = 13;
    // The low three bits give the palette size as a power of two. Flags 0x87 mean 3 * 2^8 = 768
    // bytes of colours to skip.
    if (b.U8(10) & 0x80)
        at += 3u * (1u << ((b.U8(10) & 7) + 1));
    // Every frame must keep to the limits; the decoder reads them all.
    uint64_t pixels = 0;
    bool frame = false;
    while (b.Has(at, 1))
    {
        const unsigned kind = b.U8(at);
        if (kind == 0x3B)
            break;
        if (kind == 0x21)
        {
            // Skips the extension introducer and its label; the contents are sub-blocks, handled
            // by the loop below.
            at += 2;
        }
        else if (kind == 0x2C)
        {
            if (!b.Has(at, 10))
                return wxSize(0, 0);
            const unsigned fw = b.Le16(at + 5), fh = b.Le16(at + 7);
            if (!IsImageSizeAllowed(fw, fh))
                return wxSize(0, 0);
            // Besides the limit on each frame, the sum over the frames is capped at four times
            // kMaxImagePixels, so many small frames cannot add up to an unlimited amount of
            // decoding.
            pixels += uint64_t(fw) * fh;
            if (pixels > 4 * kMaxImagePixels)
                return wxSize(0, 0);
            frame = true;
            const unsigned flags = b.U8(at + 9);
            at += 10;
            if (flags & 0x80)
                at += 3u * (1u << ((flags & 7) + 1));
            at += 1; // LZW code size
        }
        else
            return frame ? wxSize(width, height) : wxSize(0, 0);
        // Data sub-blocks.
        while (b.Has(at, 1))
        {
            // Each sub-block is a length byte followed by that many bytes, and a length of zero
            // closes the chain.
            const unsigned n = b.U8(at);
            at += 1 + n;
            if (n == 0)
                break;
        }
    }
    return frame ? wxSize(static_cast<int>(width), static_cast<int>(height)) : wxSize(0, 0);
}

wxSize BmpSize(const Bytes& b)
{
    if (!b.Matches(0, "BM", 2) || !b.Has(14, 4))
        return wxSize(0, 0);
    const uint32_t header = b.Le32(14);
    // The 12-byte header stores width and height in 16 bits; headers of 40 bytes or more use
    // signed 32-bit fields.
    if (header == 12 && b.Has(18, 4))
        return wxSize(static_cast<int>(b.Le16(18)), static_cast<int>(b.Le16(20)));
    if (header >= 40 && b.Has(18, 8))
    {
        const int32_t w = static_cast<int32_t>(b.Le32(18));
        // A negative height marks rows stored from the top down, so its absolute value counts. The
        // 64-bit type allows the negation, and INT32_MIN is refused because its absolute value
        // does not fit an int.
        const int64_t h = static_cast<int32_t>(b.Le32(22));
        if (w <= 0 || h == 0 || h == INT32_MIN)
            return wxSize(0, 0);
        return wxSize(w, static_cast<int>(h < 0 ? -h : h));
    }
    return wxSize(0, 0);
}

wxSize TiffSize(const Bytes& b)
{
    Tiff tiff(b, 0);
    unsigned type = 0;
    uint32_t w = 0, h = 0;
    // Tags 256 and 257 are width and height. Values above the int range are refused, as the casts
    // below would turn them negative.
    if (!tiff.Ok() || !tiff.FindTag(256, type, w) || !tiff.FindTag(257, type, h) || w > 0x7FFFFFFF ||
        h > 0x7FFFFFFF)
        return wxSize(0, 0);
    return wxSize(static_cast<int>(w), static_cast<int>(h));
}

wxBitmapType TypeOf(const Bytes& b)
{
    if (b.Matches(0, "\x89PNG\r\n\x1a\n", 8))
        return wxBITMAP_TYPE_PNG;
    if (IsJpeg(b))
        return wxBITMAP_TYPE_JPEG;
    if (b.Matches(0, "GIF8", 4))
        return wxBITMAP_TYPE_GIF;
    if (b.Matches(0, "BM", 2))
        return wxBITMAP_TYPE_BMP;
    if (b.Matches(0, "II*\0", 4) || b.Matches(0, "MM\0*", 4))
        return wxBITMAP_TYPE_TIFF;
    return wxBITMAP_TYPE_INVALID;
}

// Expects 1 to 8, where 1 returns the image as it is. 5 and 7 are a clockwise quarter turn
// followed by a mirroring, so the order of the two calls matters.
wxImage ApplyOrientation(const wxImage& image, int orientation)
{
    switch (orientation)
    {
    case 2:
        return image.Mirror(true);
    case 3:
        return image.Rotate180();
    case 4:
        return image.Mirror(false);
    case 5:
        return image.Rotate90(true).Mirror(true);
    case 6:
        return image.Rotate90(true);
    case 7:
        return image.Rotate90(true).Mirror(false);
    case 8:
        return image.Rotate90(false);
    default:
        return image;
    }
}
} // namespace

wxSize PeekImageSize(const void* data, size_t size)
{
    const Bytes b(data, size);
    switch (TypeOf(b))
    {
    case wxBITMAP_TYPE_PNG:
        if (b.Has(0, 24) && b.Matches(12, "IHDR", 4) && b.Be32(16) <= 0x7FFFFFFF && b.Be32(20) <= 0x7FFFFFFF)
            return wxSize(static_cast<int>(b.Be32(16)), static_cast<int>(b.Be32(20)));
        return wxSize(0, 0);
    case wxBITMAP_TYPE_JPEG:
        return JpegSize(b);
    case wxBITMAP_TYPE_GIF:
        return GifSize(b);
    case wxBITMAP_TYPE_BMP:
        return BmpSize(b);
    case wxBITMAP_TYPE_TIFF:
        return TiffSize(b);
    default:
        return wxSize(0, 0);
    }
}

// The result is within 1 to 8 for whatever input, which ConvertToPng relies on when it uses it as
// a table index.
int ReadExifOrientation(const void* data, size_t size)
{
    const Bytes b(data, size);
    int orientation = 0;
    if (IsJpeg(b))
        orientation = JpegOrientation(b);
    else
    {
        Tiff tiff(b, 0);
        if (tiff.Ok())
            orientation = OrientationOf(tiff);
    }
    return orientation == 0 ? 1 : orientation;
}

namespace
{
wxMemoryBuffer ConvertToPng(const void* data, size_t size, bool orient)
{
    if (!data || size < 1 || size > kMaxImageFileBytes)
        return wxMemoryBuffer();
    const Bytes b(data, size);
    const wxBitmapType type = TypeOf(b);
    const wxSize declared = PeekImageSize(data, size);
    if (type == wxBITMAP_TYPE_INVALID || !IsImageSizeAllowed(declared.GetWidth(), declared.GetHeight()))
        return wxMemoryBuffer();
    EnsureImageHandlers();
    wxLogNull quiet;
    wxMemoryInputStream in(data, size);
    wxImage image;
    // The decoded size is checked again because it need not agree with what the headers declared.
    if (!image.LoadFile(in, type) || !image.IsOk() ||
        !IsImageSizeAllowed(image.GetWidth(), image.GetHeight()))
        return wxMemoryBuffer();
    int orientation = orient ? ReadExifOrientation(data, size) : 1;
    if (type == wxBITMAP_TYPE_TIFF)
    {
        // libtiff has already applied the flips of the orientation (it reads
        // 5 to 8 as their flips too); what is left to do:
        static const int residual[9] = {1, 1, 1, 1, 1, 5, 7, 5, 7};
        // For example, orientation 6 becomes 7 here, a clockwise turn and then a vertical
        // mirroring, while 1 to 4 become 1 and need nothing more.
        orientation = residual[orientation];
    }
    image = ApplyOrientation(image, orientation);
    if (!image.IsOk())
        return wxMemoryBuffer();
    // InitAlpha turns the mask into an alpha channel, so transparency marked by a key colour is
    // carried on as alpha.
    if (image.HasMask() && !image.HasAlpha())
        image.InitAlpha();
    if (image.HasAlpha())
    {
        const unsigned char* alpha = image.GetAlpha();
        const size_t count = size_t(image.GetWidth()) * size_t(image.GetHeight());
        bool opaque = true;
        // Stops at the first pixel that is not fully opaque. If there is none, the channel carries
        // no information and is dropped.
        for (size_t i = 0; i < count && opaque; ++i)
            opaque = alpha[i] == 255;
        if (opaque)
            image.ClearAlpha();
    }
    return EncodePng(image);
}
} // namespace

wxMemoryBuffer ConvertImageDataToPng(const void* data, size_t size)
{
    return ConvertToPng(data, size, true);
}

wxMemoryBuffer ConvertUnorientedImageDataToPng(const void* data, size_t size)
{
    return ConvertToPng(data, size, false);
}

wxMemoryBuffer ConvertImageDataToPng(const wxMemoryBuffer& bytes)
{
    // Held to the 32 MiB PNG limit, unlike the pointer overload, which takes up to 256 MiB.
    if (bytes.GetDataLen() < 1 || bytes.GetDataLen() > kMaxPngBytes)
        return wxMemoryBuffer();
    return ConvertImageDataToPng(bytes.GetData(), bytes.GetDataLen());
}

namespace
{
// Refuses empty files and those above maxSize before allocating. A short read counts as failure.
bool ReadFile(const wxString& path, size_t maxSize, wxMemoryBuffer& bytes)
{
    wxLogNull quiet;
    wxFFile file(path, "rb");
    if (!file.IsOpened())
        return false;
    const wxFileOffset length = file.Length();
    if (length < 1 || static_cast<uint64_t>(length) > maxSize)
        return false;
    const size_t n = static_cast<size_t>(length);
    void* buffer = bytes.GetWriteBuf(n);
    if (!buffer || file.Read(buffer, n) != n)
        return false;
    // GetWriteBuf only reserves space; this call sets the data length, without which the buffer
    // would still count as empty.
    bytes.UngetWriteBuf(n);
    return true;
}
} // namespace

wxMemoryBuffer ConvertImageFileToPng(const wxString& path)
{
    wxMemoryBuffer bytes;
    if (!ReadFile(path, kMaxImageFileBytes, bytes))
        return wxMemoryBuffer();
    return ConvertImageDataToPng(bytes.GetData(), bytes.GetDataLen());
}

wxMemoryBuffer LoadImageFile(const wxString& path)
{
    wxMemoryBuffer bytes;
    // Decoding serves only as a test here: the file's own bytes are returned, not a re-encoded
    // copy.
    if (!ReadFile(path, kMaxPngBytes, bytes) || !DecodePng(bytes).IsOk())
        return wxMemoryBuffer();
    return bytes;
}

wxSize FitSize(const wxSize& size, const wxSize& maximum)
{
    // A -1 in one direction lifts the limit for both.
    if (maximum.GetWidth() == -1 || maximum.GetHeight() == -1)
        return size;
    if (size.GetWidth() <= 0 || size.GetHeight() <= 0)
        return size;
    // The 1.0 prevents enlarging, and one factor for both sides keeps the proportions. 4000 by
    // 3000 into 800 by 800 gives f = 0.2 and 800 by 600.
    const double f = std::min(
        {1.0, double(maximum.GetWidth()) / size.GetWidth(), double(maximum.GetHeight()) / size.GetHeight()});
    // Rounding could bring a very thin picture to 0, so each side keeps at least one pixel.
    const int w = std::max(1, static_cast<int>(std::lround(size.GetWidth() * f)));
    const int h = std::max(1, static_cast<int>(std::lround(size.GetHeight() * f)));
    return wxSize(w, h);
}
} // namespace MarkdownImages
