/*
 * Computes text edits as plain values from a document and offsets, without touching an editor.
 * ApplyFormat sends quotes and lists to ApplyLinePrefix; for the other commands it chooses the
 * marks around the selection, lets the link and inline code helpers rewrite them, and assembles
 * the edit last so that its offsets fit the final marks. ContinueList and FrameBlock look only at
 * the text around the caret or selection. ConvertNoteFormat works in UTF-16 positions instead of
 * bytes and uses ClampToCodePointBoundary for the caret it returns.
 */
#include "markdown/MarkdownEditCommands.h"

#include "common/Utf16.h"
#include "markdown/MarkdownHtml.h"
#include "markdown/MarkdownSource.h"
#include "markdown/MarkdownUtf8.h"
#include "text/NoteLinks.h"

#include <algorithm>
#include <wx/filename.h>
#include <wx/intl.h>

namespace MarkdownEdit
{
namespace
{
size_t LineStartOf(std::string_view document, size_t position)
{
    // The search starts one character back, so a position on a newline belongs to the line which
    // that newline ends. Position 0 is handled apart because position - 1 would wrap around.
    const size_t found = position == 0 ? std::string_view::npos : document.rfind('\n', position - 1);
    return found == std::string_view::npos ? 0 : found + 1;
}

size_t LineEndOf(std::string_view document, size_t position)
{
    const size_t found = document.find('\n', position);
    return found == std::string_view::npos ? document.size() : found;
}

bool IsNoteLinkDestination(const wxString& text)
{
    // A bare prefix with nothing after it is no destination. Line breaks and angle brackets would
    // break the "<...>" form the link is written in.
    const size_t prefix = GetNoteLinkPrefixLength(text);
    return prefix > 0 && text.length() > prefix && text.find_first_of(" \t\r\n<>") == wxString::npos;
}

// The link command's destination and text from the clipboard.
void ApplyClipboardToLink(const wxString& clipboard, bool emptySelection, std::string& inner,
                          std::string& after)
{
    wxString trimmed = clipboard;
    trimmed.Trim(true).Trim(false);
    wxString destination;
    // A file URL is turned into a path and back, so the destination gets the spelling that
    // wxFileName produces.
    const wxString path = MarkdownHtml::FileUrlToPath(trimmed);
    if (!path.empty())
        destination = wxFileName::FileNameToURL(wxFileName(path));
    else if ((MarkdownHtml::IsWebUrl(trimmed) || IsNoteLinkDestination(trimmed)) &&
             trimmed.find_first_of("<>") == wxString::npos)
        destination = trimmed;
    if (!destination.empty())
    {
        // Markdown decodes entities inside destinations, so an address containing "&copy;" would
        // change its meaning without this.
        destination.Replace("&", "&amp;");
        after = "](<" + MarkdownUtf8::FromWx(destination) + ">)";
        return;
    }
    // With a selection, the selected text stays the link text; with an empty clipboard the
    // placeholder does.
    if (!emptySelection || clipboard.empty())
        return;
    wxString text = NormalizeLineEndings(clipboard);
    text.Replace("\n", " ");
    // Backslashes are doubled first, or those added for the brackets below would be doubled too.
    // "a[b" becomes "a\[b".
    text.Replace("\\", "\\\\");
    text.Replace("[", "\\[");
    text.Replace("]", "\\]");
    inner = MarkdownUtf8::FromWx(text);
}

void PadInlineCode(const std::string& inner, std::string& before, std::string& after)
{
    size_t longest = 0;
    size_t run = 0;
    for (char c : inner)
    {
        run = c == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    // A fence one longer than the longest run of backticks cannot be closed by the content: "a``b"
    // gets three.
    before.assign(longest + 1, '`');
    after = before;
    // A backtick at the edge would merge with the fence. Content with a space at both ends would
    // lose one from each when rendered, so an extra pair is added; content of spaces alone is not
    // stripped and needs none.
    const bool edgeTick = !inner.empty() && (inner.front() == '`' || inner.back() == '`');
    const bool spaced = inner.size() >= 2 && inner.front() == ' ' && inner.back() == ' ' &&
                        inner.find_first_not_of(' ') != std::string::npos;
    if (edgeTick || spaced)
    {
        before += ' ';
        after.insert(after.begin(), ' ');
    }
}

std::optional<TextEdit> ApplyLinePrefix(std::string_view document, size_t start, size_t end, int command)
{
    const std::string prefix = command == kQuote ? "> " : command == kBulletedList ? "- " : "1. ";
    const size_t first = LineStartOf(document, start);
    // A selection that ends right after a newline does not take in the next line: in "a\nb", [0,
    // 2) prefixes only "a".
    const size_t lastPosition = end > start ? end - 1 : end;
    const size_t last = LineEndOf(document, std::max(LineStartOf(document, lastPosition), first));
    TextEdit edit;
    edit.start = first;
    edit.end = last;
    size_t line = first;
    // The body runs at least once, so an empty line gets its prefix too. In a numbered list each
    // line gets "1. ", as renderers count up by themselves.
    while (true)
    {
        const size_t lineEnd = LineEndOf(document, line);
        edit.text += prefix;
        edit.text.append(document.substr(line, lineEnd - line));
        if (lineEnd >= last)
            break;
        edit.text += '\n';
        line = lineEnd + 1;
    }
    // A mere caret moves along with its text; a selection grows to the whole prefixed lines, ready
    // for another command.
    if (start == end)
        edit.selectionStart = edit.selectionEnd = start + prefix.size();
    else
    {
        edit.selectionStart = first;
        edit.selectionEnd = first + edit.text.size();
    }
    return edit;
}
} // namespace

std::optional<TextEdit> ApplyFormat(std::string_view document, size_t start, size_t end, int command,
                                    const std::optional<wxString>& clipboardText)
{
    // end is clamped first, so that start <= end <= size holds for all that follows.
    end = std::min(end, document.size());
    start = std::min(start, end);
    // Relies on the quote and list commands standing next to each other in the enum.
    if (command >= kQuote && command <= kNumberedList)
        return ApplyLinePrefix(document, start, end, command);
    std::string before;
    std::string after;
    wxString placeholder;
    switch (command)
    {
    case kBold:
        before = after = "**";
        placeholder = _("text");
        break;
    case kItalic:
        before = after = "*";
        placeholder = _("text");
        break;
    case kLink:
        before = "[";
        after = "](https://)";
        placeholder = _("link text");
        break;
    case kHeading:
        before = "# ";
        placeholder = _("Heading");
        break;
    // The marks stay empty here because PadInlineCode derives them from the content.
    case kInlineCode:
        placeholder = _("code");
        break;
    case kCodeBlock:
        before = "```\n";
        after = "\n```";
        placeholder = _("code");
        break;
    default:
        return std::nullopt;
    }
    std::string inner =
        start < end ? std::string(document.substr(start, end - start)) : MarkdownUtf8::FromWx(placeholder);
    if (command == kLink && clipboardText)
        ApplyClipboardToLink(*clipboardText, start == end, inner, after);
    if (command == kInlineCode)
        PadInlineCode(inner, before, after);
    // These two marks only work at the start of a line, so a selection in mid-line is moved to a
    // new one. The newline goes into before, which shifts the selection below by one.
    if ((command == kHeading || command == kCodeBlock) && LineStartOf(document, start) != start)
        before.insert(before.begin(), '\n');
    // A closing fence must stand alone on its line, so any rest of the line is pushed to the next.
    if (command == kCodeBlock && end < LineEndOf(document, end))
        after += '\n';
    TextEdit edit;
    edit.start = start;
    edit.end = end;
    edit.text = before + inner + after;
    // Only the inner text is selected, not the marks, so typing replaces a placeholder at once.
    edit.selectionStart = start + before.size();
    edit.selectionEnd = edit.selectionStart + inner.size();
    return edit;
}

ListContinuation ContinueList(std::string_view line)
{
    ListContinuation result;
    const size_t indent = line.find_first_not_of(" \t");
    if (indent == std::string_view::npos)
        return result;
    size_t markerEnd = indent; // the marker's last character
    const char first = line[indent];
    const bool bullet = first == '-' || first == '+' || first == '*';
    long long number = 0;
    if (!bullet)
    {
        size_t i = indent;
        // Up to ten digits are read so that ten can be told from nine, the longest number a
        // Markdown list marker may have.
        while (i < line.size() && i - indent < 10 && line[i] >= '0' && line[i] <= '9')
            number = number * 10 + (line[i++] - '0');
        const size_t digits = i - indent;
        if (digits < 1 || digits > 9 || i >= line.size() || (line[i] != '.' && line[i] != ')'))
            return result;
        markerEnd = i;
    }
    // A marker needs a blank after it; this refuses "-x", "1.5" and "**bold**".
    if (markerEnd + 1 >= line.size() || (line[markerEnd + 1] != ' ' && line[markerEnd + 1] != '\t'))
        return result;
    result.markerOffset = indent;
    const size_t content = line.find_first_not_of(" \t", markerEnd + 1);
    // Enter on an item with no content ends the list, so the marker is cleared instead of
    // repeated.
    if (content == std::string_view::npos)
    {
        result.action = ListContinuation::kClearLine;
        return result;
    }
    result.action = ListContinuation::kInsert;
    result.text = "\n";
    // The indent is kept and the gap after the marker becomes one space: "  9) x" gives "\n  10)
    // ", and "- x" gives "\n- ".
    if (bullet)
        result.text.append(line.substr(0, markerEnd + 1));
    else
    {
        result.text.append(line.substr(0, indent));
        result.text += std::to_string(number + 1);
        result.text += line[markerEnd];
    }
    result.text += ' ';
    return result;
}

std::string FrameBlock(std::string_view document, size_t start, size_t end,
                       const HtmlToMarkdown::Conversion& block)
{
    std::string text = MarkdownUtf8::FromWx(block.text);
    // A blank line takes two newlines, and those already there count: after "abc\n" one is added,
    // after "abc\n\n" none. When only newlines come before the block, at reaches 0 and nothing is
    // added.
    if (block.startsWithBlock && start > 0)
    {
        size_t count = 0;
        size_t at = start;
        while (count < 2 && at > 0 && document[at - 1] == '\n')
        {
            ++count;
            --at;
        }
        if (at > 0)
            text.insert(0, 2 - count, '\n');
    }
    // The same count on the other side; nothing is added when only newlines follow.
    if (block.endsWithBlock && end < document.size())
    {
        size_t count = 0;
        size_t at = end;
        while (count < 2 && at < document.size() && document[at] == '\n')
        {
            ++count;
            ++at;
        }
        if (at < document.size())
            text.append(2 - count, '\n');
    }
    return text;
}

long ClampToCodePointBoundary(const wxString& text, long i)
{
    if (i <= 0)
        return 0;
    // The way through a code point index and back can only end on the boundary of a code point.
    return static_cast<long>(
        CodePointToUtf16Index(text, Utf16ToCodePointIndex(text, static_cast<size_t>(i))));
}

bool ConvertNoteFormat(const wxString& source, long caret, bool fromMarkdown, wxString& text, long& newCaret)
{
    if (!fromMarkdown)
    {
        // moved goes in as the old caret and is read back as the new one; a negative caret counts
        // as 0.
        size_t moved = static_cast<size_t>(std::max(0L, caret));
        text = MarkdownHtml::PlainTextToMarkdown(source, moved);
        newCaret = static_cast<long>(moved);
        return true;
    }
    // The conversion goes to a local, so text and newCaret keep their values on failure.
    wxString result;
    if (!MarkdownHtml::ConvertToPlainText(source, result))
        return false;
    const auto resultLength = static_cast<long>(Utf16Length(result));
    long c = caret;
    if (c >= static_cast<long>(Utf16Length(source)))
        c = resultLength;
    else if (c > 0)
    {
        // The new caret is the length of the converted text before the old one. If that part does
        // not convert, the old offset is kept and capped by the result's length below.
        wxString head;
        const wxString prefix = source.Left(Utf16ToCodePointIndex(source, static_cast<size_t>(c)));
        if (MarkdownHtml::ConvertToPlainText(prefix, head))
            c = static_cast<long>(Utf16Length(head));
    }
    text = result;
    newCaret = ClampToCodePointBoundary(result, std::min(c, resultLength));
    return true;
}
} // namespace MarkdownEdit
