// The Fluent icons as bitmap bundles, painted in any colour, with a bounded
// cache of the results.
#pragma once

#include "appearance/FluentIconResources.h"

#include <wx/bmpbndl.h>
#include <wx/colour.h>
#include <wx/gdicmn.h>

namespace FluentIcons
{
// The icon painted in the colour with the default size (DIP); an empty bundle
// on any failure (a bad colour or size, an unknown id).
wxBitmapBundle Get(FluentIconId id, const wxColour& colour, const wxSize& size);
// The icon in the secondary text colour of the current theme.
wxBitmapBundle GetSecondary(FluentIconId id, const wxSize& size);
// Number of drawn icons held by the cache (never above BoundedIconCache's limit).
size_t CachedIconCount();
} // namespace FluentIcons
