/*
 * Renders icons from FluentIcons and judges them by the pixels that come out. Most drawing tests
 * hand a bitmap and its expected colour to Inspect and set limits on the counts it returns, while
 * the translucency test reads the alpha channel itself. The other tests cover the cache, through
 * bundle identity and the number of cached icons, and the empty bundles that invalid requests must
 * give.
 */
#include "gui/AppearanceTestSupport.h"
#include "ui/appearance/FluentIcons.h"
#include "ui/appearance/ThemeColours.h"

#include <cstdlib>
#include <gtest/gtest.h>

using AppearanceTest::AssertCapture;

namespace
{
// The counts nest: a wrongColour pixel is also solid, and a solid one is also visible.
struct PixelCounts
{
    int solid = 0;       // pixels at least half covered
    int wrongColour = 0; // such pixels of another colour
    int visible = 0;
};

PixelCounts Inspect(const wxBitmap& bitmap, const wxColour& colour)
{
    PixelCounts counts;
    const wxImage image = bitmap.ConvertToImage();
    // Coverage is read from alpha, so without that channel all counts stay zero and a check that
    // demands solid pixels fails.
    if (!image.HasAlpha())
        return counts;
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        for (int x = 0; x < image.GetWidth(); ++x)
        {
            const unsigned char alpha = image.GetAlpha(x, y);
            if (alpha > 0)
                ++counts.visible;
            // Fainter pixels, alpha 1 to 127, count as visible but their colour is not judged.
            if (alpha >= 128)
            {
                ++counts.solid;
                // Straight colours: exact where fully covered, else off by rounding at most.
                const int tolerance = alpha == 255 ? 0 : 4;
                // One channel out of tolerance is enough. For a red of 0xE0 (224), alpha 200
                // accepts 220 to 228, alpha 255 only 224.
                if (std::abs(image.GetRed(x, y) - colour.Red()) > tolerance ||
                    std::abs(image.GetGreen(x, y) - colour.Green()) > tolerance ||
                    std::abs(image.GetBlue(x, y) - colour.Blue()) > tolerance)
                    ++counts.wrongColour;
            }
        }
    }
    return counts;
}
} // namespace

TEST(FluentIcons, RecolouredIconHasItsColourAtEverySize)
{
    const wxColour colours[] = {wxColour(0xE0, 0x10, 0x30), wxColour(0x1B, 0x1B, 0x1B),
                                wxColour(255, 255, 255)};
    for (const FluentIconId id :
         {FLUENT_SEARCH_16_REGULAR, FLUENT_ADD_24_REGULAR, FLUENT_EYE_32_REGULAR, FLUENT_STAR_16_FILLED})
    {
        for (const wxColour& colour : colours)
        {
            const wxBitmapBundle bundle = FluentIcons::Get(id, colour, wxSize(16, 16));
            ASSERT_TRUE(bundle.IsOk());
            EXPECT_EQ(bundle.GetDefaultSize(), wxSize(16, 16));
            // One bundle must serve all these sizes, whatever its default size.
            for (const int size : {16, 20, 24, 32, 48, 64})
            {
                const wxBitmap bitmap = bundle.GetBitmap(wxSize(size, size));
                ASSERT_EQ(bitmap.GetSize(), wxSize(size, size));
                const PixelCounts counts = Inspect(bitmap, colour);
                // At size 16 this needs at least 9 solid pixels, and the last check allows at most
                // 255 visible ones: a blank bitmap fails here, a filled square there.
                EXPECT_GT(counts.solid, size / 2) << FluentIcons::GetResourceName(id) << " " << size;
                EXPECT_EQ(counts.wrongColour, 0) << FluentIcons::GetResourceName(id) << " " << size;
                EXPECT_LT(counts.visible, size * size) << "the background must stay transparent";
            }
        }
    }
}

TEST(FluentIcons, EveryIconDraws)
{
    // Relies on the ids running without gaps from 0 to FLUENT_ICON_COUNT - 1.
    for (int id = 0; id < FLUENT_ICON_COUNT; ++id)
    {
        const wxBitmapBundle bundle =
            FluentIcons::Get(static_cast<FluentIconId>(id), wxColour(0x30, 0x60, 0x90), wxSize(24, 24));
        ASSERT_TRUE(bundle.IsOk()) << id;
        EXPECT_EQ(Inspect(bundle.GetBitmap(wxSize(24, 24)), wxColour(0x30, 0x60, 0x90)).wrongColour, 0) << id;
    }
}

TEST(FluentIcons, TranslucentColourGivesTranslucentPixels)
{
    const wxBitmap bitmap = FluentIcons::Get(FLUENT_STAR_16_FILLED, wxColour(0, 0, 0, 128), wxSize(32, 32))
                                .GetBitmap(wxSize(32, 32));
    const wxImage image = bitmap.ConvertToImage();
    ASSERT_TRUE(image.HasAlpha());
    int maxAlpha = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            maxAlpha = std::max<int>(maxAlpha, image.GetAlpha(x, y));
    // The strongest pixel carries the alpha of the colour itself, as edges are fainter; had that
    // alpha been ignored, it would be 255.
    EXPECT_NEAR(maxAlpha, 128, 2);
}

TEST(FluentIcons, CacheAnswersRepeatsAndStaysBounded)
{
    const wxBitmapBundle first = FluentIcons::Get(FLUENT_SEARCH_16_REGULAR, *wxWHITE, wxSize(16, 16));
    const wxBitmapBundle again = FluentIcons::Get(FLUENT_SEARCH_16_REGULAR, *wxWHITE, wxSize(16, 16));
    // IsSameAs compares identity, not looks, so the repeat must return the very same bundle. The
    // translucent white below differs in alpha alone and must not share it.
    EXPECT_TRUE(first.IsSameAs(again));
    const wxBitmapBundle translucent =
        FluentIcons::Get(FLUENT_SEARCH_16_REGULAR, wxColour(255, 255, 255, 128), wxSize(16, 16));
    EXPECT_FALSE(first.IsSameAs(translucent));

    for (int i = 0; i < 600; ++i)
    {
        // Red and green together encode i, so all 600 requests differ: i = 599 gives (87, 2, 7).
        // That is well past the limit of 256.
        FluentIcons::Get(static_cast<FluentIconId>(i % FLUENT_ICON_COUNT), wxColour(i % 256, i / 256, 7),
                         wxSize(16, 16));
        ASSERT_LE(FluentIcons::CachedIconCount(), 256u);
    }
    EXPECT_GT(FluentIcons::CachedIconCount(), 0u);
}

TEST(FluentIcons, BadRequestsGiveEmptyBundles)
{
    AssertCapture asserts;
    // 91 must stay outside the valid ids: with more than 91 icons, EveryIconDraws would demand a
    // bundle for it and this line an empty one.
    EXPECT_FALSE(FluentIcons::Get(static_cast<FluentIconId>(91), *wxBLACK, wxSize(16, 16)).IsOk());
    EXPECT_FALSE(FluentIcons::Get(static_cast<FluentIconId>(-1), *wxBLACK, wxSize(16, 16)).IsOk());
    EXPECT_TRUE(asserts.Contains("Unknown Fluent icon"));
    EXPECT_FALSE(FluentIcons::Get(FLUENT_SEARCH_16_REGULAR, *wxBLACK, wxSize(0, 16)).IsOk());
    // A default-constructed wxColour is not a valid colour.
    EXPECT_FALSE(FluentIcons::Get(FLUENT_SEARCH_16_REGULAR, wxColour(), wxSize(16, 16)).IsOk());
    EXPECT_TRUE(asserts.Contains("Invalid Fluent icon colour or size"));
}

TEST(FluentIcons, SecondaryFollowsTheTheme)
{
    const wxColour secondary = GetThemeColours().SecondaryText;
    const wxBitmap bitmap =
        FluentIcons::GetSecondary(FLUENT_INFO_16_REGULAR, wxSize(16, 16)).GetBitmap(wxSize(16, 16));
    const PixelCounts counts = Inspect(bitmap, secondary);
    // Rules out a blank bitmap, which would have no wrong colours either.
    EXPECT_GT(counts.solid, 0);
    EXPECT_EQ(counts.wrongColour, 0);
}
