#include "ui/notepane/PreviewHtmlParser.h"

#include "ui/notepane/ExtentCacheDC.h"

#include <wx/html/htmlcell.h>

namespace
{
// The source a page built in parts leaves; the window keeps that page's
// text for a font change, which parses the source again.
const char kEmptyPage[] = "<html><body></body></html>";

// A container that holds nothing but formatting, as the framework judges
// leading space.
bool HoldsOnlyFormatting(const wxHtmlContainerCell* container)
{
    for (const wxHtmlCell* c = container->GetFirstChild(); c; c = c->GetNext())
        if (!c->IsTerminalCell() || !c->IsFormattingCell())
            return false;
    return true;
}
} // namespace

PreviewHtmlParser::PreviewHtmlParser(wxHtmlWindowInterface* window) : wxHtmlWinParser(window) {}

PreviewHtmlParser::~PreviewHtmlParser() = default;

void PreviewHtmlParser::InitParser(const wxString& source)
{
    if (m_parts == Parts::Open)
        AbortParts();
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
    if (m_parts == Parts::Open)
        return;
    wxHtmlWinParser::DoneParser();
    if (m_cacheDC)
    {
        m_lastRealMeasures = m_cacheDC->GetRealMeasureCount();
        SetDC(m_realDC, GetPixelScale(), 1.0);
        m_cacheDC.reset();
    }
}

wxObject* PreviewHtmlParser::GetProduct()
{
    if (m_parts != Parts::Head)
        return wxHtmlWinParser::GetProduct();
    m_parts = Parts::Open;
    wxHtmlContainerCell* top = GetContainer();
    while (top->GetParent())
        top = top->GetParent();
    // The page's leading space goes as it will at the end, once a closed
    // container shows which one begins the page.
    for (wxHtmlCell* c = top->GetFirstChild(); c && c != GetContainer(); c = c->GetNext())
    {
        if (c->IsTerminalCell())
            break;
        if (!HoldsOnlyFormatting(static_cast<wxHtmlContainerCell*>(c)))
        {
            top->RemoveExtraSpacing(true, false);
            break;
        }
    }
    return top;
}

void PreviewHtmlParser::BeginParts()
{
    if (m_parts == Parts::Open)
        AbortParts();
    m_parts = Parts::Head;
}

void PreviewHtmlParser::ParsePart(const wxString& part, wxDC& dc)
{
    if (m_parts != Parts::Open)
        return;
    // The window lets go of its context once a page is parsed.
    if (m_cacheDC)
    {
        m_cacheDC->SetReal(dc);
        SetDC(m_cacheDC.get(), GetPixelScale(), 1.0);
    }
    else
        SetDC(&dc, GetPixelScale(), m_partsFontScale);
    CreateCurrentFont();
    SetSource(part);
    DoParsing();
}

void PreviewHtmlParser::FinishParts()
{
    if (m_parts != Parts::Open)
    {
        m_parts = Parts::None;
        return;
    }
    m_parts = Parts::None;
    wxHtmlWinParser::GetProduct();
    CloseParts();
}

void PreviewHtmlParser::AbortParts()
{
    const bool open = m_parts == Parts::Open;
    m_parts = Parts::None;
    if (open)
        CloseParts();
}

void PreviewHtmlParser::CloseParts()
{
    SetSource(kEmptyPage);
    // The window's context of the head is gone: measure nothing through it.
    m_realDC = nullptr;
    DoneParser();
}
