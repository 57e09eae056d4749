#include "ui/printing/UnderlinedTextDC.h"

#ifdef __WXGTK__
#include <cairo.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>
#include <wx/dcprint.h>
#include <wx/fontutil.h>
#include <wx/gtk/print.h>
#endif

namespace UnderlinedTextDC
{
#ifdef __WXGTK__
namespace
{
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
    static const wxPrintData& DataOf(wxGtkPrinterDCImpl& impl)
    {
        return (impl.*(&Impl::GetPrintData))();
    }

protected:
    void DoDrawRotatedText(const wxString& text, wxCoord x, wxCoord y, double angle) override
    {
        const wxFont font = GetFont();
        if (!m_measure || angle != 0 || !font.IsOk() || !font.GetUnderlined() || text.empty())
        {
            wxGtkPrinterDCImpl::DoDrawRotatedText(text, x, y, angle);
            return;
        }
        wxFont plain(font);
        plain.SetUnderlined(false);
        SetFont(plain);
        wxGtkPrinterDCImpl::DoDrawRotatedText(text, x, y, angle);
        SetFont(font);
        DrawUnderline(text, x, y, font);
    }

private:
    // The bar under text drawn at x, y, measured without the page's scale:
    // the layout's units are the DC's logical units, as in the text drawing.
    void DrawUnderline(const wxString& text, wxCoord x, wxCoord y, const wxFont& font)
    {
        auto* cairo = static_cast<cairo_t*>(GetCairoContext());
        if (!cairo)
            return;
        PangoFontDescription* description = pango_font_description_copy(font.GetNativeFontInfo()->description);
        pango_font_description_set_size(
            description,
            static_cast<gint>(pango_font_description_get_size(description) * GetFontPointSizeAdjustment(72.0)));
        pango_layout_set_font_description(m_measure, description);
        const wxScopedCharBuffer utf8 = text.utf8_str();
        pango_layout_set_text(m_measure, utf8, static_cast<int>(utf8.length()));
        PangoFontMetrics* metrics =
            pango_context_get_metrics(pango_layout_get_context(m_measure), description, nullptr);
        pango_font_description_free(description);
        const double thickness = pango_font_metrics_get_underline_thickness(metrics) / double(PANGO_SCALE);
        const double position = pango_font_metrics_get_underline_position(metrics) / double(PANGO_SCALE);
        pango_font_metrics_unref(metrics);
        PangoRectangle logical;
        pango_layout_get_extents(m_measure, nullptr, &logical);
        const double baseline = pango_layout_get_baseline(m_measure) / double(PANGO_SCALE);

        cairo_save(cairo);
        cairo_translate(cairo, LogicalToDeviceX(x), LogicalToDeviceY(y));
        cairo_scale(cairo, m_scaleX, m_scaleY);
        const wxColour colour = GetTextForeground();
        if (colour.IsOk())
            cairo_set_source_rgba(cairo, colour.Red() / 255.0, colour.Green() / 255.0, colour.Blue() / 255.0,
                                  colour.Alpha() / 255.0);
        cairo_rectangle(cairo, logical.x / double(PANGO_SCALE), baseline - position,
                        logical.width / double(PANGO_SCALE), thickness);
        cairo_fill(cairo);
        cairo_restore(cairo);
    }

    PangoLayout* m_measure = nullptr;
};

class PageDC : public wxPrinterDC
{
public:
    explicit PageDC(const wxPrintData& data) : wxPrinterDC(new Impl(this, data)) {}
};
} // namespace

std::unique_ptr<wxDC> For(wxDC& printerDC)
{
    auto* printer = dynamic_cast<wxGtkPrinterDCImpl*>(printerDC.GetImpl());
    if (!printer || dynamic_cast<Impl*>(printer))
        return nullptr;
    auto dc = std::make_unique<PageDC>(Impl::DataOf(*printer));
    if (!dc->IsOk())
        return nullptr;
    return dc;
}
#else
std::unique_ptr<wxDC> For(wxDC&)
{
    return nullptr;
}
#endif
} // namespace UnderlinedTextDC
