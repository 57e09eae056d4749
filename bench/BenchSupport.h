// Shared set-up for the benchmarks: generated note databases in a temporary
// folder that lives for the whole run.
#pragma once

#include <wx/string.h>

namespace BenchSupport
{
// Folder removed at process exit.
const wxString& TempFolder();
// A plain note database with `notes` notes of about `textBytes` bytes each,
// spread over a shallow tree; built once per process and path name.
wxString NoteDatabase(const wxString& name, int notes, int textBytes);
// A database as a large collection grows: `notes` notes of about 1 KB of
// words, 40 % of them Markdown (headings, emphasis, lists, links), in a tree
// that is both deep (chains down to 12 levels) and wide (notes with hundreds
// of children). One note in a hundred holds the word kRareWord, in its text
// or (one in ten of those) in its name. Built once per process and name.
wxString LargeTreeDatabase(const wxString& name, int notes);
inline const char* const kRareWord = "Quillfeather";
} // namespace BenchSupport
