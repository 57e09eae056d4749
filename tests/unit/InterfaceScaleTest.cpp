/*
 * The tests check how the interface font scale is read, previewed and stepped, how lengths are
 * scaled by it, and how wheel movement is turned into single steps. The stored value lives in an
 * in-memory configuration; a preview, while valid, takes precedence over it.
 */
#include "appearance/InterfaceScale.h"
#include "support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using TestSupport::ScopedMemoryConfig;

TEST(InterfaceScale, StoredScaleIsRoundedOrRejected)
{
    ScopedMemoryConfig config;
    EXPECT_DOUBLE_EQ(GetInterfaceFontScale(), 1.0);
    // Valid values lie from 0.75 to 1.5 and are rounded to the nearest 0.05, so 0.774 gives 0.75.
    // The range is tested before rounding: 1.52 is rejected and gives 1.0, although it would round
    // to 1.5.
    const struct
    {
        double stored;
        double expected;
    } cases[] = {{1.23, 1.25},       {0.774, 0.75}, {1.52, 1.0},
                 {0.7, 1.0},         {1.5, 1.5},    {0.75, 0.75},
                 {1.1, 1.1},         {-1.0, 1.0},   {std::numeric_limits<double>::infinity(), 1.0},
                 {std::nan(""), 1.0}};
    for (const auto& c : cases)
    {
        (*config).Write("/Options/InterfaceFontScale", c.stored);
        EXPECT_DOUBLE_EQ(GetInterfaceFontScale(), c.expected) << c.stored;
    }
    (*config).Write("/Options/InterfaceFontScale", "large");
    EXPECT_DOUBLE_EQ(GetInterfaceFontScale(), 1.0);
}

TEST(InterfaceScale, PreviewTakesThePlaceOfTheStoredScale)
{
    ScopedMemoryConfig config;
    (*config).Write("/Options/InterfaceFontScale", 1.25);
    SetInterfaceFontScalePreview(0.87);
    EXPECT_DOUBLE_EQ(GetInterfaceFontScale(), 0.85);
    // A preview outside the range counts as none, so the stored 1.25 shows again.
    SetInterfaceFontScalePreview(2.0);
    EXPECT_DOUBLE_EQ(GetInterfaceFontScale(), 1.25);
    SetInterfaceFontScalePreview(1.5);
    EXPECT_DOUBLE_EQ(GetInterfaceFontScale(), 1.5);
    SetInterfaceFontScalePreview(0);
    EXPECT_DOUBLE_EQ(GetInterfaceFontScale(), 1.25);
}

TEST(InterfaceScale, StepsStayWithinTheRange)
{
    EXPECT_DOUBLE_EQ(StepInterfaceFontScale(1.5, 1), 1.5);
    EXPECT_DOUBLE_EQ(StepInterfaceFontScale(0.75, -1), 0.75);
    EXPECT_DOUBLE_EQ(StepInterfaceFontScale(1.0, -1), 0.95);
    EXPECT_DOUBLE_EQ(StepInterfaceFontScale(1.0, 3), 1.15);
    // A start between two steps lands on a step: 1.02 goes to 1.05, not to 1.07.
    EXPECT_DOUBLE_EQ(StepInterfaceFontScale(1.02, 1), 1.05);
    EXPECT_DOUBLE_EQ(StepInterfaceFontScale(1.0, 100), 1.5);
}

TEST(InterfaceScale, ScaledLengths)
{
    EXPECT_EQ(ScaleLength(44, 1.25), 55);
    EXPECT_EQ(ScaleLength(10, 1.05), 11); // 10.5 rounds away from zero
    // Menu metrics are rounded too, 3.75 to 4 and 16.25 to 16, but never fall below 1, even for a
    // length of 0.
    EXPECT_EQ(ScaleMenuMetric(3, 1.25), 4);
    EXPECT_EQ(ScaleMenuMetric(7, 1.25), 9);
    EXPECT_EQ(ScaleMenuMetric(13, 1.25), 16);
    EXPECT_EQ(ScaleMenuMetric(1, 0.75), 1);
    EXPECT_EQ(ScaleMenuMetric(0, 1.0), 1);
}

TEST(InterfaceScale, WheelGestureGivesOneStep)
{
    WheelStepAccumulator wheel;
    EXPECT_EQ(wheel.Feed(40, 120, 1000), 0);
    EXPECT_EQ(wheel.Feed(40, 120, 1050), 0);
    // Partial turns add up: 40 + 40 + 40 reaches the 120 of one notch.
    EXPECT_EQ(wheel.Feed(40, 120, 1100), 1);
    EXPECT_EQ(wheel.Feed(120, 120, 1150), 0);   // same gesture
    EXPECT_EQ(wheel.Feed(120, 120, 1351), 1);   // after a pause of 201 ms
    EXPECT_EQ(wheel.Feed(-120, 120, 1360), -1); // change of direction
    EXPECT_EQ(wheel.Feed(-120, 120, 1370), 0);

    const WheelStepAccumulator before = wheel;
    EXPECT_EQ(wheel.Feed(0, 120, 5000), 0);
    EXPECT_EQ(wheel.Feed(120, 0, 5000), 0);
    EXPECT_EQ(wheel.Feed(120, -120, 5000), 0);
    // A turn of 0 and a notch size of 0 or less must leave the state untouched, including the
    // time, or they would prolong or end a gesture.
    EXPECT_EQ(wheel.total, before.total);
    EXPECT_EQ(wheel.lastTime, before.lastTime);
    EXPECT_EQ(wheel.latched, before.latched);

    wheel.Reset();
    EXPECT_EQ(wheel.Feed(-120, 120, 1371), -1); // a reset starts a new gesture
    // The time stamp wraps around without ending the gesture.
    wheel.Reset();
    EXPECT_EQ(wheel.Feed(60, 120, 0xFFFFFFF0u), 0);
    // From 0xFFFFFFF0 to 0x10 only 32 ms pass, so 60 + 60 completes a notch.
    EXPECT_EQ(wheel.Feed(60, 120, 0x10u), 1);
}
