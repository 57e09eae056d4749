// The note pane's editing commands: clipboard, Markdown formatting, lists,
// line moves, format conversion and the links under the caret.
#include "markdown/MarkdownEditCommands.h"
#include "markdown/MarkdownImages.h"
#include "markdown/MarkdownSource.h"
#include "text/NoteLinks.h"
#include "ui/notepane/MarkdownClipboard.h"
#include "ui/notepane/MarkdownPreview.h"
#include "ui/notepane/NotePane.h"
#include "ui/platform/ClipboardTextState.h"

#include <algorithm>
#include <wx/clipbrd.h>
#include <wx/toplevel.h>
#include <wx/uri.h>

namespace
{
// The clipboard's text; none when it is busy or holds no text.
std::optional<wxString> ReadClipboardText()
{
    wxLogNull quiet;
    const bool wasOpen = wxTheClipboard->IsOpened();
    // An already open clipboard is borrowed and left open: wasOpen skips both this Open and the
    // Close below, so whoever opened it keeps its own open and close paired.
    if (!wasOpen && !wxTheClipboard->Open())
        return std::nullopt;
    std::optional<wxString> result;
    if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT))
    {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data))
            result = data.GetText();
    }
    if (!wasOpen)
        wxTheClipboard->Close();
    return result;
}

// False also covers a clipboard that could not be opened. Paste then treats a picture as coming
// without text and tries it first.
bool ClipboardOffersText()
{
    wxLogNull quiet;
    if (!wxTheClipboard->Open())
        return false;
    const bool text = wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT);
    wxTheClipboard->Close();
    return text;
}

bool SameBytes(const wxMemoryBuffer& a, const wxMemoryBuffer& b)
{
    // The lengths are compared first, so std::equal cannot read past the end of b. Two empty
    // buffers count as equal.
    return a.GetDataLen() == b.GetDataLen() &&
           std::equal(static_cast<const char*>(a.GetData()),
                      static_cast<const char*>(a.GetData()) + a.GetDataLen(),
                      static_cast<const char*>(b.GetData()));
}
} // namespace

// Logs the message and, if the top-level window implements NotePaneHost, shows it there too.
// Callers pass their own function name so that the log record names them and not this helper.
void NotePane::ReportProblem(wxLogLevel level, const char* function, const wxString& message)
{
    wxLog::OnLog(level, message, wxLogRecordInfo(__FILE__, __LINE__, function, wxLOG_COMPONENT));
    if (auto* host = dynamic_cast<NotePaneHost*>(wxGetTopLevelParent(this)))
        host->ShowNoteStatus(message);
}

bool NotePane::CanCopy() const
{
    if (m_previewMode)
        return m_preview && !m_preview->GetSelectedText().empty();
    return m_editor->GetSelectionStart() != m_editor->GetSelectionEnd();
}

bool NotePane::CanCut() const
{
    return CanEdit() && m_editor->GetSelectionStart() != m_editor->GetSelectionEnd();
}

bool NotePane::CanPaste() const
{
    if (!CanEdit())
        return false;
    // HTML and bitmaps count only in a Markdown note, because Paste inserts nothing but plain text
    // into other notes.
    if (m_markdown && (HtmlToMarkdown::IsClipboardAvailable() || MarkdownImages::HasClipboardBitmap()))
        return true;
    // The editor's own check would ask the clipboard's owner each time.
    return ClipboardTextState::OffersText();
}

void NotePane::Copy()
{
    if (m_previewMode)
    {
        if (m_preview)
            m_preview->CopySelectedText();
        return;
    }
    CopySource(false);
}

void NotePane::Cut()
{
    if (CanEdit())
        CopySource(true);
}

// Copies or cuts the editor's selection. A Markdown selection that refers to stored images is put
// on the clipboard with their bytes; everything else falls through to the editor's own Cut or Copy
// at the end.
void NotePane::CopySource(bool cut)
{
    if (cut && !CanEdit())
        return;
    if (m_markdown)
    {
        const int start = m_editor->GetSelectionStart();
        const int end = m_editor->GetSelectionEnd();
        wxString text = m_editor->GetSelectedText();
        // Only text with an image mark is taken again from the document by its byte range, which
        // lets ExtractSourceRange see the source around the selection.
        if (text.find("![") != wxString::npos)
            text = MarkdownHtml::ExtractSourceRange(DocumentView(), static_cast<size_t>(start),
                                                    static_cast<size_t>(end));
        constexpr uint64_t kPayloadLimit = MarkdownImages::kMaxClipboardPayload;
        // Running payload size: it starts at 4 and each image adds its bytes plus 36. After one
        // image of 1000 bytes it is 1040, which leaves the next image the limit less 1076.
        uint64_t total = 4;
        MarkdownImageMap images;
        for (const wxString& id : MarkdownImages::GetReferencedImageIds(text))
        {
            // The test before the subtraction matters because the values are unsigned: without it,
            // a nearly full payload would wrap round to a huge allowance.
            const uint64_t allowance = total + 36 > kPayloadLimit ? 0 : kPayloadLimit - 36 - total;
            const auto bytes = FindImageData(id, allowance);
            if (!bytes || bytes->GetDataLen() > MarkdownImages::kMaxPngBytes ||
                bytes->GetDataLen() > allowance)
            {
                ReportProblem(
                    wxLOG_Warning, "CopySource",
                    _("The selected Markdown images exceed the clipboard size limit. Copy fewer images "
                      "at a time."));
                // One image that is missing or too large stops the whole command before the
                // clipboard or the note is touched, so a cut loses no text.
                return;
            }
            // An image with no bytes is left out of the payload and costs nothing; its reference
            // stays in the copied text.
            if (bytes->GetDataLen() == 0)
                continue;
            images[id] = *bytes;
            total += bytes->GetDataLen() + 36;
        }
        if (!images.empty())
        {
            std::unique_ptr<wxDataObject> data = MarkdownImages::CreateClipboardData(text, images);
            bool copied = false;
            if (data && wxTheClipboard->Open())
            {
                // The clipboard takes ownership of the object, hence release(). If Open fails, the
                // unique_ptr still holds the object and frees it.
                copied = wxTheClipboard->SetData(data.release());
                wxTheClipboard->Close();
            }
            if (!copied)
            {
                ReportProblem(wxLOG_Error, "CopySource",
                              _("Could not copy the Markdown images to the clipboard."));
                return;
            }
            // The selection is removed only once the clipboard has the data, as the failure path
            // above has already returned.
            if (cut)
                m_editor->ReplaceSelection(wxString());
            return;
        }
    }
    if (cut)
        m_editor->Cut();
    else
        m_editor->Copy();
}

// Tries the clipboard's formats in a fixed order: copied Markdown images, a picture that has no
// text beside it, converted HTML, plain text, and last a picture that came with text. The first
// one that inserts something ends the command.
void NotePane::Paste()
{
    if (!CanEdit())
        return;
    if (!m_markdown)
    {
        const std::optional<wxString> text = ReadClipboardText();
        if (text && !text->empty() && CanEdit())
            ReplaceSelectionText(*text);
        return;
    }
    if (MarkdownImages::HasClipboardImages())
    {
        wxString text;
        MarkdownImageMap images;
        if (!MarkdownImages::ReadClipboardImages(text, images) || !PasteMarkdownImages(text, images))
            ReportProblem(
                wxLOG_Error, "Paste",
                _("Could not paste the copied Markdown images. The data may be unavailable, exceed the "
                  "clipboard size limit, or conflict with an existing image."));
        // Returns after a failure as well, so a refused image paste does not go on to insert
        // another format from the same clipboard.
        return;
    }
    const bool picture = MarkdownImages::HasClipboardBitmap();
    const bool text = ClipboardOffersText();
    int status = 0;
    bool tried = false;
    // Records the attempt and the read status. The status picks the message at the end, and tried
    // keeps a picture that failed once from being read a second time.
    auto insertPicture = [&]
    {
        tried = true;
        const MarkdownImages::ClipboardBitmap bitmap = MarkdownImages::ReadClipboardBitmap();
        status = bitmap.status;
        return InsertImage(bitmap.png, wxString());
    };
    // A picture goes first only when there is no text. With both on offer, the converted HTML or
    // the text wins and the picture is the fallback.
    if (picture && !text && insertPicture())
        return;
    const HtmlToMarkdown::Conversion conversion = HtmlToMarkdown::ConvertClipboard();
    if (!conversion.text.empty())
    {
        InsertMarkdownBlock(conversion);
        return;
    }
    if (text && m_editor->CanPaste())
    {
        m_editor->Paste();
        return;
    }
    // Without a picture there is nothing left to try and no failed attempt to report, so the
    // command ends quietly.
    if (!picture)
        return;
    if (!tried && insertPicture())
        return;
    if (status == 1)
        ReportProblem(wxLOG_Warning, "Paste", _("The clipboard is busy. Please try pasting again."));
    else if (status == 2)
        ReportProblem(wxLOG_Error, "Paste", _("The system denied access to the clipboard image."));
    else
        ReportProblem(wxLOG_Error, "Paste",
                      _("Could not paste the image. The image may be too large or unsupported."));
}

// Inserts the text and takes over its images, or changes nothing and returns false. All images are
// checked before any is stored, so a conflict on the last one cannot leave the earlier ones
// behind.
bool NotePane::PasteMarkdownImages(const wxString& text, const MarkdownImageMap& images)
{
    if (!m_markdown || !CanEdit())
        return false;
    for (const auto& [id, bytes] : images)
    {
        const wxMemoryBuffer known = GetImageData(id);
        // The same id with the same bytes is no conflict, which lets a note's own images be pasted
        // back into it.
        if (known.GetDataLen() > 0 && !SameBytes(known, bytes))
            return false;
    }
    // The images are stored before the text goes in, so the references can be resolved as soon as
    // they appear. insert keeps an entry that is already pending under the id.
    for (const auto& entry : images)
        m_pendingImages.insert(entry);
    ReplaceSelectionText(text);
    return true;
}

// FrameBlock builds the text to insert from the block and the document around the selection. The
// result is a string of its own, so it stays valid while the replacement changes the document that
// the view looks into.
void NotePane::InsertMarkdownBlock(const HtmlToMarkdown::Conversion& block)
{
    if (!CanEdit())
        return;
    const std::string_view document = DocumentView();
    const std::string text =
        MarkdownEdit::FrameBlock(document, static_cast<size_t>(m_editor->GetSelectionStart()),
                                 static_cast<size_t>(m_editor->GetSelectionEnd()), block);
    m_editor->BeginUndoAction();
    ReplaceSelectionUtf8(text);
    m_editor->EndUndoAction();
}

void NotePane::ApplyMarkdownFormat(int command)
{
    if (!m_markdown || !CanEdit())
        return;
    // The clipboard is read for the link command alone; the other formats pass an empty optional.
    std::optional<wxString> clipboard;
    if (command == MarkdownEdit::kLink)
        clipboard = ReadClipboardText();
    const std::string_view document = DocumentView();
    const auto edit =
        MarkdownEdit::ApplyFormat(document, static_cast<size_t>(m_editor->GetSelectionStart()),
                                  static_cast<size_t>(m_editor->GetSelectionEnd()), command, clipboard);
    if (!edit)
        return;
    // The replacement and the new selection form one undo step. The edit's offsets are used
    // directly as editor positions, and its selection is set after the replacement because it
    // refers to the changed text.
    m_editor->BeginUndoAction();
    m_editor->SetTargetStart(static_cast<int>(edit->start));
    m_editor->SetTargetEnd(static_cast<int>(edit->end));
    m_editor->ReplaceTargetRaw(edit->text.data(), static_cast<int>(edit->text.size()));
    m_editor->SetSelection(static_cast<int>(edit->selectionStart), static_cast<int>(edit->selectionEnd));
    m_editor->EndUndoAction();
    m_editor->EnsureCaretVisible();
}

// Returns true only if it changed the note. It acts on an empty selection with the caret at the
// very end of a line, and looks at that one line's text.
bool NotePane::ContinueMarkdownList()
{
    if (!m_markdown || !CanEdit() || m_editor->GetSelectionStart() != m_editor->GetSelectionEnd())
        return false;
    const int caret = m_editor->GetCurrentPos();
    const int line = m_editor->LineFromPosition(caret);
    if (caret != m_editor->GetLineEndPosition(line))
        return false;
    const int lineStart = m_editor->PositionFromLine(line);
    // This is a view straight into the editor's buffer, so ContinueList must be done with it
    // before the edit below changes the document.
    const std::string_view text(m_editor->GetRangePointer(lineStart, caret - lineStart),
                                static_cast<size_t>(caret - lineStart));
    const MarkdownEdit::ListContinuation next = MarkdownEdit::ContinueList(text);
    if (next.action == MarkdownEdit::ListContinuation::kNotHandled)
        return false;
    // A pending refresh has to run first, or the indicator read below would answer from outdated
    // marks.
    if (m_codeMarksPending)
        RefreshCodeBlockMarks();
    if (m_editor->IndicatorValueAt(8, lineStart + static_cast<int>(next.markerOffset)) != 0)
        return false;
    m_editor->BeginUndoAction();
    if (next.action == MarkdownEdit::ListContinuation::kInsert)
        m_editor->AddTextRaw(next.text.data(), static_cast<int>(next.text.size()));
    else
        m_editor->DeleteRange(lineStart, caret - lineStart);
    m_editor->EndUndoAction();
    m_editor->EnsureCaretVisible();
    return true;
}

// Lets the editor move the lines, then puts the anchor and caret back on the characters they were
// on, since the editor's command leaves whole lines selected.
void NotePane::MoveSelectedLines(bool up)
{
    if (!CanEdit() || HasRectangularSelection())
        return;
    const int line = m_editor->LineFromPosition(m_editor->GetSelectionStart());
    const int lineStart = m_editor->PositionFromLine(line);
    const int anchor = m_editor->GetAnchor();
    const int caret = m_editor->GetCurrentPos();
    if (up)
        m_editor->MoveSelectedLinesUp();
    else
        m_editor->MoveSelectedLinesDown();
    const int newStart = m_editor->GetSelectionStart();
    // If the selection does not start one line further in the wanted direction, no move took
    // place, as with the first line moved up, and there is nothing to shift.
    if (m_editor->LineFromPosition(newStart) != (up ? line - 1 : line + 1))
        return;
    // The distance the block travelled. If its first line began at 40 and now begins at 25, the
    // shift is -15 and a caret at 47 goes to 32; the clamps keep both ends inside the document.
    const int shift = newStart - lineStart;
    const int length = m_editor->GetLength();
    m_editor->SetAnchor(std::clamp(anchor + shift, 0, length));
    m_editor->SetCurrentPos(std::clamp(caret + shift, 0, length));
    m_editor->EnsureCaretVisible();
}

// The caret is written only on success; on false the caller's value is left as it was.
bool NotePane::ConvertNoteFormat(wxString& text, int& caret) const
{
    long moved = 0;
    if (!MarkdownEdit::ConvertNoteFormat(GetValue(), GetInsertionPoint(), m_markdown, text, moved))
        return false;
    caret = static_cast<int>(moved);
    return true;
}

wxString NotePane::GetNoteLinkAtCaret() const
{
    if (!m_markdown)
        return wxString();
    if (m_previewMode)
        return m_preview ? m_preview->GetSelectedNoteLink() : wxString();
    if (m_editor->GetSelectionStart() != m_editor->GetSelectionEnd())
        return wxString();
    return GetNoteLinkAtPosition(m_editor->GetCurrentPos());
}

wxString NotePane::GetNoteLinkAtPosition(int position) const
{
    if (position < 0)
        return wxString();
    const int line = m_editor->LineFromPosition(position);
    const int start = m_editor->PositionFromLine(line);
    const wxString text = m_editor->GetTextRange(start, m_editor->GetLineEndPosition(line));
    // Editor positions count UTF-8 bytes, while the link search works on the line's text, so both
    // ends are converted before subtracting. An "é" before the position is two bytes but one
    // character.
    const long offset = FromEditorPosition(position) - FromEditorPosition(start);
    return GetNoteLinkAt(text, static_cast<size_t>(std::max(0L, offset)));
}

// Returns the run of characters around the position that has no space or tab in it, if it starts
// with a URI scheme. The search stays on one line and within 500 characters each way, so a very
// long line costs little.
wxString NotePane::GetLinkAtPosition(int position) const
{
    if (position < 0)
        return wxString();
    const int line = m_editor->LineFromPosition(position);
    const int lineStart = m_editor->PositionFromLine(line);
    const int lineEnd = m_editor->GetLineEndPosition(line);
    // PositionRelative gives 0 when it would leave the document. Here the line start then wins
    // through max, and further down an ahead of 0 becomes the line's end.
    const int back = m_editor->PositionRelative(position, -500);
    wxString before = m_editor->GetTextRange(std::max(lineStart, back), position);
    before = before.AfterLast(' ').AfterLast('\t');
    int ahead = m_editor->PositionRelative(position, 500);
    if (ahead <= 0 || ahead > lineEnd)
        ahead = lineEnd;
    wxString after = m_editor->GetTextRange(position, std::max(position, ahead));
    after = after.BeforeFirst(' ').BeforeFirst('\t');
    // With a space, a tab or the line's end right after the position, the pointer is past the word
    // and no link is reported.
    if (after.empty())
        return wxString();
    const wxString word = before + after;
    // Schemes of one letter are refused, so a path such as C:\notes does not pass for a link with
    // the scheme "C".
    if (wxURI(word).GetScheme().length() < 2)
        return wxString();
    return word;
}
