// Images in the forms the desktop's status-icon protocols carry: 32-bit ARGB
// pixels in network byte order, and PNG bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class wxImage;

namespace StatusIconPixmap
{
// Width × height pixels, each A, R, G, B; without an alpha channel (or a mask)
// every pixel is opaque. Empty for an invalid image.
std::vector<uint8_t> ToArgb32(const wxImage& image);
// Empty when the image cannot be encoded.
std::string ToPng(const wxImage& image);
} // namespace StatusIconPixmap
