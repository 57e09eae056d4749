// A plain substring search in UTF-8 bytes that decides as lower-casing a
// string of them would (wxString::MakeLower: towlower of each character),
// without making the string.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <wx/string.h>

class FoldedUtf8Search
{
public:
    // needle is lower-cased already unless matchCase.
    FoldedUtf8Search(const wxString& needle, bool matchCase);

    // Whether the bytes, as text, contain the needle; no value when they are
    // not valid UTF-8 or hold a character the search does not take on
    // trust (a zero byte): the caller then tests a string of them.
    std::optional<bool> Contains(const char* bytes, size_t length);
    bool Empty() const { return m_needle.empty(); }

private:
    std::string m_needle;
    bool m_matchCase;
    // Each ASCII byte lower-cased, or -1 where the byte needs the slow test.
    std::array<short, 128> m_ascii{};
    std::string m_folded;
};
