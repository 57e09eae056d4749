// Decoding image files and bytes of any supported format into PNG bytes
// within the PNG limits, turned upright by their EXIF orientation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <wx/buffer.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

namespace MarkdownImages
{
// A PNG file of 1 byte to 32 MiB that decodes; empty otherwise.
wxMemoryBuffer LoadImageFile(const wxString& path);
wxMemoryBuffer ConvertImageFileToPng(const wxString& path);
wxMemoryBuffer ConvertImageDataToPng(const void* data, size_t size);
wxMemoryBuffer ConvertImageDataToPng(const wxMemoryBuffer& bytes);
// Same without looking at the EXIF orientation (pictures from the clipboard).
wxMemoryBuffer ConvertUnorientedImageDataToPng(const void* data, size_t size);

// Pixel size read from the headers of a PNG, JPEG, GIF, BMP, TIFF or WebP
// without decoding; 0 by 0 when unknown.
wxSize PeekImageSize(const void* data, size_t size);
// EXIF orientation (1 to 8) of a JPEG or TIFF; 1 when there is none.
int ReadExifOrientation(const void* data, size_t size);

// Scales size down to fit into maximum (-1 in either: no limit).
wxSize FitSize(const wxSize& size, const wxSize& maximum);
} // namespace MarkdownImages
