// A note's type by the number the notes table holds in its "type" column.
// Any other number found there reads as plain text.
#pragma once

#include <cstdint>

enum class NoteType : int
{
    PlainText = 1,
    Markdown = 2,
};

constexpr int ToStored(NoteType type)
{
    return static_cast<int>(type);
}

constexpr int StoredNoteType(bool markdown)
{
    return ToStored(markdown ? NoteType::Markdown : NoteType::PlainText);
}

constexpr bool IsMarkdownNoteType(int64_t stored)
{
    return stored == ToStored(NoteType::Markdown);
}
