// The snippets of the Insert menu, read from "insert.cfg".
#pragma once

#include <vector>
#include <wx/string.h>

struct InsertEntry
{
    wxString name;
    wxString content;
};

// Takes one entry off the front of remaining: false when its first line is
// not a name line (a line holding "Name="); that line is removed all the same.
bool ParseInsertEntry(wxString& remaining, wxString& name, wxString& content);

// Every entry of a whole file's text; skippedLines counts the lines that were
// not name lines where one was expected.
std::vector<InsertEntry> ParseInsertEntries(const wxString& text, size_t* skippedLines = nullptr);
