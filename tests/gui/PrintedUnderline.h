// The underline of a link in a page image (a printed page, a preview's
// canvas): the bar, the words over it and the next line.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <gtest/gtest.h>
#include <wx/image.h>

namespace PrintedUnderline
{
// What counts as ink. Small preview zooms draw the strokes grey and the
// links light blue, their bars a pixel high.
struct Inks
{
    int linkOverRed = 40; // the link's blue is this much over its red
    int linkGreenBelow = 164;
    int textGreenBelow = 128;
    int barRun = 60;      // a row of the bar has a run of link ink this long
    int thinnest = 0;     // a bar this many rows high is thin, whatever the stems
    int faintestDrop = 0; // a bar's centre this far below the baseline is not low

    bool Link(const wxImage& image, int x, int y) const
    {
        return image.GetBlue(x, y) > image.GetRed(x, y) + linkOverRed &&
               image.GetGreen(x, y) < linkGreenBelow;
    }
    bool Text(const wxImage& image, int x, int y) const
    {
        return image.GetGreen(x, y) < textGreenBelow && !Link(image, x, y);
    }
};

// The inks of a small preview zoom.
inline Inks FaintInks()
{
    return {15, 256, 200, 30, 2, 1};
}

template <typename Ink> inline bool RowHas(const wxImage& image, int y, Ink ink, int minRun = 1)
{
    int run = 0;
    for (int x = 0; x < image.GetWidth(); ++x)
        if ((run = ink(image, x, y) ? run + 1 : 0) >= minRun)
            return true;
    return false;
}

// The first link underline of a printed page, found as rows of one long
// blue run, and the black words of its line, which have no descenders.
struct Underline
{
    int top = -1;
    int thickness = 0;
    int baseline = -1; // the first row below the words' ink
    int textTop = -1;
    int stem = 0; // the commonest width of the words' strokes
    int nextLineTop = -1;
};

inline Underline FindUnderline(const wxImage& image, const Inks& inks = {})
{
    const auto LinkInk = [&inks](const wxImage& i, int x, int y) { return inks.Link(i, x, y); };
    const auto BlackInk = [&inks](const wxImage& i, int x, int y) { return inks.Text(i, x, y); };
    Underline u;
    const int height = image.GetHeight();
    for (int y = 0; y < height && u.top < 0; ++y)
        if (RowHas(image, y, LinkInk, inks.barRun))
            u.top = y;
    if (u.top < 0)
        return u;
    while (u.top + u.thickness < height && RowHas(image, u.top + u.thickness, LinkInk, inks.barRun))
        ++u.thickness;
    const int below = u.top + u.thickness;
    for (int y = below - 1; y > u.top - 100 && y >= 0 && u.baseline < 0; --y)
        if (RowHas(image, y, BlackInk))
            u.baseline = y + 1;
    if (u.baseline < 0)
        return u;
    u.textTop = u.baseline - 1;
    while (u.textTop > 0 && RowHas(image, u.textTop - 1, BlackInk))
        --u.textTop;
    std::map<int, int> widths;
    for (int y = u.textTop; y < u.baseline; ++y)
        for (int x = 0, run = 0; x <= image.GetWidth(); ++x)
            if (x < image.GetWidth() && BlackInk(image, x, y))
                ++run;
            else if (run > 0)
            {
                ++widths[run];
                run = 0;
            }
    for (const auto& [width, count] : widths)
        if (width < 12 && (u.stem == 0 || count > widths[u.stem]))
            u.stem = width;
    for (int y = below; y < height && u.nextLineTop < 0; ++y)
        if (RowHas(image, y, BlackInk))
            u.nextLineTop = y;
    return u;
}

// The bar is thinner than one and a half strokes of the letters, its centre
// just below the baseline, clear of the next line.
inline void ExpectTheFontsUnderline(const Underline& u, const Inks& inks = {})
{
    const std::string measured = "bar " + std::to_string(u.top) + "+" + std::to_string(u.thickness) +
                                 ", baseline " + std::to_string(u.baseline) + ", text top " +
                                 std::to_string(u.textTop) + ", stem " + std::to_string(u.stem) +
                                 ", next line " + std::to_string(u.nextLineTop);
    EXPECT_LE(u.thickness * 2, std::max(u.stem * 3, inks.thinnest * 2)) << "too thick: " << measured;
    const double centre = u.top + u.thickness / 2.0;
    EXPECT_GE(centre, u.baseline) << measured;
    EXPECT_LE(centre - u.baseline, std::max((u.baseline - u.textTop) / 8.0, double(inks.faintestDrop)))
        << "too low: " << measured;
    EXPECT_GT(u.nextLineTop, u.top + u.thickness) << "over the next line: " << measured;
}
} // namespace PrintedUnderline
