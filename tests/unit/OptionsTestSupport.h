// Every entry of a configuration as path -> value, to compare before and after a save.
#pragma once

#include <map>
#include <string>
#include <wx/config.h>

namespace OptionsTest
{
// Adds the entries of one group to the map, then calls itself for each child group.
inline void CollectEntries(wxConfigBase& config, const wxString& group,
                           std::map<std::string, std::string>& out)
{
    const wxString old = config.GetPath();
    config.SetPath(group);
    wxString name;
    long index = 0;
    for (bool more = config.GetFirstEntry(name, index); more; more = config.GetNextEntry(name, index))
        out[(group + "/" + name).utf8_string()] = config.Read(name, wxString()).utf8_string();
    // The names are gathered before descending, because the recursive calls move the current path
    // that the enumeration works on.
    std::vector<wxString> groups;
    for (bool more = config.GetFirstGroup(name, index); more; more = config.GetNextGroup(name, index))
        groups.push_back(name);
    // The root counts as an empty prefix here, so Options becomes /Options and not //Options.
    for (const wxString& child : groups)
        CollectEntries(config, (group == "/" ? wxString() : group) + "/" + child, out);
    // Putting the path back leaves the configuration as the caller had it.
    config.SetPath(old);
}

inline std::map<std::string, std::string> Entries(wxConfigBase& config)
{
    std::map<std::string, std::string> out;
    CollectEntries(config, "/", out);
    return out;
}
} // namespace OptionsTest
