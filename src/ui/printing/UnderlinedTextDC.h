// A DC on a page of a running GTK print job or of a preview that draws as the
// page's own DC does, except underlines: Pango sizes and places those by the
// page's scale (a 300 dpi page gets bars four times too thick and too low, a
// small preview page more so), this DC draws them from the font's metrics.
#pragma once

#include <memory>
#include <wx/dc.h>

namespace UnderlinedTextDC
{
// A DC for the page of dc; null when dc is neither a GTK printer's nor one
// drawing through cairo.
std::unique_ptr<wxDC> For(wxDC& dc);
} // namespace UnderlinedTextDC
