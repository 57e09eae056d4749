// Helpers shared by the note store's source files; not for other callers.
#pragma once

#include "Core/MyDataProvider.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>
#include <wx/datetime.h>
#include <wx/string.h>

// A stored local time ("%Y-%m-%d %H:%M:%S"); invalid unless the whole text
// parses as an ISO date and time separated by a blank.
wxDateTime ParseStoreTime(const wxString& text);
// The stored form of a local time.
wxString FormatStoreTime(const wxDateTime& time);

// Every row of notes3 in sibling order (by parent, position, id), with the
// range of each parent's children. One ordered read serves a whole walk.
struct MyDataProvider::TreeRows
{
    std::vector<int> id;
    std::vector<int> type;
    std::vector<wxString> name;
    std::vector<wxString> created;
    std::vector<wxString> modified;
    std::vector<wxString> note;
    std::unordered_map<int, std::pair<uint32_t, uint32_t>> children;

    std::pair<uint32_t, uint32_t> ChildrenOf(int parentId) const
    {
        const auto it = children.find(parentId);
        return it == children.end() ? std::pair<uint32_t, uint32_t>(0, 0) : it->second;
    }
};
