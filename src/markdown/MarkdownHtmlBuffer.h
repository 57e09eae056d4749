// The renderer's output: UTF-8 bytes appended without a capacity check per
// piece, and the HTML escaping of text written straight into it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace MarkdownHtml
{
class HtmlBuffer
{
public:
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::string_view view() const { return std::string_view(m_text.data(), m_size); }
    void clear() { m_size = 0; }
    void reserve(size_t n)
    {
        if (n > m_text.size())
            m_text.resize(n);
    }
    // Room for n more bytes at the end; Commit says how many were written.
    [[gnu::always_inline]] char* Room(size_t n)
    {
        if (m_text.size() - m_size < n)
            Grow(n);
        return m_text.data() + m_size;
    }
    void Commit(const char* end) { m_size = static_cast<size_t>(end - m_text.data()); }
    [[gnu::always_inline]] HtmlBuffer& append(std::string_view text)
    {
        if (!text.empty())
        {
            std::memcpy(Room(text.size()), text.data(), text.size());
            m_size += text.size();
        }
        return *this;
    }
    HtmlBuffer& operator+=(std::string_view text) { return append(text); }
    [[gnu::always_inline]] void push_back(char c)
    {
        *Room(1) = c;
        ++m_size;
    }
    // Cuts the text back to n bytes (n <= size()).
    void Truncate(size_t n) { m_size = std::min(n, m_size); }
    // Takes text as the whole content.
    void Assign(std::string&& text)
    {
        m_text = std::move(text);
        m_size = m_text.size();
    }
    // The storage, for reuse from one rendering to the next.
    std::string& Storage() { return m_text; }

private:
    void Grow(size_t n);

    std::string m_text; // its size is the capacity
    size_t m_size = 0;
};

// Appends text with '"', '&', '<' and '>' written as entities.
void AppendEscaped(HtmlBuffer& out, std::string_view text);
} // namespace MarkdownHtml
