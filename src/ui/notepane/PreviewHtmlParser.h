// The preview window's HTML parser: while it builds the cells of a page, it
// measures words through an ExtentCacheDC over the window's device context,
// so that each distinct (font, word) pair is measured once per page.
//
// A long page can be parsed in parts: after BeginParts(), Parse() of the
// page's head leaves the page open, ParsePart() adds the cells of each
// following part with the state the whole page would have at that point, and
// FinishParts() closes the page as one Parse() of the whole would have.
#pragma once

#include <cstddef>
#include <memory>
#include <wx/html/winpars.h>

class ExtentCacheDC;

class PreviewHtmlParser : public wxHtmlWinParser
{
public:
    explicit PreviewHtmlParser(wxHtmlWindowInterface* window);
    ~PreviewHtmlParser() override;

    void InitParser(const wxString& source) override;
    void DoneParser() override;
    wxObject* GetProduct() override;

    // Measures through the real context alone when off (on by default).
    void SetExtentCache(bool on) { m_cacheOn = on; }
    // Real measurements of the last page parsed with the cache (0 without).
    std::size_t GetLastRealMeasureCount() const { return m_lastRealMeasures; }

    // The next Parse() parses the head of a page and leaves it open.
    void BeginParts();
    // Whether a page is open (or about to be) for more parts.
    bool InParts() const { return m_parts != Parts::None; }
    // Parses a part of the open page into its cells, measuring through dc.
    void ParsePart(const wxString& part, wxDC& dc);
    // Closes the open page; its top cell, the one Parse() of the head gave,
    // is complete.
    void FinishParts();
    // Drops the open page; its cells stay with their owner.
    void AbortParts();
    // The font scale of the parts' context without the cache (1 by default).
    void SetPartsFontScale(double scale) { m_partsFontScale = scale; }

private:
    enum class Parts
    {
        None,
        Head,
        Open
    };

    void CloseParts();

    std::unique_ptr<ExtentCacheDC> m_cacheDC;
    wxDC* m_realDC = nullptr;
    bool m_cacheOn = true;
    std::size_t m_lastRealMeasures = 0;
    Parts m_parts = Parts::None;
    double m_partsFontScale = 1.0;
};
