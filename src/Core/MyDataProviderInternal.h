// Helpers shared by the note store's source files; not for other callers.
#pragma once

#include "Core/MyDataProvider.h"

#include <cstdint>
#include <ctime>
#include <unordered_map>
#include <utility>
#include <vector>
#include <wx/datetime.h>
#include <wx/string.h>

// A stored local time ("%Y-%m-%d %H:%M:%S"); invalid unless the whole text
// parses as an ISO date and time separated by a blank.
wxDateTime ParseStoreTime(const wxString& text);
// The same for UTF-8 bytes straight from SQLite (null: invalid).
wxDateTime ParseStoreTime(const char* text, size_t length);

// ParseStoreTime for many times: remembers the offset from UTC of each day
// that holds no change of offset.
class StoreTimeParser
{
public:
    wxDateTime Parse(const char* text, size_t length);

private:
    bool WallToTime(int year, int month, int day, int hour, int minute, int second, time_t& out);
    std::unordered_map<int64_t, long> m_dayOffsets;
};
// The stored form of a local time.
wxString FormatStoreTime(const wxDateTime& time);

// Every row of notes3 in sibling order (by parent, position, id), with the
// range of each parent's children. One ordered read serves a whole walk.
struct MyDataProvider::TreeRows
{
    std::vector<int> id;
    std::vector<int> type;
    std::vector<wxString> name;
    std::vector<wxDateTime> created;
    std::vector<wxDateTime> modified;
    std::vector<wxString> note;
    std::unordered_map<int, std::pair<uint32_t, uint32_t>> children;

    std::pair<uint32_t, uint32_t> ChildrenOf(int parentId) const
    {
        const auto it = children.find(parentId);
        return it == children.end() ? std::pair<uint32_t, uint32_t>(0, 0) : it->second;
    }
};
