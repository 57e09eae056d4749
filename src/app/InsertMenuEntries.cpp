/*
 * Cuts a text into name and content pairs: ParseInsertEntries keeps calling ParseInsertEntry on
 * what is left of its copy, and the loop ends because each call removes at least the first line.
 */
#include "app/InsertMenuEntries.h"

bool ParseInsertEntry(wxString& remaining, wxString& name, wxString& content)
{
    const size_t newline = remaining.find('\n');
    const wxString line = newline == wxString::npos ? remaining : remaining.substr(0, newline);
    remaining = newline == wxString::npos ? wxString() : remaining.substr(newline + 1);
    if (!line.Contains("Name="))
        return false;
    name = line.length() > 5 ? line.substr(5) : wxString();
    const size_t next = remaining.find("Name=");
    if (next == wxString::npos)
    {
        content = remaining;
        remaining.clear();
    }
    else if (next == 0)
    {
        content.clear();
    }
    else
    {
        // The character before the next "Name=", normally a line break, is dropped: "hi\nName=B"
        // finds it at 3, giving "hi" and leaving "Name=B".
        content = remaining.substr(0, next - 1);
        remaining = remaining.substr(next);
    }
    return true;
}

std::vector<InsertEntry> ParseInsertEntries(const wxString& text, size_t* skippedLines)
{
    std::vector<InsertEntry> entries;
    size_t skipped = 0;
    wxString remaining = text;
    while (!remaining.empty())
    {
        InsertEntry entry;
        if (ParseInsertEntry(remaining, entry.name, entry.content))
            entries.push_back(entry);
        else
            ++skipped;
    }
    if (skippedLines)
        *skippedLines = skipped;
    return entries;
}
