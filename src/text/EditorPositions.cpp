/*
 * Converts between UTF-8 byte positions and UTF-16 positions by finding the line first and then
 * counting only inside it. Line lengths and the sums before each line are filled in on demand, up
 * to the line a query needs. The text source must already hold the new text when a change is
 * reported, since the map reads line counts from it. The string-backed source rebuilds its line
 * index on every edit and returns the line difference that the map's change notice takes.
 */
#include "text/EditorPositions.h"

#include <algorithm>

namespace EditorPositions
{
int64_t CountUtf16(const char* bytes, size_t length)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    int64_t units = 0;
    // Each byte that is not a continuation byte (10xxxxxx) starts a character and counts one; a
    // lead byte from 0xF0 up adds the second half of a surrogate pair.
    for (size_t i = 0; i < length; ++i)
        units += ((p[i] & 0xC0) != 0x80) + (p[i] >= 0xF0);
    return units;
}

void EditorPositionMap::Reset()
{
    m_lineUnits.assign(static_cast<size_t>(m_source.LineCount()), -1);
    m_sums.assign(m_lineUnits.size(), 0);
    m_validSums = 0;
}

// The position must be where the edit began: its line is recounted, and lines added or removed are
// taken to follow directly after it. If the cached count plus linesAdded disagrees with the
// source, the whole cache is dropped.
void EditorPositionMap::OnTextChanged(int64_t position, int64_t linesAdded)
{
    const int64_t count = m_source.LineCount();
    const int64_t line = m_source.LineFromPosition(position);
    const auto known = static_cast<int64_t>(m_lineUnits.size());
    if (line < 0 || line >= count || known + linesAdded != count || line >= known)
    {
        Reset();
        return;
    }
    const auto at = m_lineUnits.begin() + line + 1;
    if (linesAdded > 0)
        m_lineUnits.insert(at, static_cast<size_t>(linesAdded), -1);
    else if (linesAdded < 0)
        m_lineUnits.erase(at, at - linesAdded);
    m_lineUnits[static_cast<size_t>(line)] = -1;
    m_sums.resize(m_lineUnits.size());
    m_validSums = std::min(m_validSums, line + 1);
}

void EditorPositionMap::Sync()
{
    // Notices only a changed line count. An edit within a line must be reported through
    // OnTextChanged, or its old length stays in use.
    if (static_cast<int64_t>(m_lineUnits.size()) != m_source.LineCount())
        Reset();
}

int64_t EditorPositionMap::LineUnits(int64_t line)
{
    int64_t& units = m_lineUnits[static_cast<size_t>(line)];
    if (units < 0)
    {
        const int64_t start = m_source.LineStart(line);
        // The range runs to the next line's start, so the line break is counted with its line and
        // the sums cover the whole text.
        const int64_t end =
            line + 1 < m_source.LineCount() ? m_source.LineStart(line + 1) : m_source.Length();
        units = end > start ? CountUtf16(m_source.Bytes(start, end - start), static_cast<size_t>(end - start))
                            : 0;
    }
    return units;
}

void EditorPositionMap::EnsureSums(int64_t line)
{
    for (int64_t i = m_validSums; i <= line; ++i)
        m_sums[static_cast<size_t>(i)] = i == 0 ? 0 : m_sums[static_cast<size_t>(i - 1)] + LineUnits(i - 1);
    m_validSums = std::max(m_validSums, line + 1);
}

int64_t EditorPositionMap::Utf16Length()
{
    Sync();
    if (m_lineUnits.empty())
        return 0;
    const auto last = static_cast<int64_t>(m_lineUnits.size()) - 1;
    EnsureSums(last);
    return m_sums[static_cast<size_t>(last)] + LineUnits(last);
}

int64_t EditorPositionMap::ToUtf16(int64_t position)
{
    Sync();
    const int64_t length = m_source.Length();
    position = std::clamp<int64_t>(position, 0, length);
    if (position == 0 || m_lineUnits.empty())
        return 0;
    // A UTF-8 character has at most three continuation bytes, so three steps back reach its start.
    for (int step = 0; step < 3 && position > 0 && position < length; ++step)
    {
        const auto c = static_cast<unsigned char>(*m_source.Bytes(position, 1));
        if ((c & 0xC0) != 0x80)
            break;
        --position;
    }
    const int64_t line = m_source.LineFromPosition(position);
    EnsureSums(line);
    const int64_t start = m_source.LineStart(line);
    const int64_t inLine = position > start ? CountUtf16(m_source.Bytes(start, position - start),
                                                         static_cast<size_t>(position - start))
                                            : 0;
    return m_sums[static_cast<size_t>(line)] + inLine;
}

int64_t EditorPositionMap::ToBytes(int64_t utf16)
{
    if (utf16 < 1)
        return 0;
    const int64_t length = m_source.Length();
    // UTF-16 never needs more units than UTF-8 needs bytes, so the first test settles far
    // positions without counting.
    if (utf16 >= length || utf16 >= Utf16Length())
        return length;
    // Utf16Length made every sum valid.
    const auto next = std::upper_bound(m_sums.begin(), m_sums.end(), utf16);
    const auto line = static_cast<int64_t>(next - m_sums.begin()) - 1;
    int64_t remaining = utf16 - m_sums[static_cast<size_t>(line)];
    int64_t position = m_source.LineStart(line);
    const int64_t end = line + 1 < m_source.LineCount() ? m_source.LineStart(line + 1) : length;
    const auto* p = reinterpret_cast<const unsigned char*>(m_source.Bytes(position, end - position));
    while (remaining > 0 && position < end)
    {
        const unsigned char c = *p;
        const int width = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        const int units = width == 4 ? 2 : 1;
        // The target lies between the halves of a surrogate pair. In the same text unit 2 stops
        // here at byte 1, the start of the four-byte character.
        if (units > remaining)
            break;
        remaining -= units;
        p += width;
        position += width;
    }
    return std::min(position, end);
}

StringSource::StringSource(std::string text) : m_text(std::move(text))
{
    Index();
}

void StringSource::SetText(std::string text)
{
    m_text = std::move(text);
    Index();
}

int64_t StringSource::Insert(int64_t position, std::string_view text)
{
    const int64_t before = LineCount();
    m_text.insert(static_cast<size_t>(position), text);
    Index();
    // Positive for each "\n" inserted; Delete returns the same difference, zero or negative.
    return LineCount() - before;
}

int64_t StringSource::Delete(int64_t position, int64_t length)
{
    const int64_t before = LineCount();
    m_text.erase(static_cast<size_t>(position), static_cast<size_t>(length));
    Index();
    return LineCount() - before;
}

int64_t StringSource::LineStart(int64_t line) const
{
    if (line < 0)
        return 0;
    if (line >= LineCount())
        return Length();
    return m_lineStarts[static_cast<size_t>(line)];
}

int64_t StringSource::LineFromPosition(int64_t position) const
{
    const auto next = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), position);
    return std::max<int64_t>(0, static_cast<int64_t>(next - m_lineStarts.begin()) - 1);
}

void StringSource::Index()
{
    m_lineStarts.assign(1, 0);
    for (size_t i = 0; i < m_text.size(); ++i)
        if (m_text[i] == '\n')
            m_lineStarts.push_back(static_cast<int64_t>(i + 1));
}
} // namespace EditorPositions
