// The note editor's Markdown commands worked out on the text alone: the
// formatting commands, list continuation on Enter, framing a block to insert,
// and converting a note between plain text and Markdown. Positions are byte
// offsets into the UTF-8 document unless said otherwise.
#pragma once

#include "markdown/HtmlToMarkdown.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <wx/string.h>

namespace MarkdownEdit
{
enum Command
{
    kBold,
    kItalic,
    kLink,
    kHeading,
    kInlineCode,
    kCodeBlock,
    kQuote,
    kBulletedList,
    kNumberedList,
};

// Replace [start, end) by text, then select [selectionStart, selectionEnd).
struct TextEdit
{
    size_t start = 0;
    size_t end = 0;
    std::string text;
    size_t selectionStart = 0;
    size_t selectionEnd = 0;
};

// clipboardText: the clipboard's text, none when it could not be read (only
// the link command looks at it). No value for an unknown command.
std::optional<TextEdit> ApplyFormat(std::string_view document, size_t start, size_t end, int command,
                                    const std::optional<wxString>& clipboardText);

struct ListContinuation
{
    enum Action
    {
        kNotHandled,
        kInsert,    // insert text at the caret
        kClearLine, // delete from the line's start to the caret
    };
    Action action = kNotHandled;
    size_t markerOffset = 0; // where the marker begins in the line
    std::string text;
};

// lineToCaret: the caret's line from its start up to the caret, which is at
// the line's end.
ListContinuation ContinueList(std::string_view lineToCaret);

// The block's text with the blank lines that set it apart from the text
// around the selection [start, end).
std::string FrameBlock(std::string_view document, size_t start, size_t end,
                       const HtmlToMarkdown::Conversion& block);

// UTF-16 index i moved into the text and off the second half of a surrogate pair.
long ClampToCodePointBoundary(const wxString& text, long i);

// A note's text converted to the other kind, with the caret (UTF-16) carried
// along; false when the Markdown cannot be converted.
bool ConvertNoteFormat(const wxString& source, long caret, bool fromMarkdown, wxString& text, long& newCaret);
} // namespace MarkdownEdit
