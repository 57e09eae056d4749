// Whether a local path named by a link in a note may be handed to the desktop
// to open: an existing folder, or an existing file that is no program (no
// executable bit) and no desktop entry.
#pragma once

#include <wx/string.h>

namespace LinkTargets
{
enum class PathKind
{
    Missing,
    Folder,
    Document,
    Program, // refused: it would run something
};

PathKind ClassifyPath(const wxString& path);
} // namespace LinkTargets
