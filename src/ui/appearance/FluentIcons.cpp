/*
 * Loads an icon's SVG text, paints it in a colour and makes a bitmap bundle of it. Get checks its
 * arguments and looks in the cache first; only a miss loads, recolours and builds. BundleFromSvg
 * adds a wrapper that corrects the alpha where the toolkit needs it. Colour and size are part of
 * the cache key, so a new theme colour leads to a new entry.
 */
#include "ui/appearance/FluentIcons.h"

#include "ui/appearance/ThemeColours.h"

#include <algorithm>
#include <wx/image.h>

namespace FluentIcons
{
namespace
{
// Whether the toolkit's SVG bitmaps hold premultiplied colours in a bitmap that
// is drawn as straight alpha (so that edges would come out too dark): a
// half-transparent white square tells.
bool SvgBitmapsArePremultiplied()
{
    // Tested once, at the first call, and kept for the rest of the run.
    static const bool premultiplied = []
    {
        const char* svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">"
                          "<rect width=\"4\" height=\"4\" fill=\"#FFFFFF\" fill-opacity=\"0.5\"/></svg>";
        const wxImage image =
            wxBitmapBundle::FromSVG(svg, wxSize(4, 4)).GetBitmap(wxSize(4, 4)).ConvertToImage();
        // Straight white keeps red at 255 with alpha near 128, while premultiplied white has red
        // near 128 too; the 1 allows for rounding. An opaque result has both at 255 and would look
        // premultiplied, hence the test for alpha below 255.
        return image.IsOk() && image.HasAlpha() && image.GetAlpha(1, 1) < 255 &&
               image.GetRed(1, 1) <= image.GetAlpha(1, 1) + 1;
    }();
    return premultiplied;
}

// Renders through the toolkit's SVG bundle and hands out bitmaps whose
// colours are straight (not premultiplied by alpha).
class StraightAlphaBundle : public wxBitmapBundleImpl
{
public:
    explicit StraightAlphaBundle(const wxBitmapBundle& svg) : m_svg(svg) {}

    wxSize GetDefaultSize() const override { return m_svg.GetDefaultSize(); }
    wxSize GetPreferredBitmapSizeAtScale(double scale) const override
    {
        return m_svg.GetPreferredBitmapSizeAtScale(scale);
    }
    wxBitmap GetBitmap(const wxSize& size) override
    {
        // Only the last size is kept, so switching between two sizes converts each time.
        if (m_last.IsOk() && m_last.GetSize() == size)
            return m_last;
        wxImage image = m_svg.GetBitmap(size).ConvertToImage();
        if (!image.IsOk())
            return wxBitmap();
        if (image.HasAlpha())
        {
            unsigned char* rgb = image.GetData();
            const unsigned char* alpha = image.GetAlpha();
            const size_t count = size_t(image.GetWidth()) * image.GetHeight();
            for (size_t i = 0; i < count; ++i, rgb += 3)
            {
                const unsigned a = alpha[i];
                // Divides the alpha out, rounded to nearest: 64 at alpha 128 becomes (16320 + 64)
                // / 128 = 128. The limit of 255 catches a channel stored slightly above its alpha,
                // and alpha 0 is handled apart as it cannot divide.
                for (int c = 0; c < 3; ++c)
                    rgb[c] =
                        a == 0 ? 0 : static_cast<unsigned char>(std::min(255u, (rgb[c] * 255u + a / 2) / a));
            }
        }
        m_last = wxBitmap(image);
        return m_last;
    }

private:
    wxBitmapBundle m_svg;
    wxBitmap m_last;
};

wxBitmapBundle BundleFromSvg(const std::string& svg, const wxSize& size)
{
    const wxBitmapBundle bundle = wxBitmapBundle::FromSVG(svg.c_str(), size);
    if (!bundle.IsOk() || !SvgBitmapsArePremultiplied())
        return bundle;
    // FromImpl takes ownership of the new object, so nothing here deletes it.
    return wxBitmapBundle::FromImpl(new StraightAlphaBundle(bundle));
}

BoundedIconCache<wxBitmapBundle>& Cache()
{
    static BoundedIconCache<wxBitmapBundle> cache;
    return cache;
}
} // namespace

wxBitmapBundle Get(FluentIconId id, const wxColour& colour, const wxSize& size)
{
    // wxCHECK_MSG also returns when asserts are disabled, so bad values do not reach the cache.
    wxCHECK_MSG(colour.IsOk() && size.x > 0 && size.y > 0, wxBitmapBundle(),
                "Invalid Fluent icon colour or size");
    const wxString name = GetResourceName(id);
    wxCHECK_MSG(!name.IsEmpty(), wxBitmapBundle(), "Unknown Fluent icon");

    const IconCacheKey key{id, PackColour(colour.Red(), colour.Green(), colour.Blue(), colour.Alpha()),
                           size.x, size.y};
    if (const wxBitmapBundle* cached = Cache().Find(key))
        return *cached;

    std::string svg = LoadResource(name);
    wxCHECK_MSG(!svg.empty(), wxBitmapBundle(), "Missing Fluent icon resource");
    const size_t painted = RecolourSvg(svg, colour.Red(), colour.Green(), colour.Blue(), colour.Alpha());
    // With nothing painted the icon would show the colours of its file, so it counts as a failure.
    wxCHECK_MSG(painted > 0, wxBitmapBundle(), "Unsupported Fluent SVG fill: use a monochrome Regular asset");

    const wxBitmapBundle bundle = BundleFromSvg(svg, size);
    // A failed bundle is not stored, and the next call tries again.
    if (bundle.IsOk())
        Cache().Insert(key, bundle);
    return bundle;
}

// The bundle keeps the colour it was painted in; ask again after a theme change.
wxBitmapBundle GetSecondary(FluentIconId id, const wxSize& size)
{
    return Get(id, GetThemeColours().SecondaryText, size);
}

size_t CachedIconCount()
{
    return Cache().Size();
}
} // namespace FluentIcons
