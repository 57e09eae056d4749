// Writing a Markdown note to a file with the images it refers to, as PNG
// files named by their ids in the "quillmark-images" folder beside the file,
// where the note's reference paths point. All or nothing: an incomplete
// export removes what it created and leaves an existing target unchanged.
#pragma once

#include <functional>
#include <wx/buffer.h>
#include <wx/string.h>

namespace MarkdownImages
{
// Image bytes by id; empty bytes when the image is unknown.
using ImageProvider = std::function<wxMemoryBuffer(const wxString& id)>;

enum class ExistingTarget
{
    // The user agreed to replace the file.
    Replace,
    // An existing file at the target is refused and stays as it is.
    Keep,
};

// The text is written unchanged as UTF-8 without a byte-order mark. An image
// file that already exists with the same bytes is left alone; with other
// bytes the export fails. Failures are logged at error level.
bool ExportMarkdown(const wxString& target, const wxString& text, const ImageProvider& images,
                    ExistingTarget existing = ExistingTarget::Replace);
} // namespace MarkdownImages
