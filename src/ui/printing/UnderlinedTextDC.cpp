/*
 * Draws text as the page's own DC does, but fills the underlines itself. For chooses by the kind
 * of DC: a GTK printer DC gets a PageDC, another DC that draws through cairo gets a PreviewDC on
 * the same cairo context, and the rest get null. Both kinds draw underlined text in two passes,
 * first the glyphs with a copy of the font that has no underline, then a bar from FillUnderline,
 * measured in a Pango layout kept apart from the page's scale. Without GTK, For returns null.
 */
#include "ui/printing/UnderlinedTextDC.h"

#ifdef __WXGTK__
#include <cairo.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>
#include <wx/dcprint.h>
#include <wx/fontutil.h>
#include <wx/dcgraph.h>
#include <wx/graphics.h>
#include <wx/gtk/print.h>
#endif

namespace UnderlinedTextDC
{
#ifdef __WXGTK__
namespace
{
// Fills the underline of text in the font, measured in layout (which has
// no part of the page's scale): the layout's units are cairo's, the text's
// top left corner at cairo's origin.
void FillUnderline(cairo_t* cairo, PangoLayout* layout, const PangoFontDescription* font,
                   const wxString& text, const wxColour& colour)
{
    pango_layout_set_font_description(layout, font);
    const wxScopedCharBuffer utf8 = text.utf8_str();
    pango_layout_set_text(layout, utf8, static_cast<int>(utf8.length()));
    PangoFontMetrics* metrics = pango_context_get_metrics(pango_layout_get_context(layout), font, nullptr);
    // Pango gives metrics in units of 1/PANGO_SCALE: with a scale of 1024, a thickness of 1536
    // becomes 1.5.
    const double thickness = pango_font_metrics_get_underline_thickness(metrics) / double(PANGO_SCALE);
    const double position = pango_font_metrics_get_underline_position(metrics) / double(PANGO_SCALE);
    pango_font_metrics_unref(metrics);
    PangoRectangle logical;
    // The logical rectangle is used, not the ink one, so that the bar also runs under leading and
    // trailing spaces.
    pango_layout_get_extents(layout, nullptr, &logical);
    const double baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
    if (colour.IsOk())
        cairo_set_source_rgba(cairo, colour.Red() / 255.0, colour.Green() / 255.0, colour.Blue() / 255.0,
                              colour.Alpha() / 255.0);
    // Pango counts the position upwards from the baseline, so a bar below it has a negative one:
    // with the baseline at 12 and a position of -1.5 the bar's top is at 13.5.
    cairo_rectangle(cairo, logical.x / double(PANGO_SCALE), baseline - position,
                    logical.width / double(PANGO_SCALE), thickness);
    cairo_fill(cairo);
}

// The printer DC's implementation with its own underlines. It can measure only when the print data
// leads to a GTK print context; otherwise m_measure stays null and underlined text is left to the
// base class.
class Impl : public wxGtkPrinterDCImpl
{
public:
    Impl(wxPrinterDC* owner, const wxPrintData& data) : wxGtkPrinterDCImpl(owner, data)
    {
        auto* native = dynamic_cast<wxGtkPrintNativeData*>(data.GetNativeData());
        if (GtkPrintContext* context = native ? native->GetPrintContext() : nullptr)
        {
            // Measured in the layout's own units, not through the page's scale.
            m_measure = gtk_print_context_create_pango_layout(context);
            pango_context_set_matrix(pango_layout_get_context(m_measure), nullptr);
            // A layout keeps results computed from its context, so it has to be told that the
            // context's matrix changed.
            pango_layout_context_changed(m_measure);
        }
    }
    ~Impl() override
    {
        if (m_measure)
            g_object_unref(m_measure);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // The print data of another printer DC.
    static const wxPrintData& DataOf(wxGtkPrinterDCImpl& impl) { return (impl.*(&Impl::GetPrintData))(); }

protected:
    void DoDrawRotatedText(const wxString& text, wxCoord x, wxCoord y, double angle) override
    {
        const wxFont font = GetFont();
        // Rotated text goes to the base class as well, because the bar is a rectangle along the
        // horizontal.
        if (!m_measure || angle != 0 || !font.IsOk() || !font.GetUnderlined() || text.empty())
        {
            wxGtkPrinterDCImpl::DoDrawRotatedText(text, x, y, angle);
            return;
        }
        wxFont plain(font);
        plain.SetUnderlined(false);
        // The base class must see the plain font, or it would add its own bar to the one drawn
        // below. The original font goes back before the bar, so the caller finds the DC's font as
        // it was.
        SetFont(plain);
        wxGtkPrinterDCImpl::DoDrawRotatedText(text, x, y, angle);
        SetFont(font);
        DrawUnderline(text, x, y, font);
    }

private:
    // The bar under text drawn at x, y; the layout's units are the DC's
    // logical units, as in the text drawing.
    void DrawUnderline(const wxString& text, wxCoord x, wxCoord y, const wxFont& font)
    {
        auto* cairo = static_cast<cairo_t*>(GetCairoContext());
        if (!cairo)
            return;
        // The description belongs to the font, so the size is changed on a copy, which is freed
        // below.
        PangoFontDescription* description =
            pango_font_description_copy(font.GetNativeFontInfo()->description);
        pango_font_description_set_size(description,
                                        static_cast<gint>(pango_font_description_get_size(description) *
                                                          GetFontPointSizeAdjustment(72.0)));
        cairo_save(cairo);
        // The offset is in device units and so comes before the scale: at a scale of 2, an offset
        // of 200 applied after scaling would land at 400. The save and restore around it keep both
        // from later drawing.
        cairo_translate(cairo, LogicalToDeviceX(x), LogicalToDeviceY(y));
        cairo_scale(cairo, m_scaleX, m_scaleY);
        FillUnderline(cairo, m_measure, description, text, GetTextForeground());
        cairo_restore(cairo);
        pango_font_description_free(description);
    }

    PangoLayout* m_measure = nullptr;
};

// The page of a preview: a cairo context of the preview's bitmap.
class PreviewImpl : public wxGCDCImpl
{
public:
    PreviewImpl(wxDC* owner, wxGraphicsContext* context, wxSize size, wxSize ppi)
        : wxGCDCImpl(owner, context), m_size(size), m_ppi(ppi)
    {
        // With metrics hinting off, text widths are not rounded to whole pixels, so the bar's
        // length keeps its fractions. Pango copies the options, so they can be destroyed at once.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(m_context, options);
        cairo_font_options_destroy(options);
        m_measure = pango_layout_new(m_context);
    }
    ~PreviewImpl() override
    {
        g_object_unref(m_measure);
        g_object_unref(m_context);
    }
    PreviewImpl(const PreviewImpl&) = delete;
    PreviewImpl& operator=(const PreviewImpl&) = delete;

    // Size and resolution are those of the wrapped DC, handed in by For, rather than what the
    // graphics context would report.
    void DoGetSize(int* width, int* height) const override
    {
        if (width)
            *width = m_size.x;
        if (height)
            *height = m_size.y;
    }
    wxSize GetPPI() const override { return m_ppi; }

protected:
    void DoDrawText(const wxString& text, wxCoord x, wxCoord y) override
    {
        const wxFont font = GetFont();
        wxGraphicsContext* context = GetGraphicsContext();
        auto* cairo = context ? static_cast<cairo_t*>(context->GetNativeContext()) : nullptr;
        if (!cairo || !font.IsOk() || !font.GetUnderlined() || text.empty())
        {
            wxGCDCImpl::DoDrawText(text, x, y);
            return;
        }
        wxFont plain(font);
        plain.SetUnderlined(false);
        SetFont(plain);
        wxGCDCImpl::DoDrawText(text, x, y);
        SetFont(font);
        // Sized as the graphics context sizes its fonts.
        GdkScreen* screen = gdk_screen_get_default();
        // A resolution of 120 gives 1.25, so a 12 point font is measured as 15. GDK reports -1
        // when no resolution is set; the negative factor then leaves the font as it is.
        const double scaling = screen ? gdk_screen_get_resolution(screen) / 96.0 : 1.0;
        const wxFont sized = scaling > 0 && scaling != 1.0 ? font.Scaled(static_cast<float>(scaling)) : font;
        cairo_save(cairo);
        // The cairo matrix already holds the DC's mapping, so x and y are used as logical units
        // with no scaling here, unlike in Impl::DrawUnderline.
        cairo_translate(cairo, x, y);
        FillUnderline(cairo, m_measure, sized.GetNativeFontInfo()->description, text, GetTextForeground());
        cairo_restore(cairo);
    }

private:
    wxSize m_size;
    wxSize m_ppi;
    // Owned here and released in the destructor; the default font map it comes from belongs to
    // Pango.
    PangoContext* m_context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    PangoLayout* m_measure = nullptr;
};

class PreviewDC : public wxDC
{
public:
    PreviewDC(wxGraphicsContext* context, wxSize size, wxSize ppi)
        : wxDC(new PreviewImpl(this, context, size, ppi))
    {
    }
};

class PageDC : public wxPrinterDC
{
public:
    explicit PageDC(const wxPrintData& data) : wxPrinterDC(new Impl(this, data)) {}
};
} // namespace

std::unique_ptr<wxDC> For(wxDC& printerDC)
{
    // A DC made by this function is recognised by its implementation and not wrapped a second
    // time.
    if (dynamic_cast<Impl*>(printerDC.GetImpl()) || dynamic_cast<PreviewImpl*>(printerDC.GetImpl()))
        return nullptr;
    auto* printer = dynamic_cast<wxGtkPrinterDCImpl*>(printerDC.GetImpl());
    if (!printer)
    {
        wxGraphicsContext* context = printerDC.GetGraphicsContext();
        auto* cairo = context ? static_cast<cairo_t*>(context->GetNativeContext()) : nullptr;
        if (!cairo)
            return nullptr;
        // The context carries the DC's mapping in its matrix: the new DC
        // starts from the matrix the DC has without one, then takes the
        // mapping over.
        double userX = 1, userY = 1, logicalX = 1, logicalY = 1;
        printerDC.GetUserScale(&userX, &userY);
        printerDC.GetLogicalScale(&logicalX, &logicalY);
        const wxPoint deviceOrigin = printerDC.GetDeviceOrigin();
        const wxPoint logicalOrigin = printerDC.GetLogicalOrigin();
        // If the mapping stayed in place while the new context is made, it would count twice: a
        // user scale of 0.5 would draw at 0.25.
        printerDC.SetUserScale(1, 1);
        printerDC.SetLogicalScale(1, 1);
        printerDC.SetDeviceOrigin(0, 0);
        printerDC.SetLogicalOrigin(0, 0);
        wxGraphicsContext* own =
            wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(cairo);
        std::unique_ptr<PreviewDC> dc;
        if (own)
        {
            own->SetContentScaleFactor(context->GetContentScaleFactor());
            dc = std::make_unique<PreviewDC>(own, printerDC.GetSize(), printerDC.GetPPI());
        }
        // The caller's DC gets its mapping back before the check for failure, so it is unchanged
        // even when null is returned.
        printerDC.SetUserScale(userX, userY);
        printerDC.SetLogicalScale(logicalX, logicalY);
        printerDC.SetDeviceOrigin(deviceOrigin.x, deviceOrigin.y);
        printerDC.SetLogicalOrigin(logicalOrigin.x, logicalOrigin.y);
        if (!dc)
            return nullptr;
        dc->SetUserScale(userX, userY);
        dc->SetLogicalScale(logicalX, logicalY);
        dc->SetDeviceOrigin(deviceOrigin.x, deviceOrigin.y);
        dc->SetLogicalOrigin(logicalOrigin.x, logicalOrigin.y);
        return dc;
    }
    // The new DC is built from the printer's own print data, where Impl's constructor looks for
    // the print context to measure with.
    auto dc = std::make_unique<PageDC>(Impl::DataOf(*printer));
    if (!dc->IsOk())
        return nullptr;
    return dc;
}
#else
// Underlines are replaced only under GTK; elsewhere there is no DC to offer.
std::unique_ptr<wxDC> For(wxDC&)
{
    return nullptr;
}
#endif
} // namespace UnderlinedTextDC
