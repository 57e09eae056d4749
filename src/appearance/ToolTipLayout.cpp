/*
 * Breaks tooltip text into lines, shortens the list and positions the resulting box. Wrapping
 * comes first, since truncation works on its lines and corrects its width.
 */
#include "appearance/ToolTipLayout.h"

#include <algorithm>

namespace
{
const wxString kEllipsis = wxString::FromUTF8("\xE2\x80\xA6");
}

std::vector<wxString> WrapToolTipText(const wxString& text, int limit, const TextMeasure& measure,
                                      int& widest)
{
    std::vector<wxString> lines;
    widest = 0;
    wxString line;
    const auto flush = [&]()
    {
        lines.push_back(line);
        widest = std::max(widest, measure(line));
        line.clear();
    };
    for (const wxUniChar c : text)
    {
        if (c == '\n')
        {
            flush();
            continue;
        }
        line += c;
        // A single character is kept even when it is wider than the limit, so each line makes
        // progress.
        if (line.length() > 1 && measure(line) > limit)
        {
            const size_t space = line.rfind(' ');
            wxString rest;
            // A space at the very start is no use as a break, because it would leave an empty
            // line.
            if (space != wxString::npos && space > 0)
            {
                rest = line.substr(space + 1);
                line.erase(space);
            }
            else
            {
                rest = line.Last();
                line.RemoveLast();
            }
            flush();
            line = rest;
        }
    }
    // Adds the last line, so empty text still gives one empty line.
    flush();
    return lines;
}

bool TruncateToolTipLines(std::vector<wxString>& lines, size_t maxLines, int limit,
                          const TextMeasure& measure, int& widest)
{
    maxLines = std::max<size_t>(1, maxLines);
    if (lines.size() <= maxLines)
        return false;
    lines.resize(maxLines);
    wxString& last = lines.back();
    // Measured together with the ellipsis, so that the finished line fits unless the ellipsis
    // alone is too wide.
    while (!last.empty() && measure(last + kEllipsis) > limit)
        last.RemoveLast();
    last += kEllipsis;
    widest = limit;
    return true;
}

ToolTipBox PlaceToolTip(int mouseX, int mouseY, int width, int height, const ToolTipBox& work, int margin,
                        int below, int above)
{
    const int workRight = work.x + work.width;
    const int workBottom = work.y + work.height;
    int x = mouseX;
    int y = mouseY + below;
    if (y + height > workBottom - margin)
        y = mouseY - above - height;
    // The left and top margins are applied last and win when the tip is larger than the work area.
    x = std::max(work.x + margin, std::min(x, workRight - width - margin));
    y = std::max(work.y + margin, std::min(y, workBottom - height - margin));
    return {x, y, width, height};
}
