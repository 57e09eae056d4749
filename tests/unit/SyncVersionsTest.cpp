/*
 * Exercises the helpers that compare and merge per-device revision maps, and the strict parsers
 * for device ids and numbers. Comparison and merging both look at one device at a time, so a
 * single entry can decide the outcome. The parsers return whether the text was accepted and put
 * the number in an out parameter. The tests share no state and can run in any order.
 */
#include "sync/SyncVersions.h"

#include <gtest/gtest.h>
#include <limits>

namespace
{
VersionVector V(std::initializer_list<std::pair<const wxString, int64_t>> items)
{
    return VersionVector(items);
}
} // namespace

TEST(SyncVersions, CompareTellsEqualNewerAndConflicting)
{
    struct Case
    {
        VersionVector a, b;
        VersionOrder expected;
    };
    // A device missing on one side counts as behind there: {a:2, b:1} against {a:2} is Newer. When
    // each side leads on some device, as {a:3, b:1} and {a:2, b:2} do, neither contains the other
    // and the result is Conflict.
    const Case cases[] = {
        {V({{"a", 2}}), V({{"a", 2}}), VersionOrder::Same},
        {V({{"a", 1}}), V({{"a", 2}}), VersionOrder::Older},
        {V({{"a", 2}, {"b", 1}}), V({{"a", 2}}), VersionOrder::Newer},
        {V({{"a", 2}}), V({{"b", 1}}), VersionOrder::Conflict},
        {V({}), V({{"a", 1}}), VersionOrder::Older},
        {V({}), V({}), VersionOrder::Same},
        {V({{"a", 3}, {"b", 1}}), V({{"a", 2}, {"b", 2}}), VersionOrder::Conflict},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CompareVersionVectors(c.a, c.b), c.expected);
        // Swapping the arguments must mirror Older and Newer, while Same and Conflict read alike
        // from both sides.
        EXPECT_EQ(CompareVersionVectors(c.b, c.a), c.expected == VersionOrder::Older   ? VersionOrder::Newer
                                                   : c.expected == VersionOrder::Newer ? VersionOrder::Older
                                                                                       : c.expected);
    }
}

TEST(SyncVersions, MergeTakesTheLargerRevisionOfEveryDevice)
{
    VersionVector target = V({{"a", 2}, {"c", 5}});
    MergeVersionVectors(target, V({{"a", 3}, {"b", 1}}));
    EXPECT_EQ(target, V({{"a", 3}, {"b", 1}, {"c", 5}}));
    // Merging an outdated map must not roll a device back: the larger of 3 and 1 stays 3.
    MergeVersionVectors(target, V({{"a", 1}}));
    EXPECT_EQ(target.at("a"), 3);
}

TEST(SyncVersions, DeviceIdsAreThirtyTwoLowerCaseHexDigits)
{
    EXPECT_TRUE(IsValidDeviceId("0123456789abcdef0123456789abcdef"));
    EXPECT_FALSE(IsValidDeviceId("0123456789ABCDEF0123456789abcdef"));
    EXPECT_FALSE(IsValidDeviceId("0123456789abcdef0123456789abcde"));
    EXPECT_FALSE(IsValidDeviceId("0123456789abcdef0123456789abcdef0"));
    EXPECT_FALSE(IsValidDeviceId("0123456789abcdef0123456789abcdeg"));
    EXPECT_FALSE(IsValidDeviceId(""));
}

TEST(SyncVersions, NumberParsersAreStrict)
{
    uint64_t u = 0;
    // This is 2^64 - 1, the largest value that fits. The next number is in the rejected list, so
    // overflow has to fail instead of wrapping to 0.
    EXPECT_TRUE(ParseUnsignedDecimal("18446744073709551615", u));
    EXPECT_EQ(u, std::numeric_limits<uint64_t>::max());
    for (const char* bad : {"", "18446744073709551616", "-1", "+1", " 1", "1 ", "1a", "0x1"})
        EXPECT_FALSE(ParseUnsignedDecimal(bad, u)) << bad;

    EXPECT_TRUE(ParseUnsignedHex("00000000000000fF", u));
    EXPECT_EQ(u, 255u);
    // Twenty digits are accepted because the limit is on the value, not the length: leading zeros
    // add nothing. 10000000000000000 below is 2^64 and no longer fits.
    EXPECT_TRUE(ParseUnsignedHex("0000ffffffffffffffff", u));
    EXPECT_EQ(u, std::numeric_limits<uint64_t>::max());
    for (const char* bad : {"", "10000000000000000", "g", "-1", "0x1"})
        EXPECT_FALSE(ParseUnsignedHex(bad, u)) << bad;

    int64_t s = 0;
    // The minimum has a magnitude one larger than the maximum, so reading the digits as a positive
    // int64_t and negating afterwards would overflow here.
    EXPECT_TRUE(ParseSignedDecimal("-9223372036854775808", s));
    EXPECT_EQ(s, std::numeric_limits<int64_t>::min());
    EXPECT_TRUE(ParseSignedDecimal("9223372036854775807", s));
    EXPECT_EQ(s, std::numeric_limits<int64_t>::max());
    for (const char* bad : {"", "-", "9223372036854775808", "--1", "1.0"})
        EXPECT_FALSE(ParseSignedDecimal(bad, s)) << bad;
}
