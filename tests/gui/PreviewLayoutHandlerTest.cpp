/*
 * Renders short Markdown texts to HTML, loads them into a real wxHtmlWindow whose parser has the
 * PreviewLayoutHandler, and checks the spacing that arrives in the window's cell tree. Each test
 * calls Render first, which loads the page and stores the parser's character width and height in w
 * and h; expected values are percentages of these two, so they can only be computed afterwards.
 * Word then finds a cell by its text, and Indents collects the indents of the containers around
 * it. The last test measures laid-out positions instead of indents.
 */
#include "markdown/MarkdownHtml.h"
#include "ui/notepane/PreviewLayoutHandler.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>

namespace
{
class PreviewLayoutHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "preview", wxDefaultPosition, wxSize(600, 400));
        m_html = new wxHtmlWindow(m_frame, wxID_ANY, wxDefaultPosition, wxSize(600, 400));
        // The handler must be in the parser before the first SetPage, which parses at once. The
        // parser owns it from here and deletes it.
        m_html->GetParser()->AddTagHandler(new PreviewLayoutHandler);
    }
    void TearDown() override { m_frame->Destroy(); }

    void Render(const wxString& markdown, const MarkdownHtml::RenderOptions* options)
    {
        const MarkdownHtml::PageColours colours{*wxWHITE, *wxBLACK, *wxBLUE, *wxRED};
        wxString html;
        // A failed ASSERT in a helper leaves only the helper. The test goes on, and after a failed
        // first Render w and h are still 0, which the tests' ASSERT_GT catches.
        ASSERT_TRUE(MarkdownHtml::RenderPage(markdown, colours, html, nullptr, nullptr, options));
        m_html->SetPage(html);
        w = m_html->GetParser()->GetCharWidth();
        h = m_html->GetParser()->GetCharHeight();
    }

    // The cell of a word of the page.
    const wxHtmlCell* Word(const wxString& word) const
    {
        return Find(m_html->GetInternalRepresentation(), word);
    }
    static const wxHtmlCell* Find(const wxHtmlCell* cell, const wxString& word)
    {
        // Depth first in page order, matching the whole text of a cell, so the first of several
        // equal words wins. Containers convert to empty text and are only searched through their
        // children.
        for (; cell; cell = cell->GetNext())
        {
            if (cell->ConvertToText(nullptr) == word)
                return cell;
            if (const wxHtmlCell* found = Find(cell->GetFirstChild(), word))
                return found;
        }
        return nullptr;
    }
    // Indents of the word's containers, innermost first.
    static std::vector<int> Indents(const wxHtmlCell* cell, int which)
    {
        std::vector<int> out;
        // A null cell gives an empty list.
        for (const wxHtmlContainerCell* c = cell ? cell->GetParent() : nullptr; c; c = c->GetParent())
            out.push_back(c->GetIndent(which));
        return out;
    }
    static bool Has(const std::vector<int>& values, int value)
    {
        return std::find(values.begin(), values.end(), value) != values.end();
    }

    wxFrame* m_frame = nullptr;
    wxHtmlWindow* m_html = nullptr;
    int w = 0;
    int h = 0;
};
} // namespace

TEST_F(PreviewLayoutHandlerTest, TurnsPercentagesIntoIndents)
{
    MarkdownHtml::RenderOptions o;
    o.quoteIndent = 300;
    o.paragraphSpacing = 50;
    o.listSpacing = 50;
    o.listIndentWidth = 200;
    Render("first\n\nsecond\n\n> quoted\n\n- a\n- b\n  - c\n\n1. x\n2. y", &o);
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    // The front is the innermost container, the paragraph itself. The division drops the fraction:
    // a height of 15 gives 50 * 15 / 100 = 7.
    EXPECT_EQ(Indents(Word("second"), wxHTML_INDENT_TOP).front(), 50 * h / 100);
    const auto quoteLeft = Indents(Word("quoted"), wxHTML_INDENT_LEFT);
    EXPECT_TRUE(Has(quoteLeft, 300 * w / 100));
    EXPECT_TRUE(Has(Indents(Word("quoted"), wxHTML_INDENT_BOTTOM), h));
    // Bullet lists: each level its own indent; items after the first get space.
    const auto cLeft = Indents(Word("c"), wxHTML_INDENT_LEFT);
    // The indent must appear once per level, not summed in one container: with w = 7, "c" has two
    // containers of 14 and not one of 28.
    EXPECT_EQ(std::count(cLeft.begin(), cLeft.end(), 200 * w / 100), 2);
    EXPECT_FALSE(Has(Indents(Word("a"), wxHTML_INDENT_TOP), 50 * h / 100));
    EXPECT_TRUE(Has(Indents(Word("b"), wxHTML_INDENT_TOP), 50 * h / 100));
    // Ordered lists: both cells of the second row get the space.
    EXPECT_TRUE(Has(Indents(Word("x"), wxHTML_INDENT_LEFT), 200 * w / 100));
    EXPECT_FALSE(Has(Indents(Word("1."), wxHTML_INDENT_TOP), 50 * h / 100));
    EXPECT_TRUE(Has(Indents(Word("2."), wxHTML_INDENT_TOP), 50 * h / 100));
    EXPECT_TRUE(Has(Indents(Word("y"), wxHTML_INDENT_TOP), 50 * h / 100));
}

TEST_F(PreviewLayoutHandlerTest, DefaultsMatchTheFrameworkLayout)
{
    const MarkdownHtml::RenderOptions defaults;
    Render("first\n\n> quoted\n\n- a\n- b", &defaults);
    EXPECT_TRUE(Has(Indents(Word("quoted"), wxHTML_INDENT_LEFT), 5 * w));
    EXPECT_TRUE(Has(Indents(Word("a"), wxHTML_INDENT_LEFT), w)); // one character width per level
    EXPECT_FALSE(Has(Indents(Word("b"), wxHTML_INDENT_TOP), h / 2));

    // Without a quote indent the quote keeps its line of space above and loses only its left
    // margin.
    MarkdownHtml::RenderOptions flat;
    flat.quoteIndent = 0;
    flat.listIndentWidth = 0;
    Render("first\n\n> quoted\n\n- a", &flat);
    EXPECT_TRUE(Has(Indents(Word("quoted"), wxHTML_INDENT_TOP), h));
    EXPECT_FALSE(Has(Indents(Word("quoted"), wxHTML_INDENT_LEFT), 5 * w));
}

TEST_F(PreviewLayoutHandlerTest, ListIndentWidthMovesBulletAndOrderedItems)
{
    // Where the words start, laid out, per list indent width.
    struct Place
    {
        int a, c, x;
    };
    auto place = [&](int width)
    {
        MarkdownHtml::RenderOptions o;
        o.listIndentWidth = width;
        Render("first\n\n- a\n  - c\n\n1. x", &o);
        // Positions exist only after a layout; the fixed width makes the three pages comparable.
        m_html->GetInternalRepresentation()->Layout(600);
        return Place{Word("a")->GetAbsPos().x, Word("c")->GetAbsPos().x, Word("x")->GetAbsPos().x};
    };
    // Everything is measured against width 0, so margins and bullet widths cancel out. This call
    // also renders the first page, without which w would be 0.
    const Place flat = place(0);
    ASSERT_GT(w, 0);
    for (int width : {100, 250, 400})
    {
        SCOPED_TRACE(width);
        const Place p = place(width);
        // With w = 7 and width 250 a level is 17 pixels, so "c" moves by 34.
        const int level = width * w / 100;
        EXPECT_EQ(p.a - flat.a, level);
        EXPECT_EQ(p.c - flat.c, 2 * level); // each nested list its own indent
        EXPECT_EQ(p.x - flat.x, level);
    }
}
