// The note editor keeps its text as UTF-8 bytes while the note pane speaks
// UTF-16 code units. EditorPositionMap converts between the two with a cache
// of each line's UTF-16 length and the running sums before each line; edits
// mark only the touched lines for recounting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace EditorPositions
{
// The document as the map reads it: byte positions, lines split at "\n".
class TextSource
{
public:
    virtual ~TextSource() = default;
    virtual int64_t Length() const = 0;
    virtual int64_t LineCount() const = 0;
    virtual int64_t LineStart(int64_t line) const = 0;
    virtual int64_t LineFromPosition(int64_t position) const = 0;
    // Contiguous bytes of [start, start + length).
    virtual const char* Bytes(int64_t start, int64_t length) const = 0;
};

// UTF-16 code units of UTF-8 bytes (a four-byte sequence counts two).
int64_t CountUtf16(const char* bytes, size_t length);

class EditorPositionMap
{
public:
    explicit EditorPositionMap(const TextSource& source) : m_source(source) {}

    // Forget everything (a new text).
    void Reset();
    // After text was inserted at or deleted from position; linesAdded is
    // negative for removed lines.
    void OnTextChanged(int64_t position, int64_t linesAdded);

    // UTF-16 units before byte position (a position inside a character counts
    // from that character's start); clamped to the document.
    int64_t ToUtf16(int64_t position);
    // Byte position of a UTF-16 position: below 1 gives 0, at or beyond the
    // document's byte length or its UTF-16 length gives the end, inside a
    // surrogate pair gives the start of its character.
    int64_t ToBytes(int64_t utf16);
    int64_t Utf16Length();

private:
    void Sync();
    int64_t LineUnits(int64_t line);
    void EnsureSums(int64_t line);

    const TextSource& m_source;
    std::vector<int64_t> m_lineUnits; // -1 unknown
    std::vector<int64_t> m_sums;      // units before each line, valid below m_validSums
    int64_t m_validSums = 0;
};

// A TextSource over a string, for code that edits text without an editor.
class StringSource : public TextSource
{
public:
    explicit StringSource(std::string text = std::string());

    void SetText(std::string text);
    // Returns the number of lines added (negative when removed).
    int64_t Insert(int64_t position, std::string_view text);
    int64_t Delete(int64_t position, int64_t length);
    const std::string& Text() const { return m_text; }

    int64_t Length() const override { return static_cast<int64_t>(m_text.size()); }
    int64_t LineCount() const override { return static_cast<int64_t>(m_lineStarts.size()); }
    int64_t LineStart(int64_t line) const override;
    int64_t LineFromPosition(int64_t position) const override;
    const char* Bytes(int64_t start, int64_t) const override { return m_text.data() + start; }

private:
    void Index();

    std::string m_text;
    std::vector<int64_t> m_lineStarts;
};
} // namespace EditorPositions
