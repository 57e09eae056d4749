/*
 * Checks the text layout and placement of tooltips with plain numbers, without a window or a font.
 * Text is first wrapped to a pixel width, then cut to a number of lines, and the box is placed
 * near the cursor. Wrapping and cutting take the measuring function as a parameter and report the
 * widest line, which lets a fixed character width make each result countable by hand.
 */
#include "appearance/ToolTipLayout.h"

#include <gtest/gtest.h>

namespace
{
// Every character is 10 px wide.
const TextMeasure kMeasure = [](const wxString& text) { return static_cast<int>(text.length()) * 10; };
// A single character, so it takes up 10 px of the limit like a letter.
const wxString kEllipsis = wxString::FromUTF8("\xE2\x80\xA6");
} // namespace

TEST(ToolTipLayout, WrapsAtLineFeedsSpacesAndLongWords)
{
    // "alpha beta" would need 100 px against a limit of 90, so the line breaks at the space, which
    // is dropped. A word too long for a line is cut after five characters at 50 px. Empty text
    // still yields one empty line.
    const struct
    {
        const char* text;
        int limit;
        std::vector<wxString> lines;
        int widest;
    } cases[] = {
        {"Add new note (Ctrl+N)", 1000, {"Add new note (Ctrl+N)"}, 210},
        {"one\ntwo\n\nthree", 1000, {"one", "two", "", "three"}, 50},
        {"alpha beta gamma", 90, {"alpha", "beta", "gamma"}, 50},
        {"abcdefghijkl", 50, {"abcde", "fghij", "kl"}, 50},
        {"", 50, {""}, 0},
    };
    for (const auto& c : cases)
    {
        // Starts at a value no width can have, so that the 0 for empty text must really have been
        // written.
        int widest = -1;
        EXPECT_EQ(WrapToolTipText(c.text, c.limit, kMeasure, widest), c.lines) << c.text;
        EXPECT_EQ(widest, c.widest) << c.text;
    }
}

TEST(ToolTipLayout, WrapsCharactersBeyondTheBasicPlane)
{
    int widest = 0;
    const wxString text = wxString::FromUTF8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80");
    // Two characters fill the 20 px, leaving the third whole on its own line.
    const std::vector<wxString> lines = WrapToolTipText(text, 20, kMeasure, widest);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], wxString::FromUTF8("\xF0\x9F\x98\x80"));
}

TEST(ToolTipLayout, TooManyLinesEndWithAnEllipsis)
{
    std::vector<wxString> lines = {"first", "second line", "third"};
    int widest = 110;
    // The cut line must fit with its ellipsis: five letters and the ellipsis make 60 px. The
    // widest line is measured again and drops from 110 to 60.
    EXPECT_TRUE(TruncateToolTipLines(lines, 2, 60, kMeasure, widest));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "secon" + kEllipsis);
    EXPECT_EQ(widest, 60);

    lines = {"a", "b"};
    // Exactly as many lines as allowed: nothing is cut and no ellipsis appears.
    EXPECT_FALSE(TruncateToolTipLines(lines, 2, 60, kMeasure, widest));
    lines = {"a", "b"};
    EXPECT_TRUE(TruncateToolTipLines(lines, 0, 60, kMeasure, widest)); // at least one line
    EXPECT_EQ(lines, std::vector<wxString>{"a" + kEllipsis});
}

TEST(ToolTipLayout, PlacementKeepsInsideTheWorkArea)
{
    const ToolTipBox work{0, 0, 1000, 800};
    ToolTipBox box = PlaceToolTip(100, 100, 200, 50, work, 4, 20, 8);
    EXPECT_EQ(box.x, 100);
    // The cursor is at y 100 and the tip starts 20 below it.
    EXPECT_EQ(box.y, 120);
    // Near the bottom the tip goes above the cursor.
    box = PlaceToolTip(100, 760, 200, 50, work, 4, 20, 8);
    // Below the cursor the tip would end at 760 + 20 + 50 = 830, past the area's 800.
    EXPECT_EQ(box.y, 760 - 8 - 50);
    // Near the right edge it is pushed left, keeping the margin.
    box = PlaceToolTip(950, 100, 200, 50, work, 4, 20, 8);
    EXPECT_EQ(box.x, 1000 - 200 - 4);
    // An area that does not start at 0.
    box = PlaceToolTip(-5, 5, 200, 50, ToolTipBox{10, 10, 500, 500}, 4, 20, 8);
    // The left limit is the area's own edge plus the margin, 10 + 4, not 0 + 4.
    EXPECT_EQ(box.x, 14);
    EXPECT_EQ(box.y, 25);
}
