/*
 * Ties Markdown image references to PNG data: it makes and checks ids, converts between ids and
 * relative paths, enforces the PNG limits, and packs images for the clipboard. An id is 32
 * lower-case hex digits and serves as file name, map key and clipboard field alike, so these
 * functions share IsValidImageId. Bytes are checked by header first and decoded afterwards. On the
 * clipboard, BuildClipboardPayload writes what ParseClipboardImages reads, and ReadClipboardImages
 * adds the link to the text and the full decode; the layouts of writer and reader must change
 * together.
 */
#include "markdown/MarkdownImages.h"

#include "markdown/MarkdownSource.h"

#include <cstring>
#include <mutex>
#include <openssl/rand.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>

namespace MarkdownImages
{
// The extern declarations in the header give these constants external linkage; a const array at
// namespace scope would otherwise be private to its source file.
const char kImageFolderName[] = "quillmark-images";
const char kClipboardFormatName[] = "Quillmark.MarkdownImages.v1";

namespace
{
void EnsurePngHandler()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
                           wxImage::AddHandler(new wxPNGHandler);
                   });
}

uint32_t ReadBe32(const unsigned char* p)
{
    // Each byte is widened before the shift, because a byte of 128 or more shifted by 24 as a
    // plain int would overflow into the sign.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint32_t ReadLe32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void WriteLe32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Upper-case digits are refused, so an id has a single spelling and comparing ids as text is
// enough.
bool IsIdChar(wxUniChar c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// The running-total rule of the clipboard payload: total + 36 + length
// stays within 64 MiB.
bool FitsPayload(size_t total, size_t length)
{
    // The first test guarantees that the subtraction in the second cannot wrap. The 36 bytes are
    // the id (32) and the length field (4).
    return total + 36 <= kMaxClipboardPayload && length <= kMaxClipboardPayload - 36 - total;
}
} // namespace

// Returns an empty string when no random bytes are available, which IsValidImageId rejects, so
// callers can detect it.
wxString NewImageId()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return wxString();
    // Sets the version and variant bits of a random UUID, written without dashes: the 13th digit
    // is 4 and the 17th is one of 8, 9, a or b. IsValidImageId does not insist on these.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static const char hex[] = "0123456789abcdef";
    std::string id;
    for (unsigned char b : bytes)
    {
        id.push_back(hex[b >> 4]);
        id.push_back(hex[b & 15]);
    }
    return wxString::FromAscii(id.c_str());
}

bool IsValidImageId(const wxString& id)
{
    if (id.length() != 32)
        return false;
    for (wxString::const_iterator it = id.begin(); it != id.end(); ++it)
        if (!IsIdChar(*it))
            return false;
    return true;
}

wxString MakeImagePath(const wxString& id)
{
    return wxString(kImageFolderName) + "/" + id + ".png";
}

// The inverse of MakeImagePath, which also accepts any number of leading "./". Anything else,
// including a different letter case, yields an empty string.
wxString GetImageIdFromPath(const wxString& path)
{
    size_t i = 0;
    while (path.compare(i, 2, "./") == 0)
        i += 2;
    const wxString prefix = wxString(kImageFolderName) + "/";
    if (path.compare(i, prefix.length(), prefix) != 0)
        return wxString();
    i += prefix.length();
    // The exact length rules out text after ".png". With one "./" in front, i is 2 + 17 = 19 here,
    // so the path must be 55 characters long.
    if (path.length() != i + 32 + 4 || path.compare(i + 32, 4, ".png") != 0)
        return wxString();
    const wxString id = path.Mid(i, 32);
    return IsValidImageId(id) ? id : wxString();
}

wxString GetImageFolder(const wxString& file)
{
    wxFileName name(file);
    return name.GetPath() + wxFileName::GetPathSeparator() + kImageFolderName;
}

wxString MakeImageMarkdown(const wxString& id, const wxString& alt)
{
    wxString text = alt.empty() ? wxString(wxGetTranslation("Image")) : alt;
    // Has to come before the loop, or the backslashes added there would be doubled as well.
    text.Replace("\\", "\\\\");
    wxString escaped;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
    {
        const wxUniChar c = *it;
        if (c == '[' || c == ']' || c == '`' || c == '*' || c == '_' || c == '&' || c == '<' || c == '>')
            escaped += '\\';
        escaped += c;
    }
    // A pipe would split a table cell, so it becomes an entity. This follows the loop because the
    // loop would escape the entity's own ampersand. The text a[1]|b ends up as a\[1\]&#124;b.
    escaped.Replace("|", "&#124;");
    return "![" + escaped + "](" + MakeImagePath(id) + ")";
}

// Both limits apply: 8192 by 3072 is exactly kMaxImagePixels and passes, 8192 by 3073 does not.
// The sides are tested first, which keeps the product small, and 64-bit parameters take unsigned
// header values without turning them negative.
bool IsImageSizeAllowed(int64_t width, int64_t height)
{
    return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
           static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kMaxImagePixels;
}

wxSize GetPngSize(const void* data, size_t size)
{
    static const unsigned char head[16] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                           0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    // 33 bytes are the 8-byte signature plus the complete IHDR chunk: length, type, 13 bytes of
    // data and checksum.
    if (!data || size < 33 || size > kMaxPngBytes)
        return wxSize(0, 0);
    const auto* p = static_cast<const unsigned char*>(data);
    // Compares the signature together with the length and type of the first chunk, which fixes
    // width at offset 16 and height at 20.
    if (std::memcmp(p, head, sizeof head) != 0)
        return wxSize(0, 0);
    const uint32_t w = ReadBe32(p + 16);
    const uint32_t h = ReadBe32(p + 20);
    if (!IsImageSizeAllowed(w, h))
        return wxSize(0, 0);
    return wxSize(static_cast<int>(w), static_cast<int>(h));
}

wxSize GetPngSize(const wxMemoryBuffer& bytes)
{
    return GetPngSize(bytes.GetData(), bytes.GetDataLen());
}

wxImage DecodePng(const wxMemoryBuffer& bytes)
{
    const wxSize size = GetPngSize(bytes);
    // A rejected header gives 0 by 0, so testing the width is enough. It happens before decoding,
    // so oversized pictures never reach the decoder.
    if (size.GetWidth() == 0)
        return wxImage();
    EnsurePngHandler();
    wxLogNull quiet;
    wxMemoryInputStream in(bytes.GetData(), bytes.GetDataLen());
    wxImage image;
    // The decoded picture must have the size its header promised, since callers may rely on
    // GetPngSize alone.
    if (!image.LoadFile(in, wxBITMAP_TYPE_PNG) || !image.IsOk() || image.GetWidth() != size.GetWidth() ||
        image.GetHeight() != size.GetHeight())
        return wxImage();
    return image;
}

wxMemoryBuffer EncodePng(const wxImage& image)
{
    if (!image.IsOk() || !IsImageSizeAllowed(image.GetWidth(), image.GetHeight()))
        return wxMemoryBuffer();
    EnsurePngHandler();
    wxLogNull quiet;
    wxMemoryOutputStream out;
    if (!image.SaveFile(out, wxBITMAP_TYPE_PNG))
        return wxMemoryBuffer();
    const size_t length = static_cast<size_t>(out.GetLength());
    // The compressed length is known only after encoding, so a picture with an allowed pixel size
    // can still fail here.
    if (length == 0 || length > kMaxPngBytes)
        return wxMemoryBuffer();
    wxMemoryBuffer bytes(length);
    out.CopyTo(bytes.GetWriteBuf(length), length);
    bytes.UngetWriteBuf(length);
    return bytes;
}

std::optional<std::string> BuildClipboardPayload(const MarkdownImageMap& images)
{
    // The first pass checks the entries and adds up the size, so the second can write without
    // bounds checks. The total starts at 4 for the count; one image of 100 bytes makes 4 + 36 +
    // 100 = 140.
    size_t total = 4;
    for (const auto& [id, bytes] : images)
    {
        const size_t length = bytes.GetDataLen();
        if (!IsValidImageId(id) || length < 1 || length > kMaxPngBytes || !FitsPayload(total, length))
            return std::nullopt;
        total += 36 + length;
    }
    std::string payload;
    try
    {
        // Running out of memory for a large payload is reported as no value instead of an
        // exception.
        payload.assign(total, '\0');
    }
    catch (const std::bad_alloc&)
    {
        return std::nullopt;
    }
    auto* p = reinterpret_cast<unsigned char*>(payload.data());
    WriteLe32(p, static_cast<uint32_t>(images.size()));
    size_t at = 4;
    for (const auto& [id, bytes] : images)
    {
        const std::string ascii(id.ToAscii());
        std::memcpy(p + at, ascii.data(), 32);
        WriteLe32(p + at + 32, static_cast<uint32_t>(bytes.GetDataLen()));
        std::memcpy(p + at + 36, bytes.GetData(), bytes.GetDataLen());
        at += 36 + bytes.GetDataLen();
    }
    return payload;
}

bool ParseClipboardImages(const void* payload, size_t size, const std::set<wxString>& wantedIds,
                          MarkdownImageMap& images)
{
    if (!payload || size < 4)
        return false;
    const auto* p = static_cast<const unsigned char*>(payload);
    const uint32_t count = ReadLe32(p);
    MarkdownImageMap parsed;
    size_t at = 4;
    size_t total = 4;
    // The count comes from the payload, but each round needs at least 36 more bytes, so an
    // exaggerated count ends in failure rather than a long loop. At the top of the loop at never
    // exceeds size, so size - at cannot wrap.
    for (uint32_t k = 0; k < count; ++k)
    {
        if (size - at < 36)
            return false;
        wxString id;
        for (int i = 0; i < 32; ++i)
            id += wxUniChar(static_cast<unsigned>(p[at + i]));
        if (!IsValidImageId(id))
            return false;
        const size_t length = ReadLe32(p + at + 32);
        // The length is held against the bytes that remain before anything is copied.
        if (length > size - at - 36 || length < 1 || length > kMaxPngBytes || !FitsPayload(total, length))
            return false;
        // Entries nobody asked for are still checked but not copied. A wanted id that occurs twice
        // makes the whole payload invalid.
        if (wantedIds.count(id))
        {
            if (parsed.count(id))
                return false;
            wxMemoryBuffer bytes(length);
            bytes.AppendData(p + at + 36, length);
            parsed[id] = bytes;
        }
        at += 36 + length;
        total += 36 + length;
    }
    // Results are gathered in parsed and swapped in at the end, so a failure leaves the caller's
    // map unchanged.
    images.swap(parsed);
    return true;
}

bool ReadClipboardImages(const wxString& text, const void* payload, size_t size, MarkdownImageMap& images)
{
    std::set<wxString> wanted;
    // The ids come from the text, so images in the payload that it does not mention are ignored. A
    // mentioned id absent from the payload is no error; it is simply missing from the result.
    if (!CollectImageIds(text, wanted) || !payload || size == 0 || size > kMaxClipboardBlock)
        return false;
    MarkdownImageMap parsed;
    if (!ParseClipboardImages(payload, size, wanted, parsed))
        return false;
    // One picture that does not decode rejects them all.
    for (const auto& [id, bytes] : parsed)
        if (!DecodePng(bytes).IsOk())
            return false;
    images.swap(parsed);
    return true;
}

int GetExternalImagesMode()
{
    // Passing false avoids creating a configuration object as a side effect. Without one, or with
    // a stored value outside 0 to 2, the mode is 1.
    wxConfigBase* config = wxConfigBase::Get(false);
    if (!config)
        return 1;
    const long v = config->ReadLong("/Options/MarkdownExternalImages", 1);
    return (v >= 0 && v <= 2) ? static_cast<int>(v) : 1;
}

// The position of each text is the mode number GetExternalImagesMode returns, so the order must
// not change.
std::vector<wxString> GetExternalImagesChoices()
{
    return {wxGetTranslation("Do not load images from the internet"),
            wxGetTranslation("Load images from the internet"),
            wxGetTranslation("Load and automatically save in the database")};
}
} // namespace MarkdownImages
