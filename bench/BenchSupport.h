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
} // namespace BenchSupport
