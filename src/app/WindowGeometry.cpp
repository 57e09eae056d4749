/*
 * Moves a saved window rectangle to where it can be reached on the present displays.
 * PlaceOnDisplays takes the first display on which TitleBarOn holds, else the one with the largest
 * overlap, else the nearest, and ClampOnto then fits the rectangle to it.
 */
#include "app/WindowGeometry.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace
{
// On a 1920 x 1080 display at 0,0 a window 800 wide passes with x from -600 to 1820 and y from 0
// to 980.
bool TitleBarOn(const ScreenRect& w, const ScreenRect& d)
{
    return w.x >= d.x + 200 - w.width && w.x <= d.x + d.width - 100 && w.y >= d.y &&
           w.y <= d.y + d.height - 100;
}

int64_t Overlap(const ScreenRect& a, const ScreenRect& b)
{
    // Computed in 64 bits, as edges and areas may exceed an int.
    const int64_t left = std::max(a.x, b.x),
                  right = std::min<int64_t>(int64_t(a.x) + a.width, int64_t(b.x) + b.width);
    const int64_t top = std::max(a.y, b.y),
                  bottom = std::min<int64_t>(int64_t(a.y) + a.height, int64_t(b.y) + b.height);
    return right > left && bottom > top ? (right - left) * (bottom - top) : 0;
}

int64_t DistanceSquared(int x, int y, const ScreenRect& d)
{
    const int64_t dx = x < d.x ? int64_t(d.x) - x : (x > d.x + d.width ? int64_t(x) - (d.x + d.width) : 0);
    const int64_t dy = y < d.y ? int64_t(d.y) - y : (y > d.y + d.height ? int64_t(y) - (d.y + d.height) : 0);
    return dx * dx + dy * dy;
}

void ClampOnto(ScreenRect& w, const ScreenRect& d, int maxWidth, int maxHeight)
{
    // The size comes first because the left limit for x depends on the width.
    w.width = std::min(w.width, maxWidth);
    w.height = std::min(w.height, maxHeight);
    w.x = std::min(std::max(w.x, d.x + 200 - w.width), d.x + d.width - 100);
    w.y = std::min(std::max(w.y, d.y), d.y + d.height - 100);
}
} // namespace

ScreenRect PlaceOnDisplays(const ScreenRect& window, const std::vector<ScreenRect>& displays)
{
    std::vector<ScreenRect> usable;
    for (const ScreenRect& d : displays)
    {
        if (d.width > 0 && d.height > 0)
            usable.push_back(d);
    }
    if (usable.empty())
        return window;
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (const ScreenRect& d : usable)
    {
        left = std::min(left, d.x);
        top = std::min(top, d.y);
        right = std::max(right, d.x + d.width);
        bottom = std::max(bottom, d.y + d.height);
    }
    ScreenRect placed = window;
    for (const ScreenRect& d : usable)
    {
        if (TitleBarOn(window, d))
        {
            // The limit is the box around all displays, so a window stretched over two monitors
            // keeps its size.
            ClampOnto(placed, d, right - left, bottom - top);
            return placed;
        }
    }
    const ScreenRect* target = nullptr;
    int64_t best = 0;
    for (const ScreenRect& d : usable)
    {
        const int64_t overlap = Overlap(window, d);
        // Starting from 0, a display that merely touches the window is not chosen; on a tie the
        // earlier one stays.
        if (overlap > best)
        {
            best = overlap;
            target = &d;
        }
    }
    if (!target)
    {
        int64_t nearest = INT64_MAX;
        for (const ScreenRect& d : usable)
        {
            // Measured from the middle of the window's top edge.
            const int64_t distance = DistanceSquared(window.x + window.width / 2, window.y, d);
            if (distance < nearest)
            {
                nearest = distance;
                target = &d;
            }
        }
    }
    // Here the window must fit this one display. On the display above, x = 3000 is pulled back to
    // 1820.
    ClampOnto(placed, *target, target->width, target->height);
    return placed;
}
