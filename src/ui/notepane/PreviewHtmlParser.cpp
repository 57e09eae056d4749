#include "ui/notepane/PreviewHtmlParser.h"

#include "ui/notepane/ExtentCacheDC.h"

PreviewHtmlParser::PreviewHtmlParser(wxHtmlWindowInterface* window) : wxHtmlWinParser(window) {}

PreviewHtmlParser::~PreviewHtmlParser() = default;

void PreviewHtmlParser::InitParser(const wxString& source)
{
    m_lastRealMeasures = 0;
    m_realDC = GetDC();
    if (m_cacheOn && m_realDC && !m_cacheDC)
    {
        m_cacheDC = std::make_unique<ExtentCacheDC>(*m_realDC);
        // The window sets its context with a font scale of 1.
        SetDC(m_cacheDC.get(), GetPixelScale(), 1.0);
    }
    wxHtmlWinParser::InitParser(source);
}

void PreviewHtmlParser::DoneParser()
{
    wxHtmlWinParser::DoneParser();
    if (m_cacheDC)
    {
        m_lastRealMeasures = m_cacheDC->GetRealMeasureCount();
        SetDC(m_realDC, GetPixelScale(), 1.0);
        m_cacheDC.reset();
    }
}
