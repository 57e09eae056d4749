// The renderer's block callbacks: one function per block type writes its HTML
// (lists, items, quotes, paragraphs, code, tables) for the preview and printing.
#include "markdown/MarkdownHtmlRenderer.h"

#include <algorithm>

namespace MarkdownHtml::Render
{
namespace
{
using namespace std::literals;

// Opens a quote or list; true when it is written flat.
bool EnterContainer(RenderState& s, bool bullets)
{
    // nestedHtml counts just the containers that got tags, so with 24 open a new one is flat.
    // Bullet lists have their own limit: inside eight of them a ninth is flat, while a quote or
    // numbered list there still gets its tags.
    const bool flat = s.nestedHtml >= kMaxNesting || (bullets && s.nestedBullets >= kMaxBulletNesting);
    // The answer is stacked for LeaveContainer, which can't work it out again once the counts have
    // moved.
    s.containerFlat.push_back(flat);
    if (!flat)
    {
        ++s.nestedHtml;
        s.nestedBullets += bullets;
    }
    return flat;
}

// Closes the innermost quote or list; true when it was written flat.
bool LeaveContainer(RenderState& s, bool bullets)
{
    // A close without an open must not touch the counters; they are unsigned and would wrap below
    // zero.
    if (s.containerFlat.empty())
        return false;
    const bool flat = s.containerFlat.back();
    s.containerFlat.pop_back();
    if (!flat)
    {
        --s.nestedHtml;
        s.nestedBullets -= bullets;
    }
    return flat;
}

// Zero without a context, which makes the list and quote indents zero as well.
int CharWidth(const RenderState& s)
{
    return s.context ? s.context->charWidth : 0;
}

// Lists ---------------------------------------------------------------------

// The indent of a list's items, room for the widest number included.
int ListIndent(const RenderState& s, const ListLevel& level)
{
    const int c = CharWidth(s);
    if (c == 0)
        return 0;
    int d = 1;
    // The items are still to come, so the start number plus the source's line count serves as the
    // highest number. A start of 1 in 120 lines gives 121, so d = 3. The sum is 64-bit because a
    // large start could overflow 32 bits.
    for (uint64_t v = static_cast<uint64_t>(level.nextNumber) + s.sourceLineCount; v >= 10; v /= 10)
        ++d;
    // The option is a percentage of the character width. At 100, with c = 7 and d = 3, a numbered
    // list takes (1 + 4) * 7 + 8 = 43 pixels and a bullet list (1 + 2) * 7 + 8 = 29.
    if (s.options)
        return static_cast<int>((s.options->listIndentWidth / 100.0 + (level.ordered ? d + 1 : 2)) * c + 8.0);
    return level.ordered ? (d + 6) * c + 8 : 4 * c;
}

void EnterList(RenderState& s, bool ordered, uint32_t start)
{
    const RenderOptions* o = s.options;
    ListLevel level;
    level.ordered = ordered;
    level.nextNumber = start;
    level.flat = EnterContainer(s, !ordered);
    // A flat list is stacked too, with width 0, so that its items find their level and LeaveList
    // pops the right one.
    if (level.flat)
    {
        s.listStack.push_back(level);
        return;
    }
    // Needs ordered and nextNumber set. The width is kept in the level so that LeaveList subtracts
    // exactly what was added; images are fitted to the width that currentIndent leaves.
    level.width = ListIndent(s, level);
    s.currentIndent += level.width;
    s.listStack.push_back(level);
    if (o)
    {
        Html(s, Format("<qmlist value=\"", o->listIndentWidth, "\""));
        Html(s, ordered ? ">"sv : " unordered=\"1\">"sv);
    }
    // A numbered list is a table with one row per item. Without options no qmlist surrounds it, so
    // a blockquote does the indenting.
    if (ordered)
        Html(s, o ? "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\">"sv
                  : "<blockquote><table width=\"100%\" border=\"0\" cellspacing=\"0\" "sv
                    "cellpadding=\"2\">"sv);
    else
        Html(s, o ? "<ul id=\"quillmark-preview-list\">"sv : "<ul>"sv);
}

void LeaveList(RenderState& s, bool ordered)
{
    const bool flat = LeaveContainer(s, !ordered);
    // Comes before the return for flat lists, since those were stacked as well.
    if (!s.listStack.empty())
    {
        s.currentIndent -= s.listStack.back().width;
        s.listStack.pop_back();
    }
    if (flat)
        return;
    const RenderOptions* o = s.options;
    Html(s, ordered ? (o ? "</table>"sv : "</table></blockquote>"sv) : "</ul>"sv);
    if (o)
        Html(s, "</qmlist>");
}

// The number of an ordered list's item, with the space owed after it.
void WriteItemNumber(RenderState& s, ListLevel& level)
{
    // EmitText instead of Html, so that the number also reaches the plain text that search matches
    // refer to.
    EmitText(s, Format("", level.nextNumber++, "."));
    OweSpaceAfterMarker(s);
}

// An item of a list written flat: a line of its own, with a bullet or the
// number.
void EnterFlatItem(RenderState& s, ListLevel& level)
{
    // The bullet goes to the HTML alone; only a number passes through EmitText.
    Html(s, level.ordered ? "<br>"sv : "<br>&bull; "sv);
    if (!level.ordered)
        return;
    WriteItemNumber(s, level);
    Html(s, " ");
}

// The spacing tag's start for an item after the first; empty without one.
Formatted ItemSpacing(const RenderState& s, const ListLevel& level)
{
    // EnterItem has already counted this item, so the first one has itemCount 1. The tag is left
    // open: bullet items add a list attribute before closing it, numbered ones just close it.
    if (level.itemCount > 1 && s.options && s.options->listSpacing != 0)
        return Format("<qmitem value=\"", s.options->listSpacing, "\"");
    return Formatted();
}

// spacing points into a temporary of the caller that lives until this call returns, so it must not
// be stored.
void EnterBulletItem(RenderState& s, std::string_view spacing)
{
    Html(s, "<li>");
    if (spacing.empty())
        return;
    Html(s, spacing);
    Html(s, " list=\"1\">");
}

// An ordered list's item: a table row, the number in its first cell.
void EnterNumberedItem(RenderState& s, ListLevel& level, std::string_view spacing)
{
    Html(s, "<tr><td width=\"1\" align=\"right\" valign=\"top\" nowrap>");
    if (!spacing.empty())
    {
        Html(s, spacing);
        Html(s, ">");
    }
    WriteItemNumber(s, level);
    Html(s, "</td><td valign=\"top\">");
    // The number and the text sit in separate cells, so the spacing tag is repeated here to keep
    // both at the same height.
    if (!spacing.empty())
    {
        Html(s, spacing);
        Html(s, ">");
    }
}

void EnterItem(RenderState& s)
{
    if (s.listStack.empty())
        return;
    ListLevel& level = s.listStack.back();
    ++level.itemCount;
    // Conversion mode comes first, because there even a flat list's items get the plain-text
    // marker.
    if (s.conversionMode)
        WritePlainItemMarker(s, level);
    else if (level.flat)
        EnterFlatItem(s, level);
    else if (level.ordered)
        EnterNumberedItem(s, level, ItemSpacing(s, level));
    else
        EnterBulletItem(s, ItemSpacing(s, level));
}

void LeaveItem(RenderState& s)
{
    if (s.listStack.empty())
        return;
    const ListLevel& level = s.listStack.back();
    if (!s.conversionMode && !level.flat)
        Html(s, level.ordered ? "</td></tr>"sv : "</li>"sv);
}

// Quotes, rules, headings, code and paragraphs --------------------------------

int QuoteIndent(const RenderState& s)
{
    // Multiplied before dividing to keep the fraction: 7 pixels at 150 percent give 10, not 7.
    // LeaveQuote calls this again, so context and options must stay the same during a rendering.
    return CharWidth(s) * (s.options ? s.options->quoteIndent : 500) / 100;
}

void EnterQuote(RenderState& s)
{
    if (EnterContainer(s, false))
        return;
    s.currentIndent += QuoteIndent(s);
    if (s.options)
        Html(s, Format("<qmquote value=\"", s.options->quoteIndent, "\">"));
    else
        Html(s, "<blockquote>");
}

void LeaveQuote(RenderState& s)
{
    if (LeaveContainer(s, false))
        return;
    s.currentIndent -= QuoteIndent(s);
    Html(s, s.options ? "</qmquote>"sv : "</blockquote>"sv);
}

void EnterRule(RenderState& s)
{
    // The dashes are for converted notes only; in a page's plain text they would be characters
    // that the page doesn't show.
    if (s.conversionMode)
        EmitText(s, "---");
    Html(s, "<hr>");
}

// The tag comes without its level: "<h" and level 2 make "<h2>", and "</h" closes it the same way.
void Heading(RenderState& s, const void* detail, std::string_view tag)
{
    Html(s, Format(tag, static_cast<const MD_BLOCK_H_DETAIL*>(detail)->level, ">"sv));
}

// Asked on entry and on exit, so that the closing tag matches the opening one.
bool PlainParagraphs(const RenderState& s)
{
    return !s.options || s.options->paragraphSpacing == 100;
}

// A paragraph right after a list item's marker stays on the marker's line.
void EnterParagraph(RenderState& s, bool afterMarker)
{
    // Remembered for LeaveParagraph, which isn't told how the paragraph was opened.
    s.paragraphAsDiv = afterMarker;
    if (afterMarker)
        Html(s, "<div align=\"left\">");
    else if (PlainParagraphs(s))
        Html(s, "<p>");
    else
        Html(s, Format("<qmp value=\"", s.options->paragraphSpacing, "\">"));
}

void LeaveParagraph(RenderState& s)
{
    if (s.paragraphAsDiv)
    {
        Html(s, "</div>");
        s.paragraphAsDiv = false;
    }
    else
        Html(s, PlainParagraphs(s) ? "</p>"sv : "</qmp>"sv);
}

// Tables ----------------------------------------------------------------------

void EnterTable(RenderState& s)
{
    const RenderOptions* o = s.options;
    if (!o)
    {
        Html(s, "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"4\">");
        return;
    }
    // Written in two pieces because Format takes one number at a time and holds 96 bytes.
    Html(s, Format("<table width=\"100%\" border=\"", o->tableBorders ? 1 : 0, "\" cellspacing=\"0\""));
    Html(s, Format(" cellpadding=\"", o->tablePadding, "\">"));
}

void EnterRow(RenderState& s)
{
    s.cellIndex = 0;
    Html(s, "<tr>");
}

std::string_view CellTag(MD_BLOCKTYPE type)
{
    return type == MD_BLOCK_TH ? "th"sv : "td"sv;
}

void EnterCell(RenderState& s, MD_BLOCKTYPE type, const void* detail)
{
    if (s.conversionMode)
    {
        WritePlainCellSeparator(s);
        return;
    }
    // The tag is appended to the buffer directly, without the colours check that Html makes, so it
    // is made here.
    if (!s.colours)
        return;
    s.html.append("<").append(CellTag(type));
    switch (static_cast<const MD_BLOCK_TD_DETAIL*>(detail)->align)
    {
    case MD_ALIGN_LEFT:
        s.html.append(" align=\"left\"");
        break;
    case MD_ALIGN_CENTER:
        s.html.append(" align=\"center\"");
        break;
    case MD_ALIGN_RIGHT:
        s.html.append(" align=\"right\"");
        break;
    default:
        break;
    }
    s.html.push_back('>');
}

void LeaveCell(RenderState& s, MD_BLOCKTYPE type)
{
    if (!s.conversionMode && s.colours)
        s.html.append("</").append(CellTag(type)).append(">");
}

// What every block event does first; true for a paragraph that opens right
// after a list item's marker.
bool StartBlock(RenderState& s, MD_BLOCKTYPE type, bool entering)
{
    // Text gathered so far belongs before this block's tag, so it is written first.
    FlushPendingText(s);
    // Must be read before the reset below. Every block event resets it, so an item's second
    // paragraph opens as an ordinary one.
    const bool afterMarker = type == MD_BLOCK_P && entering && s.markerJustWritten;
    s.markerJustWritten = false;
    StartPlainBlock(s, type, entering, afterMarker);
    return afterMarker;
}
} // namespace

void OpenCode(RenderState& s, std::string_view tag)
{
    if (s.colours)
        s.html.append(tag).append("<font color=\"").append(s.codeColour).append("\">");
}

void CloseCode(RenderState& s, std::string_view tag)
{
    // Closed in reverse order, as OpenCode puts the font inside the tag.
    if (s.colours)
        s.html.append("</font>").append(tag);
}

int EnterBlock(MD_BLOCKTYPE type, void* detail, void* user)
{
    RenderState& s = State(user);
    const bool afterMarker = StartBlock(s, type, true);
    switch (type)
    {
    case MD_BLOCK_UL:
        // Bullet lists have no start number, and the 0 has no effect on their indent.
        EnterList(s, false, 0);
        break;
    case MD_BLOCK_OL:
        EnterList(s, true, static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start);
        break;
    case MD_BLOCK_LI:
        EnterItem(s);
        break;
    case MD_BLOCK_HR:
        EnterRule(s);
        break;
    case MD_BLOCK_QUOTE:
        EnterQuote(s);
        break;
    case MD_BLOCK_H:
        Heading(s, detail, "<h");
        break;
    case MD_BLOCK_CODE:
        OpenCode(s, "<pre>");
        break;
    case MD_BLOCK_P:
        EnterParagraph(s, afterMarker);
        break;
    case MD_BLOCK_TABLE:
        EnterTable(s);
        break;
    case MD_BLOCK_TR:
        EnterRow(s);
        break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
        EnterCell(s, type, detail);
        break;
    // Other blocks, such as the document or a table's head and body, get no tag, but StartBlock
    // has still run for them.
    default:
        break;
    }
    // Any other value would make md4c stop parsing.
    return 0;
}

int LeaveBlock(MD_BLOCKTYPE type, void* detail, void* user)
{
    RenderState& s = State(user);
    // The result is dropped, being true only for a paragraph that opens.
    StartBlock(s, type, false);
    switch (type)
    {
    case MD_BLOCK_UL:
    case MD_BLOCK_OL:
        // Must be the same kind as on entry, or the bullet count and the closing tags would not
        // match.
        LeaveList(s, type == MD_BLOCK_OL);
        break;
    case MD_BLOCK_LI:
        LeaveItem(s);
        break;
    case MD_BLOCK_QUOTE:
        LeaveQuote(s);
        break;
    case MD_BLOCK_H:
        Heading(s, detail, "</h");
        break;
    case MD_BLOCK_CODE:
        CloseCode(s, "</pre>");
        break;
    case MD_BLOCK_P:
        LeaveParagraph(s);
        break;
    case MD_BLOCK_TABLE:
        Html(s, "</table>");
        break;
    case MD_BLOCK_TR:
        Html(s, "</tr>");
        break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
        LeaveCell(s, type);
        break;
    // Rules end up here too; their tag was complete on entry.
    default:
        break;
    }
    return 0;
}
} // namespace MarkdownHtml::Render
