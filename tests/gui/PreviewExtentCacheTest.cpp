// The preview measures words through a cache of extents: the page it lays out
// is the same cell for cell as without the cache, and a long note costs one
// real measurement per distinct (font, word) pair. A long page built in parts
// is the same cell for cell as the page shown at once.
#include "NotePaneTestSupport.h"
#include "PrivateXServer.h"

#include "markdown/MarkdownHtml.h"
#include "ui/notepane/ExtentCacheDC.h"
#include "ui/notepane/MarkdownPreview.h"
#include "ui/notepane/PreviewHtmlParser.h"
#include "ui/notepane/PreviewLayoutHandler.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <typeinfo>
#include <vector>
#include <wx/dcclient.h>
#include <wx/html/htmlcell.h>

namespace
{
// Bold, italic, code, headings, links, tables, lists, quotes, a fence and
// text that is not ASCII, with words repeated in different fonts.
const char* const kVariedNote = R"(# Heading with **bold** words

Plain words, **bold words**, *italic words*, ***both***, `code words` and
[a link with words](https://example.com/words) beside <b>plain</b> words.

## Second heading: été, Straße, naïve, 日本語, Ωμέγα

| Column | Other **bold** | `code` |
|:-------|:------:|------:|
| words | *italic* | 42 |
| été | [link](https://example.com) | Straße |

- bullet words
- bullet with **bold** and `code`
  - nested bullet words
1. ordered words
2. ordered *italic*

> quoted words with **bold**
> > nested quote été

```
fenced code words
    indented code words
```

### Third heading ~~struck~~ words
Words words words, été été, the end.
)";

// Everything that is compared of one cell. The position is relative to the parent container, so
// depth and order are needed to tell where a cell stands in the tree.
struct CellRecord
{
    std::string type;
    wxString text;
    int depth, x, y, width, height, descent;
    // The defaulted comparison covers every field, including any added later.
    bool operator==(const CellRecord&) const = default;
};

// Writes a cell, then its children, then its next sibling. Siblings are walked by the loop, so the
// recursion is only as deep as the nesting. A null cell writes nothing, which ends the recursion
// at leaves.
void Record(const wxHtmlCell* cell, int depth, std::vector<CellRecord>& out)
{
    for (; cell; cell = cell->GetNext())
    {
        // Containers get an empty text because their children are recorded separately. A container
        // without children counts as a leaf here.
        const bool container = cell->GetFirstChild() != nullptr;
        out.push_back({typeid(*cell).name(), container ? wxString() : cell->ConvertToText(nullptr), depth,
                       cell->GetPosX(), cell->GetPosY(), cell->GetWidth(), cell->GetHeight(),
                       cell->GetDescent()});
        Record(cell->GetFirstChild(), depth + 1, out);
    }
}

std::vector<CellRecord> Cells(const wxHtmlWindow* window)
{
    std::vector<CellRecord> cells;
    Record(window->GetInternalRepresentation(), 0, cells);
    return cells;
}

// A long page's cells, with a hash of the text in place of the text.
struct CompactRecord
{
    // Type information lives as long as the program, so the pointer stays valid after the next
    // page has deleted the cells.
    const std::type_info* type;
    size_t text;
    int depth, x, y, width, height, descent;
    // Compares the type objects and not their addresses, which need not be unique for a type.
    // Equal hashes do not strictly prove equal texts, but the geometry is compared too.
    bool operator==(const CompactRecord& o) const
    {
        return *type == *o.type && text == o.text && depth == o.depth && x == o.x && y == o.y &&
               width == o.width && height == o.height && descent == o.descent;
    }
};

void RecordCompact(const wxHtmlCell* cell, int depth, std::vector<CompactRecord>& out)
{
    for (; cell; cell = cell->GetNext())
    {
        const bool container = cell->GetFirstChild() != nullptr;
        // Hashing spares one string per cell, which matters when two records of a 4 MiB note are
        // held at once. Containers get 0.
        const size_t text =
            container ? 0 : std::hash<std::wstring>()(cell->ConvertToText(nullptr).ToStdWstring());
        out.push_back({&typeid(*cell), text, depth, cell->GetPosX(), cell->GetPosY(), cell->GetWidth(),
                       cell->GetHeight(), cell->GetDescent()});
        RecordCompact(cell->GetFirstChild(), depth + 1, out);
    }
}

std::vector<CompactRecord> CompactCells(const wxHtmlWindow* window)
{
    std::vector<CompactRecord> cells;
    RecordCompact(window->GetInternalRepresentation(), 0, cells);
    return cells;
}

size_t WordCells(const std::vector<CellRecord>& cells)
{
    size_t words = 0;
    // Matches the exact type, so cells of a class derived from wxHtmlWordCell are not counted.
    for (const CellRecord& cell : cells)
        words += cell.type == typeid(wxHtmlWordCell).name() ? 1 : 0;
    return words;
}

// Fixed colours and spacing make the HTML depend on the note alone. The check is EXPECT because
// ASSERT cannot be used in a function that returns a value.
wxString Page(const wxString& note)
{
    const MarkdownHtml::PageColours colours{*wxWHITE, *wxBLACK, *wxBLUE, *wxRED};
    MarkdownHtml::RenderOptions options;
    options.paragraphSpacing = 60;
    options.listSpacing = 40;
    wxString html;
    EXPECT_TRUE(MarkdownHtml::RenderPage(note, colours, html, nullptr, nullptr, &options));
    return html;
}

class PreviewExtentCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = new FakeMainWindow(wxPoint(420, 520), wxSize(420, 360));
        // A short note is shown in preview mode first, so that the pane has a preview whose parser
        // the tests can reach.
        window->pane->SetNoteText("x", 0, true, true, -1, true);
        PumpFor(20);
        preview = window->pane->GetPreview();
        ASSERT_NE(preview, nullptr);
        parser = dynamic_cast<PreviewHtmlParser*>(preview->GetParser());
        ASSERT_NE(parser, nullptr);
    }
    void TearDown() override
    {
        // Destroying a top-level window may be put off until the event loop runs, hence the
        // pumping afterwards.
        window->Destroy();
        PumpFor(20);
    }

    FakeMainWindow* window = nullptr;
    MarkdownPreview* preview = nullptr;
    PreviewHtmlParser* parser = nullptr;
};
} // namespace

TEST_F(PreviewExtentCacheTest, LaysOutTheSameCellsAsWithoutTheCache)
{
    const wxString html = Page(wxString::FromUTF8(kVariedNote));
    parser->SetExtentCache(false);
    preview->SetPage(html);
    const std::vector<CellRecord> without = Cells(preview);
    // Only measurements made through the cache are counted, so a zero proves that the reference
    // layout was made without it.
    ASSERT_EQ(parser->GetLastRealMeasureCount(), 0u);

    parser->SetExtentCache(true);
    preview->SetPage(html);
    const std::vector<CellRecord> with = Cells(preview);
    const size_t words = WordCells(with);
    ASSERT_GT(words, 60u);
    // The cache was used: repeated words were not measured again.
    EXPECT_GT(parser->GetLastRealMeasureCount(), 0u);
    // Together with the check above it: something was measured, but less often than there are
    // words, so some extents came from the cache.
    EXPECT_LT(parser->GetLastRealMeasureCount(), words);
    // Checked before the loop, which indexes both lists. Comparing cell by cell then names the
    // first one that differs.
    ASSERT_EQ(with.size(), without.size());
    for (size_t i = 0; i < with.size(); ++i)
        ASSERT_EQ(with[i], without[i]) << "cell " << i << " '" << with[i].text << "'";

    // The framework's own window with the same fonts, size and handler lays
    // the page out the same way: our parser changes nothing but the measuring.
    auto* plain = new wxHtmlWindow(window, wxID_ANY, preview->GetPosition(), preview->GetSize(),
                                   wxHW_SCROLLBAR_AUTO | wxBORDER_NONE | wxWANTS_CHARS);
    // The handler takes part in the layout, so without it this window would differ for reasons
    // other than measuring.
    plain->GetParser()->AddTagHandler(new PreviewLayoutHandler);
    // The note font of FakeMainWindow.
    const wxFont font(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE));
    // The seven HTML font sizes, derived from the note font. With 10 points they are 8, 9, 10, 12,
    // 14, 17 and 21, and the lower limit of 1 keeps tiny fonts valid.
    const int p = font.GetPointSize();
    const int sizes[7] = {std::max(1, p - 2), std::max(1, p - 1), p, p + 2, p + 4, p + 7, p + 11};
    plain->SetFonts(font.GetFaceName(), "Monospace", sizes);
    plain->SetBorders(preview->FromDIP(MarkdownHtml::RenderOptions().previewMargin));
    plain->SetPage(html);
    // Lines wrap at the client width, so a difference here, from a scrollbar for instance, would
    // make the comparison below meaningless.
    ASSERT_EQ(plain->GetClientSize().x, preview->GetClientSize().x);
    EXPECT_EQ(Cells(plain), with);
    plain->Destroy();
}

TEST_F(PreviewExtentCacheTest, LongNoteMeasuresEachFontAndWordOnce)
{
    const wxString chunk = wxString::FromUTF8(kVariedNote);
    preview->SetPage(Page(chunk));
    // The reference count: one measurement for each distinct pair of font and word in a single
    // copy of the note.
    const size_t once = parser->GetLastRealMeasureCount();
    const size_t chunkWords = WordCells(Cells(preview));
    ASSERT_GT(once, 0u);

    wxString note;
    // The blank line between the copies lets each one start with its own heading instead of
    // running on from the last paragraph.
    for (int i = 0; i < 300; ++i)
        note += chunk + "\n\n";
    preview->SetPage(Page(note));
    // 300 times the words, the same (font, word) pairs: the same measurements.
    ASSERT_GE(WordCells(Cells(preview)), 300 * chunkWords);
    // Equality also needs a cache that starts empty for each page. Extents kept from the single
    // copy would bring this count down to 0.
    EXPECT_EQ(parser->GetLastRealMeasureCount(), once);
}

TEST_F(PreviewExtentCacheTest, PageBuiltInPartsHasTheCellsOfThePageShownAtOnce)
{
    // A short page shows in one go.
    wxString shortPage = Page(wxString::FromUTF8(kVariedNote));
    preview->ShowPage(shortPage);
    EXPECT_FALSE(preview->IsBuilding());

    const wxString html = Page(LongMarkdownNote(4 << 20));
    // A copy is handed to ShowPage, so html stays as it was for the SetPage call that builds the
    // reference.
    wxString inParts = html;
    preview->ShowPage(inParts);
    ASSERT_TRUE(preview->IsBuilding());
    // Taken before the event loop runs again, so it counts only the cells of the first part.
    const size_t headCells = CompactCells(preview).size();
    ASSERT_TRUE(PumpUntil([this] { return !preview->IsBuilding(); }, 600000));
    const std::vector<CompactRecord> built = CompactCells(preview);
    // Shows that the bulk of the page came from later parts: had the first part held nearly
    // everything, the comparison would prove little.
    ASSERT_GT(built.size(), 50 * headCells);

    // Replaces the cells of the page built in parts, which is why those were recorded first.
    preview->SetPage(html);
    const std::vector<CompactRecord> whole = CompactCells(preview);
    ASSERT_EQ(built.size(), whole.size());
    for (size_t i = 0; i < built.size(); ++i)
        ASSERT_EQ(built[i], whole[i])
            << "cell " << i << " of " << built.size() << " (" << built[i].type->name() << " at " << built[i].x
            << "," << built[i].y << " against " << whole[i].type->name() << " at " << whole[i].x << ","
            << whole[i].y << ")";
}

TEST(ExtentCacheDCTest, AnswersAsTheRealContextAndForgetsOnAScaleChange)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "extent cache", wxPoint(840, 520), wxSize(200, 100));
    frame->Show();
    {
        // The inner scope ends both contexts before the frame they draw on is destroyed.
        wxClientDC real(frame);
        ExtentCacheDC cached(real);
        const wxFont fonts[] = {wxFont(wxFontInfo(10)), wxFont(wxFontInfo(10).Bold()),
                                wxFont(wxFontInfo(14).Family(wxFONTFAMILY_TELETYPE))};
        const wxString words[] = {"word", "Wide", wxString::FromUTF8("Straße"), wxString::FromUTF8("日本語")};
        // The first round fills the cache and the second is answered from it, so a stored extent
        // is compared with the real one as well as a fresh one.
        for (int round = 0; round < 2; ++round)
            for (const wxFont& font : fonts)
            {
                cached.SetFont(font);
                real.SetFont(font);
                EXPECT_EQ(cached.GetCharHeight(), real.GetCharHeight());
                for (const wxString& word : words)
                {
                    wxCoord w1 = 0, h1 = 0, d1 = 0, w2 = 0, h2 = 0, d2 = 0;
                    cached.GetTextExtent(word, &w1, &h1, &d1);
                    real.GetTextExtent(word, &w2, &h2, &d2);
                    EXPECT_EQ(w1, w2) << word;
                    EXPECT_EQ(h1, h2) << word;
                    EXPECT_EQ(d1, d2) << word;
                }
            }
        // Three fonts times four words make 12 pairs. The 24 lookups of both rounds add no more
        // than these, and the character heights are not counted.
        EXPECT_EQ(cached.GetRealMeasureCount(), 12u);
        EXPECT_EQ(cached.GetCachedCount(), 12u);

        // Extents are logical units: a new scale measures again.
        cached.SetFont(fonts[0]);
        // The 13th measurement, made at the original scale. The same words after the change of
        // scale are the 14th, although font and text are unchanged.
        const wxSize before = cached.GetTextExtent("Wide words");
        cached.SetUserScale(0.5, 0.5);
        const wxSize after = cached.GetTextExtent("Wide words");
        EXPECT_EQ(cached.GetRealMeasureCount(), 14u);
        // The loop left the real context with the last font, so this also shows that the font and
        // the scale set on the cache reach the context underneath.
        EXPECT_EQ(after, real.GetTextExtent("Wide words"));
        // Guards against a scale that has no effect, with which the comparison above would hold
        // anyway.
        EXPECT_NE(after, before);
    }
    frame->Destroy();
}
