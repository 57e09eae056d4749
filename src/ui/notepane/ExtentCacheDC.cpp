/*
 * Wraps a wxDC so that text measured once in a font is answered from memory the next time. The
 * implementation passes drawing on to the real context and keeps its own copy of pens, colours and
 * mapping, which the base class getters read. Font changes are only noted and reach the real
 * context when it must measure or draw text. Extents are stored per font and dropped when scale,
 * map mode, transform or layout direction changes. The real context is borrowed: it must stay
 * alive while in use, or be replaced through SetReal.
 */
#include "ui/notepane/ExtentCacheDC.h"

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>
#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/region.h>

namespace
{
// Holds all four values from one measurement, so a caller that wants only the width also pays for
// a later one that wants the descent.
struct Extent
{
    wxCoord width = 0;
    wxCoord height = 0;
    wxCoord descent = 0;
    wxCoord externalLeading = 0;
};

// Extents of one font. The font is kept so that its data, whose address
// identifies it, stays alive as long as the entry.
struct FontEntry
{
    wxFont font;
    // Keyed by the exact string. Nothing is evicted singly; the map grows until Forget drops all
    // the fonts together.
    std::unordered_map<wxString, Extent, wxStringHash, wxStringEqual> extents;
    // Below zero means not measured yet, here and for the width.
    wxCoord charHeight = -1;
    wxCoord charWidth = -1;
};

// Each override follows one of three patterns: pass the call on, pass it on and mirror the new
// state, or answer from the cache. A new override that changes the size of text must also call
// Forget, and one that uses the current font must call SyncFont first.
class ExtentCacheDCImpl : public wxDCImpl
{
public:
    // Starts as a mirror of the real context, because getters that are not overridden, such as
    // GetFont and GetPen, read these members. Both sides hold the same font at this point, so
    // m_realFontStale can start as false.
    ExtentCacheDCImpl(wxDC* owner, wxDCImpl* real) : wxDCImpl(owner), m_real(real)
    {
        m_ok = real->IsOk();
        SetWindow(real->GetWindow());
        m_font = real->GetFont();
        m_pen = real->GetPen();
        m_brush = real->GetBrush();
        m_backgroundBrush = real->GetBackground();
        m_backgroundMode = real->GetBackgroundMode();
        m_textForegroundColour = real->GetTextForeground();
        m_textBackgroundColour = real->GetTextBackground();
        m_logicalFunction = real->GetLogicalFunction();
        m_mappingMode = real->GetMapMode();
        real->GetUserScale(&m_userScaleX, &m_userScaleY);
        real->GetLogicalScale(&m_logicalScaleX, &m_logicalScaleY);
        real->DoGetLogicalOrigin(&m_logicalOriginX, &m_logicalOriginY);
        real->DoGetDeviceOrigin(&m_deviceOriginX, &m_deviceOriginY);
        m_contentScaleFactor = real->GetContentScaleFactor();
        // Derives the combined scale from the factors copied above: a user scale of 2 and a
        // logical scale of 1.5 give 3.
        ComputeScaleAndOrigin();
    }

    // Counts the misses of DoGetTextExtent only; character sizes, font metrics and partial extents
    // are not included. Forget does not reset it.
    std::size_t RealMeasureCount() const { return m_realMeasures; }

    // Keeps the cached extents, which is the point of swapping contexts instead of building a new
    // wrapper. The new context must therefore measure like the old one, with the same mapping and
    // resolution. Of the mirrored state only the font is sent over, at the next SyncFont; pen,
    // brush, colours and origins remain as the new context has them.
    void SetReal(wxDCImpl* real)
    {
        m_real = real;
        m_ok = real->IsOk();
        m_realFontStale = true;
    }

    // Adds up the strings of all fonts, so a word measured in two fonts counts twice.
    std::size_t CachedCount() const
    {
        std::size_t n = 0;
        for (const auto& entry : m_fonts)
            n += entry->extents.size();
        return n;
    }

    // These questions go to the real context each time, so after SetReal they are answered by the
    // new one.
    bool IsOk() const override { return m_real->IsOk(); }
    bool CanDrawBitmap() const override { return m_real->CanDrawBitmap(); }
    bool CanGetTextExtent() const override { return m_real->CanGetTextExtent(); }
    void* GetCairoContext() const override { return m_real->GetCairoContext(); }
    void* GetHandle() const override { return m_real->GetHandle(); }
    void DoGetSize(int* width, int* height) const override { m_real->DoGetSize(width, height); }
    void DoGetSizeMM(int* width, int* height) const override { m_real->DoGetSizeMM(width, height); }
    int GetDepth() const override { return m_real->GetDepth(); }
    wxSize GetPPI() const override { return m_real->GetPPI(); }
    double GetContentScaleFactor() const override { return m_real->GetContentScaleFactor(); }
    wxLayoutDirection GetLayoutDirection() const override { return m_real->GetLayoutDirection(); }
    void SetLayoutDirection(wxLayoutDirection dir) override
    {
        m_real->SetLayoutDirection(dir);
        Forget();
    }

    // The real context gets the font only when it has to measure or draw
    // with it: the parser changes fonts far more often than it meets new words.
    void SetFont(const wxFont& font) override
    {
        m_font = font;
        // The next lookup has to find the entry of the new font. Entries of earlier fonts stay, so
        // switching back to one finds its words already measured.
        m_current = nullptr;
        m_realFontStale = true;
    }
    void SetPen(const wxPen& pen) override
    {
        m_real->SetPen(pen);
        // Mirrored for the base class getter, which does not ask the real context; the setters
        // below do the same.
        m_pen = pen;
    }
    void SetBrush(const wxBrush& brush) override
    {
        m_real->SetBrush(brush);
        m_brush = brush;
    }
    void SetBackground(const wxBrush& brush) override
    {
        m_real->SetBackground(brush);
        m_backgroundBrush = brush;
    }
    void SetBackgroundMode(int mode) override
    {
        m_real->SetBackgroundMode(mode);
        m_backgroundMode = mode;
    }
    void SetTextForeground(const wxColour& colour) override
    {
        m_real->SetTextForeground(colour);
        wxDCImpl::SetTextForeground(colour);
    }
    void SetTextBackground(const wxColour& colour) override
    {
        m_real->SetTextBackground(colour);
        wxDCImpl::SetTextBackground(colour);
    }
    void SetPalette(const wxPalette& palette) override { m_real->SetPalette(palette); }
    void SetLogicalFunction(wxRasterOperationMode function) override
    {
        m_real->SetLogicalFunction(function);
        m_logicalFunction = function;
    }

    // Extents are in logical units: any change of the mapping drops them.
    void SetMapMode(wxMappingMode mode) override
    {
        m_real->SetMapMode(mode);
        // The qualified call updates this object's own mapping, so conversions made by the base
        // class agree with the real context.
        wxDCImpl::SetMapMode(mode);
        Forget();
    }
    void SetUserScale(double x, double y) override
    {
        m_real->SetUserScale(x, y);
        wxDCImpl::SetUserScale(x, y);
        // An extent stored under the old scale would be wrong from here on, so the words are
        // measured afresh.
        Forget();
    }
    void SetLogicalScale(double x, double y) override
    {
        m_real->SetLogicalScale(x, y);
        wxDCImpl::SetLogicalScale(x, y);
        Forget();
    }
    // Moving the origin shifts text without resizing it, so the cache survives this and the device
    // origin setters below.
    void SetLogicalOrigin(wxCoord x, wxCoord y) override
    {
        m_real->SetLogicalOrigin(x, y);
        wxDCImpl::SetLogicalOrigin(x, y);
    }
    void SetDeviceOrigin(wxCoord x, wxCoord y) override
    {
        m_real->SetDeviceOrigin(x, y);
        wxDCImpl::SetDeviceOrigin(x, y);
    }
    void SetDeviceLocalOrigin(wxCoord x, wxCoord y) override
    {
        m_real->SetDeviceLocalOrigin(x, y);
        wxDCImpl::SetDeviceLocalOrigin(x, y);
    }
    void SetAxisOrientation(bool xLeftRight, bool yBottomUp) override
    {
        m_real->SetAxisOrientation(xLeftRight, yBottomUp);
        wxDCImpl::SetAxisOrientation(xLeftRight, yBottomUp);
    }
    bool CanUseTransformMatrix() const override { return m_real->CanUseTransformMatrix(); }
    bool SetTransformMatrix(const wxAffineMatrix2D& matrix) override
    {
        // Dropped before the result is known: a matrix that the real context refuses costs some
        // new measurements but never leaves stale extents.
        Forget();
        return m_real->SetTransformMatrix(matrix);
    }
    wxAffineMatrix2D GetTransformMatrix() const override { return m_real->GetTransformMatrix(); }
    void ResetTransformMatrix() override
    {
        Forget();
        m_real->ResetTransformMatrix();
    }

    wxCoord GetCharHeight() const override
    {
        // The reference stays valid through the call, since SyncFont does not touch the cache.
        FontEntry& entry = Current();
        if (entry.charHeight < 0)
        {
            SyncFont();
            entry.charHeight = m_real->GetCharHeight();
        }
        return entry.charHeight;
    }
    wxCoord GetCharWidth() const override
    {
        FontEntry& entry = Current();
        if (entry.charWidth < 0)
        {
            SyncFont();
            entry.charWidth = m_real->GetCharWidth();
        }
        return entry.charWidth;
    }
    void DoGetFontMetrics(int* height, int* ascent, int* descent, int* internalLeading, int* externalLeading,
                          int* averageWidth) const override
    {
        // Not cached, so the real context must have the current font before each call.
        SyncFont();
        m_real->DoGetFontMetrics(height, ascent, descent, internalLeading, externalLeading, averageWidth);
    }
    // Looks the string up under the given font, or under the current one, and asks the real
    // context only on a miss. Measuring one word in font A, then in B, then again in A costs two
    // real measurements, as long as both uses of A share their font data and no mapping change
    // comes between.
    void DoGetTextExtent(const wxString& string, wxCoord* x, wxCoord* y, wxCoord* descent,
                         wxCoord* externalLeading, const wxFont* theFont) const override
    {
        // A missing or invalid font falls back to the current one.
        FontEntry& entry = theFont && theFont->IsOk() ? Entry(*theFont) : Current();
        auto found = entry.extents.find(string);
        if (found == entry.extents.end())
        {
            Extent e;
            ++m_realMeasures;
            // Without a font argument the real context measures with its own font, which may still
            // be an earlier one.
            SyncFont();
            // Asks for all the values, whatever this caller wants, because the entry has to serve
            // later callers too.
            m_real->DoGetTextExtent(string, &e.width, &e.height, &e.descent, &e.externalLeading, theFont);
            found = entry.extents.emplace(string, e).first;
        }
        const Extent& e = found->second;
        // Each result is optional, so a null pointer is skipped.
        if (x)
            *x = e.width;
        if (y)
            *y = e.height;
        if (descent)
            *descent = e.descent;
        if (externalLeading)
            *externalLeading = e.externalLeading;
    }
    bool DoGetPartialTextExtents(const wxString& text, wxArrayInt& widths) const override
    {
        // The widths of the prefixes are measured every time; only whole strings are cached.
        SyncFont();
        return m_real->DoGetPartialTextExtents(text, widths);
    }

    // Clipping, shapes, bitmaps and blits go straight through. Of the drawing calls, just the two
    // for text need the font brought up to date first.
    void Clear() override { m_real->Clear(); }
    void DoSetClippingRegion(wxCoord x, wxCoord y, wxCoord w, wxCoord h) override
    {
        m_real->DoSetClippingRegion(x, y, w, h);
    }
    void DoSetDeviceClippingRegion(const wxRegion& region) override
    {
        m_real->DoSetDeviceClippingRegion(region);
    }
    bool DoGetClippingRect(wxRect& rect) const override { return m_real->DoGetClippingRect(rect); }
    void DestroyClippingRegion() override { m_real->DestroyClippingRegion(); }

    bool DoFloodFill(wxCoord x, wxCoord y, const wxColour& col, wxFloodFillStyle style) override
    {
        return m_real->DoFloodFill(x, y, col, style);
    }
    void DoGradientFillLinear(const wxRect& rect, const wxColour& initialColour, const wxColour& destColour,
                              wxDirection direction) override
    {
        m_real->DoGradientFillLinear(rect, initialColour, destColour, direction);
    }
    void DoGradientFillConcentric(const wxRect& rect, const wxColour& initialColour,
                                  const wxColour& destColour, const wxPoint& centre) override
    {
        m_real->DoGradientFillConcentric(rect, initialColour, destColour, centre);
    }
    bool DoGetPixel(wxCoord x, wxCoord y, wxColour* col) const override
    {
        return m_real->DoGetPixel(x, y, col);
    }
    void DoDrawPoint(wxCoord x, wxCoord y) override { m_real->DoDrawPoint(x, y); }
    void DoDrawLine(wxCoord x1, wxCoord y1, wxCoord x2, wxCoord y2) override
    {
        m_real->DoDrawLine(x1, y1, x2, y2);
    }
    void DoDrawArc(wxCoord x1, wxCoord y1, wxCoord x2, wxCoord y2, wxCoord xc, wxCoord yc) override
    {
        m_real->DoDrawArc(x1, y1, x2, y2, xc, yc);
    }
    void DoDrawCheckMark(wxCoord x, wxCoord y, wxCoord width, wxCoord height) override
    {
        m_real->DoDrawCheckMark(x, y, width, height);
    }
    void DoDrawEllipticArc(wxCoord x, wxCoord y, wxCoord w, wxCoord h, double sa, double ea) override
    {
        m_real->DoDrawEllipticArc(x, y, w, h, sa, ea);
    }
    void DoDrawRectangle(wxCoord x, wxCoord y, wxCoord width, wxCoord height) override
    {
        m_real->DoDrawRectangle(x, y, width, height);
    }
    void DoDrawRoundedRectangle(wxCoord x, wxCoord y, wxCoord width, wxCoord height, double radius) override
    {
        m_real->DoDrawRoundedRectangle(x, y, width, height, radius);
    }
    void DoDrawEllipse(wxCoord x, wxCoord y, wxCoord width, wxCoord height) override
    {
        m_real->DoDrawEllipse(x, y, width, height);
    }
    void DoCrossHair(wxCoord x, wxCoord y) override { m_real->DoCrossHair(x, y); }
    void DoDrawIcon(const wxIcon& icon, wxCoord x, wxCoord y) override { m_real->DoDrawIcon(icon, x, y); }
    void DoDrawBitmap(const wxBitmap& bmp, wxCoord x, wxCoord y, bool useMask) override
    {
        m_real->DoDrawBitmap(bmp, x, y, useMask);
    }
    void DoDrawText(const wxString& text, wxCoord x, wxCoord y) override
    {
        // The delayed SetFont is made up for here; without it the text would appear in the last
        // font the real context was given.
        SyncFont();
        m_real->DoDrawText(text, x, y);
    }
    void DoDrawRotatedText(const wxString& text, wxCoord x, wxCoord y, double angle) override
    {
        SyncFont();
        m_real->DoDrawRotatedText(text, x, y, angle);
    }
    bool DoBlit(wxCoord xdest, wxCoord ydest, wxCoord width, wxCoord height, wxDC* source, wxCoord xsrc,
                wxCoord ysrc, wxRasterOperationMode rop, bool useMask, wxCoord xsrcMask,
                wxCoord ysrcMask) override
    {
        return m_real->DoBlit(xdest, ydest, width, height, source, xsrc, ysrc, rop, useMask, xsrcMask,
                              ysrcMask);
    }
    bool DoStretchBlit(wxCoord xdest, wxCoord ydest, wxCoord dstWidth, wxCoord dstHeight, wxDC* source,
                       wxCoord xsrc, wxCoord ysrc, wxCoord srcWidth, wxCoord srcHeight,
                       wxRasterOperationMode rop, bool useMask, wxCoord xsrcMask, wxCoord ysrcMask) override
    {
        return m_real->DoStretchBlit(xdest, ydest, dstWidth, dstHeight, source, xsrc, ysrc, srcWidth,
                                     srcHeight, rop, useMask, xsrcMask, ysrcMask);
    }
    wxBitmap DoGetAsBitmap(const wxRect* subrect) const override { return m_real->DoGetAsBitmap(subrect); }
    void DoDrawLines(int n, const wxPoint points[], wxCoord xoffset, wxCoord yoffset) override
    {
        m_real->DoDrawLines(n, points, xoffset, yoffset);
    }
    void DoDrawPolygon(int n, const wxPoint points[], wxCoord xoffset, wxCoord yoffset,
                       wxPolygonFillMode fillStyle) override
    {
        m_real->DoDrawPolygon(n, points, xoffset, yoffset, fillStyle);
    }
    void DoDrawPolyPolygon(int n, const int count[], const wxPoint points[], wxCoord xoffset, wxCoord yoffset,
                           wxPolygonFillMode fillStyle) override
    {
        m_real->DoDrawPolyPolygon(n, count, points, xoffset, yoffset, fillStyle);
    }
    wxGraphicsContext* GetGraphicsContext() const override { return m_real->GetGraphicsContext(); }
    void SetGraphicsContext(wxGraphicsContext* ctx) override { m_real->SetGraphicsContext(ctx); }

private:
    // Finds or creates the entry for a font by the address of its shared data. Copies of one
    // wxFont share that data and so share an entry, while an equal font built separately gets its
    // own. That costs a second measurement but never gives a wrong extent.
    FontEntry& Entry(const wxFont& font) const
    {
        const void* key = font.GetRefData();
        auto found = m_byFont.find(key);
        if (found != m_byFont.end())
            return *found->second;
        m_fonts.push_back(std::make_unique<FontEntry>());
        // This copy holds a reference to the data, so the address cannot be reused for another
        // font while it serves as the key.
        m_fonts.back()->font = font;
        // The map holds plain pointers. They survive growth of m_fonts because the vector moves
        // only the unique_ptrs, not the entries.
        m_byFont.emplace(key, m_fonts.back().get());
        return *m_fonts.back();
    }

    // Resolves the entry on first need and remembers it, so a run of words in one font does a
    // single lookup by font. SetFont and Forget clear the pointer.
    FontEntry& Current() const
    {
        if (!m_current)
            m_current = &Entry(m_font);
        return *m_current;
    }

    // Each function that lets the real context use its own font calls this first. Several SetFont
    // calls in a row thus cost the real context one change, to the last font.
    void SyncFont() const
    {
        if (!m_realFontStale)
            return;
        m_real->SetFont(m_font);
        m_realFontStale = false;
    }

    // All three go together: m_byFont and m_current point into m_fonts and would dangle if only
    // the vector were cleared. No FontEntry reference may be held across this call. The font of
    // the real context is unaffected, so m_realFontStale is left alone.
    void Forget()
    {
        m_byFont.clear();
        m_fonts.clear();
        m_current = nullptr;
    }

    wxDCImpl* m_real;
    // Mutable, because measuring is const in wxDCImpl and yet has to fill the cache.
    mutable std::vector<std::unique_ptr<FontEntry>> m_fonts;
    mutable std::unordered_map<const void*, FontEntry*> m_byFont;
    mutable FontEntry* m_current = nullptr;
    mutable std::size_t m_realMeasures = 0;
    mutable bool m_realFontStale = false;
};
} // namespace

// wxDC takes ownership of the new implementation, while the one inside real still belongs to real.
// Passing this early is fine, as the implementation only stores it as its owner.
ExtentCacheDC::ExtentCacheDC(wxDC& real) : wxDC(new ExtentCacheDCImpl(this, real.GetImpl())) {}

void ExtentCacheDC::SetReal(wxDC& real)
{
    // The cast holds because the constructor installs this type of implementation.
    static_cast<ExtentCacheDCImpl*>(GetImpl())->SetReal(real.GetImpl());
}

std::size_t ExtentCacheDC::GetRealMeasureCount() const
{
    return static_cast<const ExtentCacheDCImpl*>(GetImpl())->RealMeasureCount();
}

std::size_t ExtentCacheDC::GetCachedCount() const
{
    return static_cast<const ExtentCacheDCImpl*>(GetImpl())->CachedCount();
}
