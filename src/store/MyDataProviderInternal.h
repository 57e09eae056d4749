// Helpers shared by the note store's source files; not for other callers.
#pragma once

#include "store/MyDataProvider.h"
#include "store/StoredTextSearch.h"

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

// The test a search applies to each note: searchText is lower-cased already
// when matchCase is off.
struct MyDataProvider::RowSearch
{
    RowSearch(const wxString& searchText, bool matchCase, bool markdownAsPlainText,
              NoteReadProgress progress = NoteReadProgress())
        : text(searchText, matchCase, markdownAsPlainText), progress(std::move(progress))
    {
    }

    // Mutable: it keeps a buffer between rows.
    mutable StoredTextSearch text;
    NoteReadProgress progress;
};

// Every row of notes3 in sibling order (by parent, position, id), with the
// range of each parent's children. One ordered read serves a whole walk.
struct MyDataProvider::TreeRows
{
    std::vector<int> id;
    std::vector<int> type;
    std::vector<wxString> name;
    std::vector<wxDateTime> created;
    std::vector<wxDateTime> modified;
    // With a search: whether each row matches it.
    std::vector<char> matched;
    std::unordered_map<int, std::pair<uint32_t, uint32_t>> children;

    std::pair<uint32_t, uint32_t> ChildrenOf(int parentId) const
    {
        const auto it = children.find(parentId);
        return it == children.end() ? std::pair<uint32_t, uint32_t>(0, 0) : it->second;
    }

    // Depth first below parentId, siblings in order, without recursion (any
    // depth) and entering each row once (a cycle in pid cannot loop).
    // enter(row, parent's context) gives the context of the row's children;
    // leave(row, that context) runs after them.
    template <typename Context, typename Enter, typename Leave>
    void Walk(int parentId, const Context& root, Enter enter, Leave leave) const
    {
        struct Frame
        {
            uint32_t next;
            uint32_t end;
            Context context;
            uint32_t row;
            bool isRow;
        };
        std::vector<bool> visited(id.size(), false);
        std::vector<Frame> stack;
        const auto first = ChildrenOf(parentId);
        stack.push_back({first.first, first.second, root, 0, false});
        while (!stack.empty())
        {
            Frame& top = stack.back();
            if (top.next >= top.end)
            {
                Frame done = std::move(top);
                stack.pop_back();
                if (done.isRow)
                    leave(done.row, done.context);
                continue;
            }
            const uint32_t r = top.next++;
            if (visited[r])
                continue;
            visited[r] = true;
            Context context = enter(r, top.context);
            const auto range = ChildrenOf(id[r]);
            stack.push_back({range.first, range.second, std::move(context), r, true});
        }
    }
    template <typename Context, typename Enter>
    void Walk(int parentId, const Context& root, Enter enter) const
    {
        Walk(parentId, root, enter, [](uint32_t, const Context&) {});
    }
};
