// The search in stored UTF-8 bytes decides as lower-casing a string does.
#include "text/FoldedUtf8Search.h"

#include "common/begutils.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
// What a string of the bytes, lower-cased unless matchCase, decides.
bool StringContains(const std::string& text, const wxString& needle, bool matchCase)
{
    wxString hay = wxString::FromUTF8(text.data(), text.size());
    wxString what = needle;
    if (!matchCase)
    {
        MakeLowerCase(hay);
        MakeLowerCase(what);
    }
    return hay.find(what) != wxString::npos;
}
} // namespace

TEST(FoldedUtf8Search, AgreesWithALowerCasedStringOrLeavesTheDecisionToIt)
{
    struct Case
    {
        std::string text;
        const char* needle;
        bool matchCase;
        // -1: the bytes are left to the string test.
        int expected;
    } cases[] = {
        {"Hello World", "world", false, 1},
        {"Hello World", "world", true, 0},
        {"Hello World", "World", true, 1},
        {"HELLO", "hello", false, 1},
        {"hel lo", "hello", false, 0},
        {"\xc3\x84rger und \xc3\x96l", "\xc3\xa4rger", false, 1},
        {"\xc3\x84rger", "\xc3\xa4rger", true, 0},
        {"Stra\xc3\x9f"
         "e",
         "stra\xc3\x9f", false, 1},
        {"\xf0\x9f\x98\x80 Grin", "grin", false, 1},
        {"\xf0\x9f\x98\x80 Grin", "\xf0\x9f\x98\x80 g", false, 1},
        {"", "x", false, 0},
        {"abc", "", false, 1},
        // Not valid UTF-8, or holding a zero byte: for the string test.
        {"caf\xe9", "caf", false, -1},
        {"\xc0\xaf", "x", false, -1},
        {"\xed\xa0\x80", "x", true, -1},
        {"\xe2\x82", "x", false, -1},
        {std::string("a\0b", 3), "b", false, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.text << " / " << c.needle << " / " << c.matchCase);
        const wxString needle = wxString::FromUTF8(c.needle);
        wxString folded = needle;
        if (!c.matchCase)
            MakeLowerCase(folded);
        FoldedUtf8Search search(folded, c.matchCase);
        const std::optional<bool> found = search.Contains(c.text.data(), c.text.size());
        if (c.expected < 0)
        {
            EXPECT_EQ(found, std::nullopt);
            continue;
        }
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, c.expected == 1);
        EXPECT_EQ(*found, StringContains(c.text, needle, c.matchCase));
    }
}

// Characters whose lower case depends on the locale (a sign that lower-cases
// to ASCII, dotted capital I) come out as the string test has them.
TEST(FoldedUtf8Search, LocaleDependentCharactersFollowTheStringTest)
{
    const std::string texts[] = {"\xe2\x84\xaa"
                                 "elvin",
                                 "\xc4\xb0stanbul", "\xce\xa3\xce\x9f\xce\xa6\xce\x99\xce\x91",
                                 "\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0"};
    const char* needles[] = {"kelvin", "i\xcc\x87stanbul", "istanbul", "\xcf\x83\xce\xbf\xcf\x86",
                             "\xd0\xbc\xd0\xbe\xd1\x81"};
    for (const std::string& text : texts)
        for (const char* n : needles)
        {
            SCOPED_TRACE(testing::Message() << text << " / " << n);
            wxString folded = wxString::FromUTF8(n);
            MakeLowerCase(folded);
            FoldedUtf8Search search(folded, false);
            const std::optional<bool> found = search.Contains(text.data(), text.size());
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(*found, StringContains(text, folded, false));
        }
}
