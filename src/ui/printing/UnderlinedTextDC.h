// A DC on the page of a running GTK print job that draws as the job's own DC
// does, except underlines: Pango sizes and places those by the page's scale
// (a 300 dpi page gets bars four times too thick and too low), this DC draws
// them from the font's own underline metrics.
#pragma once

#include <memory>
#include <wx/dc.h>

namespace UnderlinedTextDC
{
// A DC for the page of printerDC; null when printerDC is not a GTK printer's.
std::unique_ptr<wxDC> For(wxDC& printerDC);
} // namespace UnderlinedTextDC
