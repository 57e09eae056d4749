// Search over notes and find and replace on a note's text.
#include "notes/NoteSearch.h"
#include "store/SqlCipherDatabase.h"
#include "store/StoredTextSearch.h"

#include "common/Utf16.h"
#include "markdown/MarkdownHtml.h"
#include "unit/StoreTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

using NoteSearch::TextRange;
using StoreTest::U;

namespace
{
// U+1F600 takes two UTF-16 units.
const char* const kGrin = "\xf0\x9f\x98\x80";

// Lets a pattern show an emoji as @. Each one moves what follows by two units, so in "a@b" the b
// stands at 3.
wxString Grins(const char* pattern)
{
    wxString out;
    for (const char* p = pattern; *p; ++p)
        out += *p == '@' ? U(kGrin) : wxString(*p);
    return out;
}
} // namespace

// Folding must reach letters beyond ASCII, as the umlaut cases show. An empty needle counts as
// contained, and a needle longer than the text does not.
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
    // The two flags are matchCase and markdownAsPlainText, in this order.
    const NoteSearch::Options source{false, false};
    const NoteSearch::Options rendered{false, true};
    const NoteSearch::Options exact{true, true};

    EXPECT_TRUE(NoteSearch::NoteMatches(s.provider, md, "Ideas", "**bold**", source));
    // In the source, asterisks and brackets stand between these words, so the phrase exists only
    // in the rendered text. The next two checks are the reverse of this one.
    EXPECT_FALSE(NoteSearch::NoteMatches(s.provider, md, "Ideas", "bold and a link", source));
    EXPECT_FALSE(NoteSearch::NoteMatches(s.provider, md, "Ideas", "**bold**", rendered));
    EXPECT_TRUE(NoteSearch::NoteMatches(s.provider, md, "Ideas", "BOLD AND A LINK", rendered));
    EXPECT_FALSE(NoteSearch::NoteMatches(s.provider, md, "Ideas", "BOLD AND A LINK", exact));
    // The name follows matchCase too: "idea" is not in "Ideas" once case counts.
    EXPECT_FALSE(NoteSearch::NoteMatches(s.provider, md, "Ideas", "idea", exact));
    EXPECT_TRUE(NoteSearch::NoteMatches(s.provider, md, "Ideas", "Idea", exact));
    // Plain notes are never rendered.
    EXPECT_TRUE(NoteSearch::NoteMatches(s.provider, plain, "Shopping", "bread", rendered));
    EXPECT_FALSE(NoteSearch::NoteMatches(s.provider, plain, "Shopping", "bread", exact));
    // A note that cannot be loaded matches only by name.
    TestSupport::LogCapture log;
    // No note has the id 9999, so there is no text to search and the name passed in is all that
    // can match.
    EXPECT_FALSE(NoteSearch::NoteMatches(s.provider, 9999, "gone", "milk", source));
    EXPECT_TRUE(NoteSearch::NoteMatches(s.provider, 9999, "gone", "GONE", source));
}

TEST(NoteSearch, FilteredTreeKeepsMatchesWithTheirAncestors)
{
    StoreMarkdownServices services;
    // Of the services, just the plain text converter is set for these searches.
    services.toPlainText = [](const wxString& markdown) { return MarkdownHtml::ToPlainText(markdown); };
    StoreTest::ServicesScope scope(services);
    StoreTest::Store s;
    const int top = s.Add(0, "Top");
    s.Add(top, "Child", -1, 2, "*Needle* here");
    s.Add(top, "Other", -1, 1, "nothing");
    s.Add(0, "needle in name");

    StoreTest::FakeTree rendered;
    ASSERT_TRUE(NoteSearch::FillFilteredTree(s.provider, rendered, "NEEDLE HERE", {false, true}));
    // Top does not match but is kept as the parent of Child, whose text renders to "Needle here".
    // Other has neither a match nor one below it, so it goes.
    EXPECT_EQ(rendered.Outline(), "Top(Child*)");
    StoreTest::FakeTree source;
    ASSERT_TRUE(NoteSearch::FillFilteredTree(s.provider, source, "Needle", {true, false}));
    // With case respected, "needle in name" drops out; the folded search below brings it back.
    EXPECT_EQ(source.Outline(), "Top(Child*)");
    StoreTest::FakeTree folded;
    ASSERT_TRUE(NoteSearch::FillFilteredTree(s.provider, folded, "Needle", {false, false}));
    EXPECT_EQ(folded.Outline(), "Top(Child*),needle in name");
}

// Notes tested one by one, as a walk reads them, decide as the ordered read
// of every note does, in a plain and in an encrypted file; a note that cannot
// be read is no match.
TEST(NoteSearch, NotesTestedOneByOneAgreeWithTheOrderedRead)
{
    StoreMarkdownServices services;
    services.toPlainText = [](const wxString& markdown) { return MarkdownHtml::ToPlainText(markdown); };
    StoreTest::ServicesScope scope(services);
    for (const bool encrypted : {false, true})
    {
        SCOPED_TRACE(encrypted);
        StoreTest::Store plain;
        // The keys say what each note is there for and name the note in a failure message.
        std::map<std::string, int> ids;
        ids["ascii"] = plain.Add(0, "One", -1, 1, "The Numbat sleeps");
        ids["umlaut"] = plain.Add(0, "Two", -1, 1,
                                  "\xc3\x84rger \xc3\xbc"
                                  "ber NUMBATS");
        // The markup splits the first word, so a search for "Numbat" with case finds this note
        // rendered but not in its source. The second word matches "numbat" either way.
        ids["markdown"] = plain.Add(0, "Three", -1, 2, "**Num**bat and a *numbat*");
        ids["name"] = plain.Add(0, "numbat in the name", -1, 1, "nothing");
        ids["other"] = plain.Add(0, "Four", -1, 1, "nothing at all");
        // Bytes that are no UTF-8 text.
        ids["broken"] = plain.Add(0, "Five", -1, 1, "x");
        // The byte ff does not occur in UTF-8. The CAST keeps the value a text and not a blob, so
        // it is read like the text of the other notes.
        StoreTest::ExecuteOwnWrite(plain.provider,
                                   wxString::Format("UPDATE notes3 SET note=CAST(X'6e756d626174ff' "
                                                    "AS TEXT) WHERE id=%d",
                                                    ids["broken"]));
        wxString path = plain.path;
        const wxString key = encrypted ? wxString::FromUTF8("s\xc3\xa4lt") : wxString();
        // Declared outside the if below, because store may point to it for the rest of the loop
        // body.
        MyDataProvider encryptedStore;
        MyDataProvider* store = &plain.provider;
        if (encrypted)
        {
            path = plain.dir.File("encrypted.db");
            try
            {
                SqlCipherDatabase db;
                db.OpenWithKey(plain.path, wxEmptyString, WXSQLITE_OPEN_READWRITE | WXSQLITE_OPEN_CREATE);
                // The path and the key are bound as parameters, so quotes or letters beyond ASCII
                // in them cannot break the statement.
                wxSQLite3Statement st = db.PrepareStatement("ATTACH DATABASE ?1 AS target KEY ?2");
                st.Bind(1, path);
                st.Bind(2, key);
                st.ExecuteUpdate();
                // Run for its effect: sqlcipher_export copies the tables and rows of the main
                // database into target. The result set ends with this statement, so no open query
                // holds target when it is detached.
                db.ExecuteQuery("SELECT sqlcipher_export('target')").NextRow();
                db.ExecuteUpdate("DETACH DATABASE target");
            }
            catch (const wxSQLite3Exception& e)
            {
                FAIL() << e.GetMessage().utf8_string();
            }
            ASSERT_EQ(encryptedStore.OpenDatabase(path, key, false, false), OpenConnectionOk);
            store = &encryptedStore;
        }
        for (const auto& [needle, matchCase, plainText] :
             {std::tuple<const char*, bool, bool>{"numbat", false, false},
              {"Numbat", true, false},
              {"numbat", false, true},
              {"\xc3\xa4rger", false, false},
              {"NUMBAT", true, true}})
        {
            SCOPED_TRACE(testing::Message() << needle << " " << matchCase << " " << plainText);
            // Both searches get the needle already folded; it is not enough to pass matchCase
            // along.
            const wxString text = NoteSearch::Fold(wxString::FromUTF8(needle), matchCase);
            std::unordered_set<int> all;
            ASSERT_TRUE(store->FindMatchingNotes(text, matchCase, plainText, all));
            // A probe is made for one needle and one pair of flags, so each round needs its own.
            NoteTextProbe probe(*store, text, matchCase, plainText);
            for (const auto& [what, id] : ids)
            {
                // This note has the word in its name and not in its text, while the probe is asked
                // about texts. The other names hold none of the needles, so there the two results
                // can be compared.
                if (what == "name")
                    continue;
                EXPECT_EQ(probe.TextMatches(id), all.count(id) > 0) << what;
            }
        }
        NoteTextProbe probe(*store, "numbat", false, false);
        // Fixed answers, since the loop above shows only that the two ways agree and both could be
        // wrong alike.
        EXPECT_TRUE(probe.TextMatches(ids["ascii"]));
        EXPECT_TRUE(probe.TextMatches(ids["umlaut"]));
        EXPECT_TRUE(probe.TextMatches(ids["markdown"]));
        EXPECT_FALSE(probe.TextMatches(ids["other"]));
        EXPECT_FALSE(probe.TextMatches(9999));
        EXPECT_GT(probe.BytesRead(), 0u);
    }
}

TEST(NoteSearch, FindForwardBackwardAndWrapInUtf16Positions)
{
    // a @ b @ b with @ two units wide: a=0, b=3 and b=6.
    const wxString text = Grins("a@b@B");
    EXPECT_EQ(NoteSearch::FindInText(text, "b", 0, true, false), (TextRange{3, 4}));
    // The start position itself is included, and a match before it is not seen.
    EXPECT_EQ(NoteSearch::FindInText(text, "b", 4, true, false), (TextRange{6, 7}));
    // With case respected, the capital B at 6 is no match, and FindInText does not wrap round to
    // the b at 3.
    EXPECT_EQ(NoteSearch::FindInText(text, "b", 4, true, true), std::nullopt);
    // Backward, a match has to end at or before the position: from 7 that is {6,7}, from 6 it is
    // {3,4}, and from 3 there is none.
    EXPECT_EQ(NoteSearch::FindInText(text, "b", 7, false, false), (TextRange{6, 7}));
    EXPECT_EQ(NoteSearch::FindInText(text, "b", 6, false, false), (TextRange{3, 4}));
    EXPECT_EQ(NoteSearch::FindInText(text, "b", 3, false, false), std::nullopt);
    EXPECT_EQ(NoteSearch::FindInText(text, Grins("@b"), 0, true, true), (TextRange{1, 4}));
    // An empty needle finds nothing here, although Contains accepts it.
    EXPECT_EQ(NoteSearch::FindInText(text, "", 0, true, false), std::nullopt);

    // Starts as true, so the first call has to clear it and cannot just leave it alone.
    bool wrapped = true;
    EXPECT_EQ(NoteSearch::FindFromSelection(text, "b", TextRange{3, 4}, true, false, &wrapped),
              (TextRange{6, 7}));
    EXPECT_FALSE(wrapped);
    // Nothing follows the last match, so the search goes on from the start of the text and says so
    // through wrapped.
    EXPECT_EQ(NoteSearch::FindFromSelection(text, "b", TextRange{6, 7}, true, false, &wrapped),
              (TextRange{3, 4}));
    EXPECT_TRUE(wrapped);
    // Backward from the first match there is nothing before it, so the search wraps to the last
    // one.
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
        // Matches do not overlap: in "aaa" the first "aa" is used up and one a is left, which
        // gives one replacement and "ba".
        size_t count;
        // From the start of the first match to the end of the last, in UTF-16 units of the old
        // text. In "@x@X!" the x is at 2 and the X ends at 6, hence {2,6}. Without a match it is
        // {0,0}.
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
            // Left and Mid count characters, hence the conversion. For {2,6} in "@x@X!" these are
            // 1 and 4, so the first @ and the ! stay and rangeText has to be "y@@y@".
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
    // Case is ignored in this call, so the selected "cat" counts as a match for "CAT".
    EXPECT_TRUE(r.replaced);
    EXPECT_EQ(r.text, Grins("@dog cat Cat"));
    // The inserted word is as long as the old one, so the positions behind it do not move and the
    // next match is still at 6.
    EXPECT_EQ(r.insertedRange, (TextRange{2, 5}));
    EXPECT_EQ(r.next, (TextRange{6, 9}));

    // A selection that is no match is left; the next match is selected.
    r = NoteSearch::ReplaceSelection(text, TextRange{1, 4}, "cat", "dog", true, true);
    // The selection {1,4} begins in the middle of the emoji. The search goes on from its end at 4,
    // so the cat at 2 is passed over and the one at 6 is next.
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
    // The one match has been replaced and "a" holds no new one, so wrapping round finds nothing
    // either.
    EXPECT_EQ(r.next, std::nullopt);
}

TEST(NoteSearch, WalkWrapsAndTriesTheStartLast)
{
    // Makes a test that holds its own copy of the hits, so it stays valid after the set passed in
    // is gone.
    auto in = [](std::set<size_t> hits) { return [hits](size_t i) { return hits.count(i) > 0; }; };
    // From 2 forward the order is 3, 4, 0, 1, 2, so 4 comes before 0. Backward it is 1, 0, 4, 3,
    // 2, so 0 comes first.
    EXPECT_EQ(NoteSearch::FindInOrder(5, 2, true, in({0, 4})), 4u);
    EXPECT_EQ(NoteSearch::FindInOrder(5, 2, false, in({0, 4})), 0u);
    // The start is a hit as well, but its turn comes last, so 0 wins.
    EXPECT_EQ(NoteSearch::FindInOrder(5, 4, true, in({0, 4})), 0u);
    EXPECT_EQ(NoteSearch::FindInOrder(5, 2, true, in({2})), 2u);
    EXPECT_EQ(NoteSearch::FindInOrder(5, 2, true, in({})), std::nullopt);
    // With no items there is nothing to test, even if the test would say yes to 0.
    EXPECT_EQ(NoteSearch::FindInOrder(0, 0, true, in({0})), std::nullopt);

    const std::vector<int> order{10, 11, 12, 13, 14};
    // After 13 come 14, 10 and 11, so 11 is met before 12.
    EXPECT_EQ(NoteSearch::FirstCandidateAfter(order, 13, {11, 12}), 11);
    EXPECT_EQ(NoteSearch::FirstCandidateAfter(order, 11, {10, 14}), 14);
    // An id that is not in the order gives no place to start from, so there is no result although
    // 10 is a candidate.
    EXPECT_EQ(NoteSearch::FirstCandidateAfter(order, 99, {10}), std::nullopt);
}

namespace
{
// A generated database: a deep and wide tree of 700 notes, with names and
// texts in mixed case, Markdown notes whose markup hides words, empty
// texts, non-ASCII letters, and siblings that share a position.
void GenerateNotes(StoreTest::Store& s)
{
    SqlCipherDatabase& db = *s.provider.GetConnection();
    // All rows go into one transaction, as SQLite would otherwise commit each of the 700 inserts
    // on its own, which is slow.
    TransactionGuard guard(s.provider, false);
    wxSQLite3Statement st = db.PrepareStatement(
        "INSERT INTO notes3(pid, folderpos, name, note, type, created, modified) VALUES(?1, ?2, ?3, ?4, ?5, "
        "'2024-01-02 03:04:05', '2024-01-02 03:04:05')");
    const char* const words[] = {"Apple", "banana", "CHERRY", "\xc3\x84pfel", "needle", "Needle", "hay"};
    // A fixed seed gives the same tree on every run. Adding, removing or reordering calls of next
    // changes everything generated after that point.
    uint32_t seed = 7;
    auto next = [&seed](uint32_t bound)
    {
        // The unsigned product wraps at 32 bits by definition. The low bits of such a generator
        // repeat after short cycles, so the result below is taken from the higher ones; bound must
        // not be 0.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    // 0 is the root. A parent is drawn from the ids gathered so far, so it exists already and no
    // cycle can arise. For the first note the choice is min(4, 1) = 1 entry, which is the root.
    std::vector<int> ids{0};
    for (int n = 1; n <= 700; ++n)
    {
        // Mostly below a recent note (deep chains), sometimes anywhere (wide).
        const int pid = next(3) == 0 ? ids[next(static_cast<uint32_t>(ids.size()))]
                                     : ids[ids.size() - 1 - next(std::min<uint32_t>(4, ids.size()))];
        // Two of five draws, 0 and 1, make a Markdown note.
        const int type = next(5) < 2 ? 2 : 1;
        wxString text;
        for (uint32_t w = next(6); w > 0; --w)
        {
            const wxString word = wxString::FromUTF8(words[next(std::size(words))]);
            // About half the words of a Markdown note are set in bold, which puts asterisks
            // between words that follow each other when rendered.
            text += type == 2 && next(2) ? "**" + word + "** " : word + " ";
        }
        st.Bind(1, pid);
        // Just 20 positions for 700 notes, so siblings often share one and the tree order has to
        // settle the tie.
        st.Bind(2, static_cast<int>(next(20)));
        // The running number makes each name unique and gives the search something to find that is
        // in no text.
        st.Bind(3, wxString::FromUTF8(words[next(std::size(words))]) + wxString::Format(" %d", n));
        st.Bind(4, next(10) == 0 ? wxString() : text);
        st.Bind(5, type);
        st.ExecuteUpdate();
        // The statement has to be reset before its parameters can be bound again for the next row.
        st.Reset();
        ids.push_back(static_cast<int>(db.GetLastRowId().GetLo()));
    }
    guard.Commit();
}

// Fills names with the notes below node. The node itself is left out, as the walk starts at the
// root, which is no note.
void CollectNames(const MemoryNotesTree::Node* node, std::map<int, wxString>& names)
{
    for (const MemoryNotesTree::Node* child : node->children)
    {
        names[child->data.m_noteId] = child->text;
        CollectNames(child, names);
    }
}

// The notes in tree order that NoteMatches finds one by one.
std::vector<int> MatchesOneByOne(StoreTest::Store& s, const std::vector<int>& order,
                                 const std::map<int, wxString>& names, const wxString& needle,
                                 const NoteSearch::Options& options)
{
    std::vector<int> found;
    // Follows the given order, so the result is in tree order too. at() throws if the order holds
    // an id that is missing from the tree.
    for (const int id : order)
        if (NoteSearch::NoteMatches(s.provider, id, names.at(id), needle, options))
            found.push_back(id);
    return found;
}

// "id" or "id+" (a match) of the tree below node, children in brackets.
std::string IdOutline(const MemoryNotesTree::Node* node)
{
    std::string out;
    for (const MemoryNotesTree::Node* child : node->children)
    {
        out += std::to_string(child->data.m_noteId) + (child->data.m_matchesSearch ? "+" : "");
        if (!child->children.empty())
            out += "[" + IdOutline(child) + "]";
        // The space after each entry is part of the format. ExpectedFilteredOutline writes the
        // same one, and the two strings are compared as they are.
        out += " ";
    }
    return out;
}

// The whole tree cut down to the matches and their ancestors.
std::string ExpectedFilteredOutline(const MemoryNotesTree::Node* node, const std::set<int>& matches)
{
    std::string out;
    for (const MemoryNotesTree::Node* child : node->children)
    {
        // The children are done first, because a note without a match stays if anything remains
        // below it. For note 1 with the children 2, a match, and 3, the result is "1[2+ ] ".
        const std::string below = ExpectedFilteredOutline(child, matches);
        const bool match = matches.count(child->data.m_noteId) > 0;
        if (!match && below.empty())
            continue;
        out += std::to_string(child->data.m_noteId) + (match ? "+" : "");
        if (!below.empty())
            out += "[" + below + "]";
        out += " ";
    }
    return out;
}
} // namespace

// NoteMatches, asked note by note, serves as the yardstick. The search in one pass and the
// filtered tree must both come to the same notes for each needle.
TEST(NoteSearch, OnePassFindsWhatTheNoteByNoteSearchFoundInTreeOrder)
{
    StoreMarkdownServices services;
    services.toPlainText = [](const wxString& markdown) { return MarkdownHtml::ToPlainText(markdown); };
    StoreTest::ServicesScope scope(services);
    StoreTest::Store s;
    GenerateNotes(s);
    std::vector<int> order;
    ASSERT_TRUE(s.provider.GetNoteTreeOrder(order));
    // All 700 notes must be in the order; one that is missing would be left out of both sides
    // below and go unnoticed.
    ASSERT_EQ(order.size(), 700u);
    StoreTest::FakeTree whole;
    // The unfiltered tree gives the names for the yardstick and the shape that is cut down to the
    // expected outline.
    ASSERT_TRUE(s.provider.FillTree(whole, 0, NotesTreeItem()));
    std::map<int, wxString> names;
    CollectNames(whole.Root(), names);

    struct Case
    {
        // The needles aim at different places: "**needle" exists in Markdown source but not in
        // rendered text, "cherry 1" just in names, "apple banana" also across markup, and "zzz"
        // nowhere.
        const char* needle;
        NoteSearch::Options options;
    } cases[] = {
        {"needle", {false, false}},      {"Needle", {true, false}},       {"**needle", {false, false}},
        {"**needle", {false, true}},     {"\xc3\xa4pfel", {false, true}}, {"cherry 1", {false, false}},
        {"apple banana", {false, true}}, {"APPLE", {true, false}},        {"zzz", {false, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.needle) + " " + std::to_string(c.options.matchCase) +
                     std::to_string(c.options.markdownAsPlainText));
        const wxString needle = wxString::FromUTF8(c.needle);
        const std::vector<int> expected = MatchesOneByOne(s, order, names, needle, c.options);
        const std::optional<std::unordered_set<int>> matches =
            NoteSearch::MatchingNotes(s.provider, needle, c.options);
        // An empty optional means that the search failed or was stopped. A search without a match
        // gives an empty set, which passes here.
        ASSERT_TRUE(matches);
        std::vector<int> found;
        // The set has no order, so its ids are put into tree order before the lists are compared.
        for (const int id : order)
            if (matches->count(id))
                found.push_back(id);
        EXPECT_EQ(found, expected);

        StoreTest::FakeTree filtered;
        ASSERT_TRUE(NoteSearch::FillFilteredTree(s.provider, filtered, needle, c.options));
        // Compares the shape and the match marks together, so a kept ancestor that is wrongly
        // marked as a match fails as well.
        EXPECT_EQ(IdOutline(filtered.Root()),
                  ExpectedFilteredOutline(whole.Root(), std::set<int>(expected.begin(), expected.end())));
    }
}

TEST(NoteSearch, LongReadsReportProgressAndStopWhenCancelled)
{
    StoreTest::Store s;
    GenerateNotes(s);
    const NoteSearch::Options options{false, false};

    std::vector<size_t> done;
    size_t total = 0;
    const auto all = NoteSearch::MatchingNotes(s.provider, "needle", options,
                                               [&](size_t d, size_t t)
                                               {
                                                   done.push_back(d);
                                                   total = t;
                                                   // Returning true lets the search go on.
                                                   return true;
                                               });
    ASSERT_TRUE(all);
    // Listening to the progress must not change the result. The second search runs without a
    // callback.
    EXPECT_EQ(*all, *NoteSearch::MatchingNotes(s.provider, "needle", options));
    ASSERT_FALSE(done.empty());
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    // The last report may come before the final note, so it is held to a limit and not to 700
    // exactly.
    EXPECT_LE(done.back(), 700u);
    EXPECT_EQ(total, 700u);

    // Cancelled at the first report: nothing found, no item below the root,
    // and nothing read on after the answer.
    int asked = 0;
    auto cancel = [&asked](size_t, size_t)
    {
        // Counts the questions over both searches below and is not reset between them.
        ++asked;
        return false;
    };
    EXPECT_FALSE(NoteSearch::MatchingNotes(s.provider, "needle", options, cancel));
    // One report was enough to stop; a second one would mean that reading went on after the
    // answer.
    EXPECT_EQ(asked, 1);
    StoreTest::FakeTree tree;
    EXPECT_FALSE(NoteSearch::FillFilteredTree(s.provider, tree, "needle", options, cancel));
    // The filtered tree asks once more, so 2 is the sum of one question for each search.
    EXPECT_EQ(asked, 2);
    // Even when stopped, the tree has its root, and the next check reads through that pointer.
    ASSERT_NE(tree.Root(), nullptr);
    EXPECT_TRUE(tree.Root()->children.empty());
}
