/*
 * Moves data between the system clipboard and notes in three forms: Markdown text with its images,
 * pictures, and HTML. Each reading function silences log messages, opens the clipboard through a
 * scoped lock and then fetches formats with shared helpers, which expect it to be open already.
 * Custom formats arrive as raw bytes and must pass a size limit before they are decoded.
 */
#include "ui/notepane/MarkdownClipboard.h"

#include "markdown/MarkdownImageDecoding.h"
#include "markdown/MarkdownSource.h"

#include <wx/clipbrd.h>
#include <wx/log.h>
#include <wx/utils.h>

namespace
{
// 8 MiB, 8 * 1024 * 1024 bytes; larger HTML is treated as if there were none.
constexpr size_t kMaxClipboardHtml = 8388608;

// Opens the clipboard, retrying for about 200 ms; closed again on destruction.
class ClipboardLock
{
public:
    ClipboardLock()
    {
        // Eleven tries with ten pauses of 20 ms between them give the 200 ms; the first try does
        // not wait.
        for (int attempt = 0; attempt < 11 && !m_open; ++attempt)
        {
            if (attempt > 0)
                wxMilliSleep(20);
            m_open = wxTheClipboard->Open();
        }
    }
    ~ClipboardLock()
    {
        if (m_open)
            wxTheClipboard->Close();
    }
    // A copy would close the clipboard a second time.
    ClipboardLock(const ClipboardLock&) = delete;
    ClipboardLock& operator=(const ClipboardLock&) = delete;
    bool IsOpen() const { return m_open; }

private:
    bool m_open = false;
};

// The bytes of one clipboard format, at most maxSize of them.
bool ReadFormat(const wxDataFormat& format, size_t maxSize, wxMemoryBuffer& bytes)
{
    if (!wxTheClipboard->IsSupported(format))
        return false;
    wxCustomDataObject data(format);
    if (!wxTheClipboard->GetData(data) || data.GetSize() < 1 || data.GetSize() > maxSize)
        return false;
    // AppendData adds to what the buffer holds, so earlier bytes are dropped first.
    bytes.SetDataLen(0);
    bytes.AppendData(data.GetData(), data.GetSize());
    return true;
}

bool ReadText(wxString& text)
{
    if (!wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && !wxTheClipboard->IsSupported(wxDF_TEXT))
        return false;
    wxTextDataObject data;
    if (!wxTheClipboard->GetData(data))
        return false;
    text = data.GetText();
    return true;
}

// Picture formats read as bytes, so that their size is checked before any decoding.
const char* const kPictureFormats[] = {"image/png", "image/jpeg", "image/bmp", "image/gif", "image/tiff"};
} // namespace

namespace MarkdownImages
{
const wxDataFormat& GetClipboardFormat()
{
    static const wxDataFormat format(kClipboardFormatName);
    return format;
}

std::unique_ptr<wxDataObject> CreateClipboardData(const wxString& text, const MarkdownImageMap& images)
{
    const auto payload = BuildClipboardPayload(images);
    if (!payload)
        return nullptr;
    // The composite owns the objects added to it. Text is marked as the preferred format, and
    // SetData copies the payload, which may thus end with this function.
    auto composite = std::make_unique<wxDataObjectComposite>();
    composite->Add(new wxTextDataObject(NormalizeLineEndings(text)), true);
    auto* custom = new wxCustomDataObject(GetClipboardFormat());
    custom->SetData(payload->size(), payload->data());
    composite->Add(custom);
    return composite;
}

bool ReadClipboardImages(wxString& text, MarkdownImageMap& images)
{
    wxLogNull quiet;
    ClipboardLock lock;
    // Read into a local, so that text stays unchanged when a later step fails.
    wxString found;
    wxMemoryBuffer payload;
    if (!lock.IsOpen() || !ReadText(found) || !ReadFormat(GetClipboardFormat(), kMaxClipboardBlock, payload))
        return false;
    if (!ReadClipboardImages(found, payload.GetData(), payload.GetDataLen(), images))
        return false;
    text = found;
    return true;
}

bool HasClipboardImages()
{
    wxLogNull quiet;
    ClipboardLock lock;
    return lock.IsOpen() && wxTheClipboard->IsSupported(GetClipboardFormat());
}

// Looks only at the formats offered and fetches nothing, so true does not promise that
// ReadClipboardBitmap gets a picture.
bool HasClipboardBitmap()
{
    wxLogNull quiet;
    ClipboardLock lock;
    if (!lock.IsOpen())
        return false;
    for (const char* name : kPictureFormats)
        if (wxTheClipboard->IsSupported(wxDataFormat(name)))
            return true;
    return false;
}

ClipboardBitmap ReadClipboardBitmap()
{
    wxLogNull quiet;
    ClipboardBitmap result;
    ClipboardLock lock;
    if (!lock.IsOpen())
    {
        result.status = 1;
        return result;
    }
    // The order of kPictureFormats is the order of preference. A format that is absent, too large
    // or does not convert gives way to the next one; when none is left, png is empty and status
    // stays 0.
    for (const char* name : kPictureFormats)
    {
        wxMemoryBuffer bytes;
        if (!ReadFormat(wxDataFormat(name), kMaxPngBytes, bytes))
            continue;
        // The stored PNG is always our encoder's output, never the foreign bytes.
        result.png = ConvertUnorientedImageDataToPng(bytes.GetData(), bytes.GetDataLen());
        if (result.png.GetDataLen() > 0)
            return result;
    }
    return result;
}
} // namespace MarkdownImages

namespace HtmlToMarkdown
{
const wxDataFormat& GetClipboardFormat()
{
    static const wxDataFormat format("text/html");
    return format;
}

bool IsClipboardAvailable()
{
    wxLogNull quiet;
    ClipboardLock lock;
    return lock.IsOpen() && wxTheClipboard->IsSupported(GetClipboardFormat());
}

ClipboardHtml ReadClipboardHtml()
{
    wxLogNull quiet;
    ClipboardHtml result;
    ClipboardLock lock;
    wxMemoryBuffer bytes;
    if (!lock.IsOpen() || !ReadFormat(GetClipboardFormat(), kMaxClipboardHtml, bytes))
        return result;
    result.bytes =
        ClipboardHtmlToUtf8(std::string_view(static_cast<const char*>(bytes.GetData()), bytes.GetDataLen()));
    wxString text;
    // Text starting with a NUL character counts as no plain text.
    result.hasPlainText = ReadText(text) && !text.empty() && text[0] != wxUniChar(0);
    return result;
}

Conversion ConvertClipboard()
{
    // The lock ends inside ReadClipboardHtml, so the clipboard is not held during the conversion.
    // A busy clipboard and missing HTML both arrive here as empty bytes.
    const ClipboardHtml html = ReadClipboardHtml();
    return ConvertFragment(html.bytes, html.hasPlainText);
}
} // namespace HtmlToMarkdown
