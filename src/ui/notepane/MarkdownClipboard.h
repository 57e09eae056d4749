// The clipboard side of Markdown notes: copied Markdown with its images (the
// private "Quillmark.MarkdownImages.v1" format), pictures, and copied HTML.
#pragma once

#include "markdown/HtmlToMarkdown.h"
#include "markdown/MarkdownImages.h"

#include <memory>
#include <string>
#include <wx/dataobj.h>
#include <wx/string.h>

namespace MarkdownImages
{
struct ClipboardBitmap
{
    wxMemoryBuffer png; // empty when nothing usable was read
    int status = 0;     // 0 read or nothing usable, 1 the clipboard is busy
};

const wxDataFormat& GetClipboardFormat();
// Text and private payload for copying; null when an image is invalid or the
// payload would pass 64 MiB.
std::unique_ptr<wxDataObject> CreateClipboardData(const wxString& text, const MarkdownImageMap& images);
// Copied Markdown with its images from the system clipboard.
bool ReadClipboardImages(wxString& text, MarkdownImageMap& images);
bool HasClipboardImages();
bool HasClipboardBitmap();
ClipboardBitmap ReadClipboardBitmap();
} // namespace MarkdownImages

namespace HtmlToMarkdown
{
struct ClipboardHtml
{
    std::string bytes; // the HTML as UTF-8
    bool hasPlainText = false;
};

const wxDataFormat& GetClipboardFormat(); // "text/html"
bool IsClipboardAvailable();
ClipboardHtml ReadClipboardHtml();
Conversion ConvertClipboard();
} // namespace HtmlToMarkdown
