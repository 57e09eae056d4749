// A device context for measuring text that remembers the extent of every
// (font, string) pair it measured and forwards everything else to a real
// device context. The HTML parser measures each word it meets; with this
// context the cost grows with the distinct words of a page, not with its words.
#pragma once

#include <cstddef>
#include <wx/dc.h>

class ExtentCacheDC : public wxDC
{
public:
    // The real context must outlive this one, or be replaced before it ends.
    explicit ExtentCacheDC(wxDC& real);

    // Measures and draws through another real context of the same kind from
    // now on, keeping what was measured.
    void SetReal(wxDC& real);

    // Measurements handed to the real context.
    std::size_t GetRealMeasureCount() const;
    // Distinct (font, string) pairs measured.
    std::size_t GetCachedCount() const;
};
