// The list of recently used databases kept in /Options/RecentDatabases and the
// ".db" rule of the database file chooser. Window-free.
#pragma once

#include <vector>
#include <wx/string.h>

namespace RecentDatabases
{
constexpr size_t kMaxEntries = 5;
extern const char kSeparator[];
extern const char kConfigKey[];

// The entries of the stored text: split at the separator, empty pieces kept,
// a trailing empty piece dropped.
std::vector<wxString> Split(const wxString& stored);
// The stored text after switching from previous to target: target (ignoring
// case) leaves the list, previous goes first, at most five entries remain.
wxString AfterSwitch(const wxString& stored, const wxString& target, const wxString& previous);
// A chosen file name with ".db" appended unless it ends so (any case).
wxString WithDatabaseExtension(const wxString& path);
} // namespace RecentDatabases
