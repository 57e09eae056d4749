/*
 * Turns embedded monochrome SVG icons into bitmap bundles of a given colour and size. Get checks
 * its arguments, looks in a cache shared by the whole process, and on a miss loads, recolours and
 * parses the SVG. Each failed check yields an empty bundle.
 */
#include "Utility/FluentIcons.h"

#include "Gui/ThemeColours.h"

namespace FluentIcons
{
namespace
{
BoundedIconCache<wxBitmapBundle>& Cache()
{
    static BoundedIconCache<wxBitmapBundle> cache;
    return cache;
}
} // namespace

wxBitmapBundle Get(FluentIconId id, const wxColour& colour, const wxSize& size)
{
    wxCHECK_MSG(colour.IsOk() && size.x > 0 && size.y > 0, wxBitmapBundle(),
                "Invalid Fluent icon colour or size");
    const wxString name = GetResourceName(id);
    wxCHECK_MSG(!name.IsEmpty(), wxBitmapBundle(), "Unknown Fluent icon");

    // Colour and size are both part of the key because the cached bundle has them baked in.
    const IconCacheKey key{id, PackColour(colour.Red(), colour.Green(), colour.Blue(), colour.Alpha()),
                           size.x, size.y};
    if (const wxBitmapBundle* cached = Cache().Find(key))
        return *cached;

    std::string svg = LoadResource(name);
    wxCHECK_MSG(!svg.empty(), wxBitmapBundle(), "Missing Fluent icon resource");
    // Counts the fills replaced; 0 means the icon would keep its own colours, so it is refused.
    const size_t painted = RecolourSvg(svg, colour.Red(), colour.Green(), colour.Blue(), colour.Alpha());
    wxCHECK_MSG(painted > 0, wxBitmapBundle(), "Unsupported Fluent SVG fill: use a monochrome Regular asset");

    const wxBitmapBundle bundle = wxBitmapBundle::FromSVG(svg.c_str(), size);
    // A bundle that failed to parse is not cached, so the next call tries again.
    if (bundle.IsOk())
        Cache().Insert(key, bundle);
    return bundle;
}

wxBitmapBundle GetSecondary(FluentIconId id, const wxSize& size)
{
    // The theme colour is read on each call, so after a theme change the icon is looked up under a
    // new key.
    return Get(id, GetThemeColours().SecondaryText, size);
}

size_t CachedIconCount()
{
    return Cache().Size();
}
} // namespace FluentIcons
