// Painting shared by the flat field-like controls (text field, combo box).
#pragma once

#include <wx/colour.h>

class wxDC;
class wxWindow;

// Fills the window's client area with its parent's background colour.
void ClearWithParentBackground(wxDC& dc, const wxWindow* window);
// The parent's background, then a rounded field in the fill colour with a
// one-pixel border and a bottom line (a 2-DIP accent line when active).
// False when the area is too small to hold a field (nothing but the
// background is painted then).
bool PaintFlatField(wxDC& dc, const wxWindow* window, const wxColour& fill, bool active);
