// The preview window's HTML parser: while it builds the cells of a page, it
// measures words through an ExtentCacheDC over the window's device context,
// so that each distinct (font, word) pair is measured once per page.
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

    // Measures through the real context alone when off (on by default).
    void SetExtentCache(bool on) { m_cacheOn = on; }
    // Real measurements of the last page parsed with the cache (0 without).
    std::size_t GetLastRealMeasureCount() const { return m_lastRealMeasures; }

private:
    std::unique_ptr<ExtentCacheDC> m_cacheDC;
    wxDC* m_realDC = nullptr;
    bool m_cacheOn = true;
    std::size_t m_lastRealMeasures = 0;
};
