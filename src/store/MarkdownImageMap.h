// The images of a Markdown note as they travel with it: image id (32
// lower-case hex digits) to PNG bytes.
#pragma once

#include <map>
#include <wx/buffer.h>
#include <wx/string.h>

using MarkdownImageMap = std::map<wxString, wxMemoryBuffer>;
