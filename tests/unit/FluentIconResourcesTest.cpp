/*
 * Checks the embedded icon drawings, how they are recoloured, and a bounded icon cache. An id from
 * 0 to 90 is turned into a resource name, the name loads the SVG text, and RecolourSvg writes a
 * fill into that text in place. The cache is keyed by id, packed colour including alpha, and two
 * size values, and is tested with plain ints as its content.
 */
#include "appearance/FluentIconResources.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace FluentIcons;

TEST(FluentIconResources, IdsNameTheEmbeddedDrawings)
{
    ASSERT_EQ(FLUENT_ICON_COUNT, 91);
    EXPECT_EQ(GetResourceName(0), "FLUENT_SEARCH_16_REGULAR");
    EXPECT_EQ(GetResourceName(16), "FLUENT_STAR_16_FILLED");
    EXPECT_EQ(GetResourceName(47), "FLUENT_POWER_24_REGULAR");
    EXPECT_EQ(GetResourceName(90), "FLUENT_ARROW_LEFT_16_REGULAR");
    // Ids outside 0 to 90 give an empty name, at both ends of the range.
    EXPECT_TRUE(GetResourceName(91).empty());
    EXPECT_TRUE(GetResourceName(-1).empty());
    for (int id = 0; id < FLUENT_ICON_COUNT; ++id)
    {
        const std::string svg = LoadResource(GetResourceName(id));
        // rfind with start 0 can match only at the very beginning, so this is a starts-with test.
        EXPECT_EQ(svg.rfind("<svg", 0), 0u) << GetResourceName(id);
        EXPECT_NE(svg.find("<path"), std::string::npos) << GetResourceName(id);
    }
    EXPECT_TRUE(LoadSVG("FLUENT_NO_SUCH_ICON").empty());
}

TEST(FluentIconResources, LicenceTextsAreEmbedded)
{
    const std::string license = LoadResource("FLUENT_ICONS_LICENSE");
    EXPECT_NE(license.find("MIT License"), std::string::npos);
    EXPECT_NE(license.find("Copyright (c) Microsoft Corporation."), std::string::npos);
    EXPECT_NE(license.find("WITHOUT WARRANTY OF ANY KIND"), std::string::npos);
    const std::string notice = LoadResource("FLUENT_ICONS_NOTICE");
    EXPECT_NE(notice.find("@fluentui/svg-icons, version 1."), std::string::npos);
    EXPECT_EQ(notice.find("@QM_"), std::string::npos);
}

TEST(FluentIconResources, RecolourPaintsEveryShape)
{
    struct Case
    {
        const char* svg;
        const char* expected;
        size_t painted;
    };
    // RecolourSvg returns how many shapes it painted. A missing fill is inserted right after the
    // tag name, an existing colour is replaced where it stands, and a fill of none stays and is
    // not counted. Text without shapes comes back unchanged with a count of 0.
    const Case cases[] = {
        {"<svg viewBox=\"0 0 16 16\"><path d=\"M0 0h4\"/></svg>",
         "<svg viewBox=\"0 0 16 16\"><path fill=\"#12AB09\" fill-opacity=\"1.000000\" d=\"M0 0h4\"/></svg>",
         1},
        {"<svg><path d=\"M1\" fill=\"#212121\"/><circle r=\"2\"/></svg>",
         "<svg><path d=\"M1\" fill=\"#12AB09\" fill-opacity=\"1.000000\"/>"
         "<circle fill=\"#12AB09\" fill-opacity=\"1.000000\" r=\"2\"/></svg>",
         2},
        // A shape that is meant to stay unpainted keeps its fill.
        {"<svg><path fill=\"none\" d=\"M1\"/><path d=\"M2\"/></svg>",
         "<svg><path fill=\"none\" d=\"M1\"/><path fill=\"#12AB09\" fill-opacity=\"1.000000\" "
         "d=\"M2\"/></svg>",
         1},
        // An attribute merely ending in "fill" is no fill.
        {"<svg><path data-fill=\"x\" d=\"M2\"/></svg>",
         "<svg><path fill=\"#12AB09\" fill-opacity=\"1.000000\" data-fill=\"x\" d=\"M2\"/></svg>", 1},
        {"<svg><text>no shapes</text></svg>", "<svg><text>no shapes</text></svg>", 0},
        {"not svg at all", "not svg at all", 0},
    };
    for (const Case& c : cases)
    {
        std::string svg = c.svg;
        EXPECT_EQ(RecolourSvg(svg, 0x12, 0xAB, 0x09, 255), c.painted) << c.svg;
        EXPECT_EQ(svg, c.expected);
    }
}

TEST(FluentIconResources, FillCarriesTheAlpha)
{
    // Opacity is alpha divided by 255 with six decimals: 128 gives 0.501961, and 64 below gives
    // 0.250980.
    EXPECT_EQ(FormatSvgFill(255, 255, 255, 128), "fill=\"#FFFFFF\" fill-opacity=\"0.501961\"");
    EXPECT_EQ(FormatSvgFill(0, 0, 0, 0), "fill=\"#000000\" fill-opacity=\"0.000000\"");
    // SVG wants a decimal point, also when the interface runs in German.
    TestSupport::ScopedDecimalCommaLocale german;
    ASSERT_TRUE(german.IsOk());
    EXPECT_EQ(FormatSvgFill(0x12, 0xAB, 0x09, 64), "fill=\"#12AB09\" fill-opacity=\"0.250980\"");
}

TEST(FluentIconResources, EveryEmbeddedIconRecolours)
{
    for (int id = 0; id < FLUENT_ICON_COUNT; ++id)
    {
        std::string svg = LoadResource(GetResourceName(id));
        size_t paths = 0;
        for (size_t at = svg.find("<path"); at != std::string::npos; at = svg.find("<path", at + 1))
            ++paths;
        // Holds only while the embedded icons consist of paths alone and none of these has a fill
        // of none; an icon with a circle would break the equality.
        EXPECT_EQ(RecolourSvg(svg, 1, 2, 3, 255), paths) << GetResourceName(id);
        EXPECT_EQ(svg.find("<path d="), std::string::npos) << GetResourceName(id);
    }
}

TEST(FluentIconResources, CacheStaysWithinItsBound)
{
    BoundedIconCache<int> cache;
    // Ids repeat after 91, but the red part differs for each i below 256, so the first loop makes
    // 256 distinct keys and fills the cache.
    const auto key = [](int i) { return IconCacheKey{i % 91, PackColour(i, 0, 0, 255), 16, 16}; };
    for (int i = 0; i < 256; ++i)
        cache.Insert(key(i), i);
    EXPECT_EQ(cache.Size(), 256u);
    ASSERT_NE(cache.Find(key(10)), nullptr);
    EXPECT_EQ(*cache.Find(key(10)), 10);

    // Replacing a held entry does not empty a full cache.
    cache.Insert(key(10), 99);
    EXPECT_EQ(cache.Size(), 256u);
    EXPECT_EQ(*cache.Find(key(10)), 99);

    // A new entry empties it first.
    cache.Insert(key(256), 256);
    // Overflow drops everything and not just the oldest entry: after 257 distinct keys only the
    // new one is held.
    EXPECT_EQ(cache.Size(), 1u);
    EXPECT_EQ(cache.Find(key(10)), nullptr);
    for (int i = 257; i < 2000; ++i)
    {
        cache.Insert(key(i), i);
        ASSERT_LE(cache.Size(), BoundedIconCache<int>::kLimit);
    }
}

TEST(FluentIconResources, CacheKeysTellAlphaAndSizeApart)
{
    BoundedIconCache<int> cache;
    cache.Insert({0, PackColour(255, 255, 255, 255), 16, 16}, 1);
    cache.Insert({0, PackColour(255, 255, 255, 128), 16, 16}, 2);
    cache.Insert({0, PackColour(255, 255, 255, 255), 16, 24}, 3);
    // If the key left out alpha or the last size, an insert would have replaced the first entry
    // and the count would be lower.
    EXPECT_EQ(cache.Size(), 3u);
    EXPECT_EQ(*cache.Find({0, PackColour(255, 255, 255, 128), 16, 16}), 2);
    // Red sits in the lowest byte and alpha in the highest.
    EXPECT_EQ(PackColour(0x11, 0x22, 0x33, 0x44), 0x44332211u);
}
