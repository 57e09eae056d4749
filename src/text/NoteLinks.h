// Links to notes: "quillmark://" or "qm://" followed by a target.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <wx/string.h>

// Positions are UTF-16 indices.
struct NoteLinkSpan
{
    size_t start = 0;
    size_t end = 0;
    bool found = false;
};

NoteLinkSpan FindNoteLink(const wxString& text, size_t from);
NoteLinkSpan FindNoteLink(const std::u16string& text, size_t from);
// Same over UTF-8 bytes; positions are byte offsets.
NoteLinkSpan FindNoteLinkUtf8(std::string_view text, size_t from);
wxString GetNoteLinkAt(const wxString& text, size_t position);
size_t GetNoteLinkPrefixLength(const wxString& text);
