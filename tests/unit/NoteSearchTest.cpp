// Search over notes and find and replace on a note's text.
#include "notes/NoteSearch.h"

#include "common/Utf16.h"
#include "markdown/MarkdownHtml.h"
#include "unit/StoreTestSupport.h"

#include <gtest/gtest.h>

using NoteSearch::TextRange;
using StoreTest::U;

namespace
{
// U+1F600 takes two UTF-16 units.
const char* const kGrin = "\xf0\x9f\x98\x80";

wxString Grins(const char* pattern)
{
    wxString out;
    for (const char* p = pattern; *p; ++p)
        out += *p == '@' ? U(kGrin) : wxString(*p);
    return out;
}
} // namespace

TEST(NoteSearch, ContainsFoldsCaseUnlessAsked)
{
    struct Case
    {
        const char* text;
        const char* needle;
        bool matchCase;
        bool expected;
    } cases[] = {
        {"Hello World", "world", false, true},
        {"Hello World", "world", true, false},
        {"Hello World", "WORLD", false, true},
        {"\xc3\x84rger", "\xc3\xa4r", false, true},
        {"\xc3\x84rger", "\xc3\xa4r", true, false},
        {"abc", "", false, true},
        {"ab", "abc", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NoteSearch::Contains(U(c.text), U(c.needle), c.matchCase), c.expected)
            << c.text << " / " << c.needle << " / " << c.matchCase;
}

TEST(NoteSearch, StoredNotesMatchOnNameOrTextWithMarkdownAsPlainText)
{
    StoreTest::Store s;
    const int md = s.provider.AddNote(0, -1, "Ideas", "**bold** and [a link](http://example.com)", 2);
    const int plain = s.provider.AddNote(0, -1, "Shopping", "Milk, BREAD", 1);
    const NoteSearch::Options source{false, false};
    const NoteSearch::Options rendered{false, true};
    const NoteSearch::Options exact{true, true};

    EXPECT_TRUE(NoteSearch::NoteMatches(s.provider, md, "Ideas", "**bold**", source));
    EXPECT_FALSE(NoteSearch::NoteMatches(s.provider, md, "Ideas", "bold and a link", source));
    EXPECT_FALSE(NoteSearch::NoteMatches(s.provider, md, "Ideas", "**bold**", rendered));
    EXPECT_TRUE(NoteSearch::NoteMatches(s.provider, md, "Ideas", "BOLD AND A LINK", rendered));
    EXPECT_FALSE(NoteSearch::NoteMatches(s.provider, md, "Ideas", "BOLD AND A LINK", exact));
    EXPECT_FALSE(NoteSearch::NoteMatches(s.provider, md, "Ideas", "idea", exact));
    EXPECT_TRUE(NoteSearch::NoteMatches(s.provider, md, "Ideas", "Idea", exact));
    // Plain notes are never rendered.
    EXPECT_TRUE(NoteSearch::NoteMatches(s.provider, plain, "Shopping", "bread", rendered));
    EXPECT_FALSE(NoteSearch::NoteMatches(s.provider, plain, "Shopping", "bread", exact));
    // A note that cannot be loaded matches only by name.
    TestSupport::LogCapture log;
    EXPECT_FALSE(NoteSearch::NoteMatches(s.provider, 9999, "gone", "milk", source));
    EXPECT_TRUE(NoteSearch::NoteMatches(s.provider, 9999, "gone", "GONE", source));
}

TEST(NoteSearch, FilteredTreeKeepsMatchesWithTheirAncestors)
{
    StoreMarkdownServices services;
    services.toPlainText = [](const wxString& markdown) { return MarkdownHtml::ToPlainText(markdown); };
    StoreTest::ServicesScope scope(services);
    StoreTest::Store s;
    const int top = s.Add(0, "Top");
    s.Add(top, "Child", -1, 2, "*Needle* here");
    s.Add(top, "Other", -1, 1, "nothing");
    s.Add(0, "needle in name");

    StoreTest::FakeTree rendered;
    ASSERT_TRUE(NoteSearch::FillFilteredTree(s.provider, rendered, "NEEDLE HERE", {false, true}));
    EXPECT_EQ(rendered.Outline(), "Top(Child*)");
    StoreTest::FakeTree source;
    ASSERT_TRUE(NoteSearch::FillFilteredTree(s.provider, source, "Needle", {true, false}));
    EXPECT_EQ(source.Outline(), "Top(Child*)");
    StoreTest::FakeTree folded;
    ASSERT_TRUE(NoteSearch::FillFilteredTree(s.provider, folded, "Needle", {false, false}));
    EXPECT_EQ(folded.Outline(), "Top(Child*),needle in name");
}

TEST(NoteSearch, FindForwardBackwardAndWrapInUtf16Positions)
{
    // a @ b @ b with @ two units wide: a=0, b=3 and b=6.
    const wxString text = Grins("a@b@B");
    EXPECT_EQ(NoteSearch::FindInText(text, "b", 0, true, false), (TextRange{3, 4}));
    EXPECT_EQ(NoteSearch::FindInText(text, "b", 4, true, false), (TextRange{6, 7}));
    EXPECT_EQ(NoteSearch::FindInText(text, "b", 4, true, true), std::nullopt);
    EXPECT_EQ(NoteSearch::FindInText(text, "b", 7, false, false), (TextRange{6, 7}));
    EXPECT_EQ(NoteSearch::FindInText(text, "b", 6, false, false), (TextRange{3, 4}));
    EXPECT_EQ(NoteSearch::FindInText(text, "b", 3, false, false), std::nullopt);
    EXPECT_EQ(NoteSearch::FindInText(text, Grins("@b"), 0, true, true), (TextRange{1, 4}));
    EXPECT_EQ(NoteSearch::FindInText(text, "", 0, true, false), std::nullopt);

    bool wrapped = true;
    EXPECT_EQ(NoteSearch::FindFromSelection(text, "b", TextRange{3, 4}, true, false, &wrapped),
              (TextRange{6, 7}));
    EXPECT_FALSE(wrapped);
    EXPECT_EQ(NoteSearch::FindFromSelection(text, "b", TextRange{6, 7}, true, false, &wrapped),
              (TextRange{3, 4}));
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(NoteSearch::FindFromSelection(text, "b", TextRange{3, 4}, false, false, &wrapped),
              (TextRange{6, 7}));
    EXPECT_TRUE(wrapped);
    // A search that starts at the edge is not repeated.
    EXPECT_EQ(NoteSearch::FindFromSelection(text, "x", TextRange{0, 0}, true, false, &wrapped), std::nullopt);
    EXPECT_FALSE(wrapped);
}

TEST(NoteSearch, ReplaceAllCountsWithoutOverlap)
{
    struct Case
    {
        wxString text, needle, replacement;
        bool matchCase;
        wxString expected;
        size_t count;
        TextRange range;
    } cases[] = {
        {"Bob", "b", "x", false, "xox", 2, {0, 3}},
        {"Bob", "b", "x", true, "Box", 1, {2, 3}},
        {"aaa", "aa", "b", false, "ba", 1, {0, 2}},
        {Grins("@x@X!"), "x", Grins("y@"), false, Grins("@y@@y@!"), 2, {2, 6}},
        {"none", "x", "y", false, "none", 0, {0, 0}},
    };
    for (const Case& c : cases)
    {
        const NoteSearch::ReplaceAllResult r =
            NoteSearch::ReplaceAll(c.text, c.needle, c.replacement, c.matchCase);
        EXPECT_EQ(r.text, c.expected) << c.text;
        EXPECT_EQ(r.count, c.count) << c.text;
        EXPECT_EQ(r.range, c.range) << c.text;
        if (r.count > 0)
        {
            // The one edit that turns the old text into the new one.
            const size_t start = Utf16ToCodePointIndex(c.text, r.range.start);
            const size_t end = Utf16ToCodePointIndex(c.text, r.range.end);
            EXPECT_EQ(c.text.Left(start) + r.rangeText + c.text.Mid(end), r.text);
        }
    }
}

TEST(NoteSearch, ReplaceOnlyAMatchingSelectionThenFindTheNext)
{
    const wxString text = Grins("@cat cat Cat");
    // @=0..2, cat at 2, 6 and 10.
    NoteSearch::ReplaceResult r =
        NoteSearch::ReplaceSelection(text, TextRange{2, 5}, "CAT", "dog", true, false);
    EXPECT_TRUE(r.replaced);
    EXPECT_EQ(r.text, Grins("@dog cat Cat"));
    EXPECT_EQ(r.insertedRange, (TextRange{2, 5}));
    EXPECT_EQ(r.next, (TextRange{6, 9}));

    // A selection that is no match is left; the next match is selected.
    r = NoteSearch::ReplaceSelection(text, TextRange{1, 4}, "cat", "dog", true, true);
    EXPECT_FALSE(r.replaced);
    EXPECT_EQ(r.text, text);
    EXPECT_EQ(r.next, (TextRange{6, 9}));

    // Backward: the search goes on before the replacement, wrapping round.
    r = NoteSearch::ReplaceSelection(text, TextRange{6, 9}, "cat", "a", false, true);
    EXPECT_TRUE(r.replaced);
    EXPECT_EQ(r.text, Grins("@cat a Cat"));
    EXPECT_EQ(r.next, (TextRange{2, 5}));
    r = NoteSearch::ReplaceSelection(Grins("@cat"), TextRange{2, 5}, "cat", "a", false, true);
    EXPECT_EQ(r.text, Grins("@a"));
    EXPECT_EQ(r.next, std::nullopt);
}

TEST(NoteSearch, WalkWrapsAndTriesTheStartLast)
{
    auto in = [](std::set<size_t> hits) { return [hits](size_t i) { return hits.count(i) > 0; }; };
    EXPECT_EQ(NoteSearch::FindInOrder(5, 2, true, in({0, 4})), 4u);
    EXPECT_EQ(NoteSearch::FindInOrder(5, 2, false, in({0, 4})), 0u);
    EXPECT_EQ(NoteSearch::FindInOrder(5, 4, true, in({0, 4})), 0u);
    EXPECT_EQ(NoteSearch::FindInOrder(5, 2, true, in({2})), 2u);
    EXPECT_EQ(NoteSearch::FindInOrder(5, 2, true, in({})), std::nullopt);
    EXPECT_EQ(NoteSearch::FindInOrder(0, 0, true, in({0})), std::nullopt);

    const std::vector<int> order{10, 11, 12, 13, 14};
    EXPECT_EQ(NoteSearch::FirstCandidateAfter(order, 13, {11, 12}), 11);
    EXPECT_EQ(NoteSearch::FirstCandidateAfter(order, 11, {10, 14}), 14);
    EXPECT_EQ(NoteSearch::FirstCandidateAfter(order, 99, {10}), std::nullopt);
}
