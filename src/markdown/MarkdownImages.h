// Image ids, reference paths, the PNG limits and helpers, and the payload of
// the "Quillmark.MarkdownImages.v1" clipboard format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include "store/MarkdownImageMap.h"

#include <string>
#include <vector>
#include <wx/buffer.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

namespace MarkdownImages
{
constexpr size_t kMaxPngBytes = 33554432;
constexpr int kMaxImageSide = 8192;
constexpr uint64_t kMaxImagePixels = 25165824;
constexpr size_t kMaxClipboardPayload = 67108864;
extern const char kImageFolderName[];     // "quillmark-images"
extern const char kClipboardFormatName[]; // "Quillmark.MarkdownImages.v1"

wxString NewImageId();
bool IsValidImageId(const wxString& id);
wxString MakeImagePath(const wxString& id);
wxString GetImageIdFromPath(const wxString& path);
// The "quillmark-images" folder beside a file.
wxString GetImageFolder(const wxString& file);
wxString MakeImageMarkdown(const wxString& id, const wxString& alt);

// Size from the PNG header when the bytes pass the PNG limits, else 0 by 0.
wxSize GetPngSize(const void* data, size_t size);
wxSize GetPngSize(const wxMemoryBuffer& bytes);
bool IsImageSizeAllowed(int64_t width, int64_t height);
wxImage DecodePng(const wxMemoryBuffer& bytes);
wxMemoryBuffer EncodePng(const wxImage& image);

// Clipboard payload: count, then per image 32 id characters, a length and
// the bytes (little-endian 32-bit integers). No value when an entry is
// invalid or the total would pass 64 MiB.
std::optional<std::string> BuildClipboardPayload(const MarkdownImageMap& images);
bool ParseClipboardImages(const void* payload, size_t size, const std::set<wxString>& wantedIds,
                          MarkdownImageMap& images);

// Steps of reading copied Markdown with its images once the text and the
// payload are at hand: the images the text refers to, each a valid PNG.
// images is replaced only on success.
bool ReadClipboardImages(const wxString& text, const void* payload, size_t size, MarkdownImageMap& images);
constexpr size_t kMaxClipboardBlock = kMaxClipboardPayload + 4096;

// "/Options/MarkdownExternalImages": 0 off, 1 load (default), 2 load and save.
int GetExternalImagesMode();
std::vector<wxString> GetExternalImagesChoices();
} // namespace MarkdownImages
