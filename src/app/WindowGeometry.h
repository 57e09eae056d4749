// Placing a saved window rectangle on the displays that exist now.
#pragma once

#include <vector>

struct ScreenRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ScreenRect&) const = default;
};

// Keeps the rectangle where it is when its title bar is on one of the
// displays (at least 200 pixels of its width right of that display's left
// edge, its left edge at least 100 pixels left of the right edge, its top
// between the top and 100 pixels above the bottom); otherwise moves it onto
// the display it overlaps most (or the nearest, the first when it is far from
// all), shrunk to fit. Sizes never exceed the area all displays cover. With no
// displays the rectangle is returned as it is. displays[0] is the primary one.
ScreenRect PlaceOnDisplays(const ScreenRect& window, const std::vector<ScreenRect>& displays);
