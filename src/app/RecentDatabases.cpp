/*
 * Turns the stored list of databases into entries and back; AfterSwitch splits the text, reorders
 * it and joins it again.
 */
#include "app/RecentDatabases.h"

namespace RecentDatabases
{
const char kSeparator[] = "DBS-SEPARATOR;";
const char kConfigKey[] = "/Options/RecentDatabases";

std::vector<wxString> Split(const wxString& stored)
{
    std::vector<wxString> entries;
    const wxString separator(kSeparator);
    size_t start = 0;
    while (start < stored.length())
    {
        const size_t found = stored.find(separator, start);
        if (found == wxString::npos)
        {
            entries.push_back(stored.substr(start));
            break;
        }
        entries.push_back(stored.substr(start, found - start));
        // For "a" and one separator, start becomes 1 + 14 = 15, the text's length, so the loop
        // ends without an empty last entry.
        start = found + separator.length();
    }
    return entries;
}

wxString AfterSwitch(const wxString& stored, const wxString& target, const wxString& previous)
{
    std::vector<wxString> entries = Split(stored);
    for (auto it = entries.begin(); it != entries.end(); ++it)
    {
        if (it->IsSameAs(target, false))
        {
            entries.erase(it);
            // Erasing invalidates the iterator, so the loop must stop here.
            break;
        }
    }
    entries.insert(entries.begin(), previous);
    wxString text;
    // The entries beyond kMaxEntries, the oldest ones, are dropped, and each kept entry ends with
    // a separator.
    for (size_t i = 0; i < entries.size() && i < kMaxEntries; ++i)
        text += entries[i] + kSeparator;
    return text;
}

wxString WithDatabaseExtension(const wxString& path)
{
    if (path.Lower().EndsWith(".db"))
        return path;
    return path + ".db";
}
} // namespace RecentDatabases
