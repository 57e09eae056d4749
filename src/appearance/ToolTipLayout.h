// Word wrap, truncation and placement of the fluent tooltips. Window-free:
// text widths come from a measuring function.
#pragma once

#include <functional>
#include <vector>
#include <wx/string.h>

using TextMeasure = std::function<int(const wxString&)>;

// Lines of the text no wider than limit: a line feed ends a line; an
// overflowing line is cut at its last space (which is dropped) or, without
// one, before the character that overflowed. widest receives the widest line.
std::vector<wxString> WrapToolTipText(const wxString& text, int limit, const TextMeasure& measure,
                                      int& widest);

// Keeps at most maxLines; the last kept line then ends with "…" and fits the
// limit, and widest becomes the limit. Returns true when lines were dropped.
bool TruncateToolTipLines(std::vector<wxString>& lines, size_t maxLines, int limit,
                          const TextMeasure& measure, int& widest);

struct ToolTipBox
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Position of a tip of the size for the mouse in the work area: below the
// cursor by `below`, above it by `above` when it would not fit, always
// `margin` inside the area.
ToolTipBox PlaceToolTip(int mouseX, int mouseY, int width, int height, const ToolTipBox& work, int margin,
                        int below, int above);
