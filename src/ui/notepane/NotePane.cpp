/*
 * Runs the note's source editor: it loads text into a styled text control, converts between the
 * UTF-16 positions callers use and the control's UTF-8 byte positions, and colours the text.
 * SetNoteText starts a note by clearing the previous note's preview, image and undo state before
 * the new text goes in. From then on OnEditorModified keeps the position map in step with edits
 * and sets off the follow-up work: code block marks, the external images check and the spell
 * check. In preview mode the range and selection methods answer from the preview's text and the
 * search match instead of the editor. Images inserted but not yet removed from the pending map are
 * looked up there before the image provider is asked.
 */
#include "ui/notepane/NotePane.h"

#include "common/Utf16.h"
#include "markdown/ExternalImages.h"
#include "markdown/MarkdownEditCommands.h"
#include "markdown/MarkdownImages.h"
#include "markdown/MarkdownSource.h"
#include "markdown/MarkdownUtf8.h"
#include "spelling/SpellingMarks.h"
#include "ui/notepane/ExternalImageRaster.h"
#include "ui/notepane/MarkdownPreview.h"
#include "ui/platform/GtkTheme.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <wx/settings.h>
#include <wx/sizer.h>

// The editor's document as the position map reads it.
class NotePaneEditorSource : public EditorPositions::TextSource
{
public:
    // The pointer is borrowed: the pane's window tree owns the editor, so this object must not be
    // read once the editor is destroyed.
    explicit NotePaneEditorSource(wxStyledTextCtrl* editor) : m_editor(editor) {}
    int64_t Length() const override { return m_editor->GetLength(); }
    int64_t LineCount() const override { return m_editor->GetLineCount(); }
    int64_t LineStart(int64_t line) const override
    {
        return m_editor->PositionFromLine(static_cast<int>(line));
    }
    int64_t LineFromPosition(int64_t position) const override
    {
        return m_editor->LineFromPosition(static_cast<int>(position));
    }
    const char* Bytes(int64_t start, int64_t length) const override
    {
        // Points into the control's own buffer, so the bytes must be used before the text changes
        // next.
        return m_editor->GetRangePointer(static_cast<int>(start), static_cast<int>(length));
    }

private:
    wxStyledTextCtrl* m_editor;
};

namespace
{
// Scintilla leaves indicators 0 to 7 to lexers, so the pane's own start at 8; the spelling marks
// take 9 and 10.
constexpr int kCodeIndicator = 8;

// Averages channel by channel with integer division and makes the result opaque: white and #8dc8ff
// give (198, 227, 255).
wxColour Mix(const wxColour& a, const wxColour& b)
{
    return wxColour((a.Red() + b.Red()) / 2, (a.Green() + b.Green()) / 2, (a.Blue() + b.Blue()) / 2, 255);
}

// Weighs the channels by perceived brightness and compares with 0.4, not one half: grey 96 gives
// 0.376 and is dark, grey 128 gives 0.502 and is not.
bool IsDark(const wxColour& background)
{
    return (0.299 * background.Red() + 0.587 * background.Green() + 0.114 * background.Blue()) / 255.0 < 0.4;
}
} // namespace

NotePane::NotePane(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE),
      m_linkTimer(this), m_externalImagesTimer(this), m_externalImagesCheckTimer(this), m_spellingTimer(this)
{
    // The pane is the parent and so destroys the editor; m_editor, like the pointer inside
    // m_source, is a plain reference to it.
    m_editor = new NoteEditor(this);
    m_source = std::make_unique<NotePaneEditorSource>(m_editor);
    m_downloads =
        std::make_unique<MarkdownImages::ExternalImageDownloads>(&MarkdownImages::RasteriseExternalSvg);
    // The map reads the document through m_source, which therefore has to exist first and outlive
    // it.
    m_positions = std::make_unique<EditorPositions::EditorPositionMap>(*m_source);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_editor, 1, wxEXPAND, 0);
    SetSizer(sizer);
    m_editor->SetName(_("Note editor"));
    ConfigureEditor();

    m_editor->Bind(wxEVT_CONTEXT_MENU, &NotePane::OnEditorContextMenu, this);
    m_editor->Bind(wxEVT_LEFT_DOWN, &NotePane::OnEditorLeftDown, this);
    m_editor->Bind(wxEVT_LEFT_UP, &NotePane::OnEditorLeftUp, this);
    m_editor->Bind(wxEVT_STC_MODIFIED, &NotePane::OnEditorModified, this);
    m_editor->Bind(wxEVT_STC_UPDATEUI, &NotePane::OnEditorUpdateUi, this);
    // The timers share this pane as their owner, so the timer id is what leads each event to its
    // own handler.
    Bind(wxEVT_TIMER, &NotePane::OnLinkTimer, this, m_linkTimer.GetId());
    Bind(wxEVT_TIMER, &NotePane::OnExternalImagesTimer, this, m_externalImagesTimer.GetId());
    Bind(wxEVT_TIMER, &NotePane::OnExternalImagesCheckTimer, this, m_externalImagesCheckTimer.GetId());
    Bind(wxEVT_TIMER, &NotePane::OnSpellingTimer, this, m_spellingTimer.GetId());
    Bind(wxEVT_SYS_COLOUR_CHANGED, &NotePane::OnSysColourChanged, this);
    // The map starts from the empty document here; later changes reach it through
    // OnEditorModified.
    m_positions->Reset();
}

NotePane::~NotePane()
{
    m_linkTimer.Stop();
    CancelExternalImages();
    // A running check is never waited for: it stops at its next chunk and
    // drops its result with its own share of the state.
    m_spellingTimer.Stop();
    if (m_spellingCancel)
        m_spellingCancel->exchange(true);
    m_spellingTask.reset();
    // The children's handlers use the pane's members: the children go first.
    DestroyChildren();
    m_editor = nullptr;
    m_preview = nullptr;
}

void NotePane::ConfigureEditor()
{
    m_editor->SetCodePage(wxSTC_CP_UTF8);
    // The document is kept to LF: Enter inserts LF, pasted text is converted, and SetNoteText,
    // Replace, WriteText and AppendText pass their text through NormalizeLineEndings.
    m_editor->SetEOLMode(wxSTC_EOL_LF);
    m_editor->SetPasteConvertEndings(true);
    m_editor->CmdKeyAssign('Z', wxSTC_KEYMOD_CTRL | wxSTC_KEYMOD_SHIFT, wxSTC_CMD_REDO);
    // Ctrl+L is the window's Lock database; Ctrl+Shift+L still deletes the line.
    m_editor->CmdKeyClear('L', wxSTC_KEYMOD_CTRL);
    m_editor->SetLexer(wxSTC_LEX_NULL);
    m_editor->SetUseTabs(true);
    // With this off, Tab inserts a tab character even when the caret stands in the line's
    // indentation.
    m_editor->SetTabIndents(false);
    m_editor->SetMarginWidth(0, 0);
    m_editor->SetMarginWidth(1, 0);
    m_editor->SetScrollWidthTracking(true);
    m_editor->SetWrapMode(wxSTC_WRAP_WORD);
    // Wrapped text needs no sideways scrolling; SetWordWrap switches the bar along with the wrap
    // mode.
    m_editor->SetUseHorizontalScrollBar(false);
    // This style recolours the characters themselves, so fenced code takes the code colour
    // whatever style the lexer gave it.
    m_editor->IndicatorSetStyle(kCodeIndicator, wxSTC_INDIC_TEXTFORE);
    m_editor->IndicatorSetStyle(kSpellingIndicator, wxSTC_INDIC_SQUIGGLEPIXMAP);
    // The box stays hidden until SetFontAndColours finds m_spellingBackground set and gives it a
    // visible style.
    m_editor->IndicatorSetStyle(kSpellingBoxIndicator, wxSTC_INDIC_HIDDEN);
    m_editor->IndicatorSetOutlineAlpha(kSpellingBoxIndicator, 0);
    // Drawing the box under the text keeps the letters at full contrast.
    m_editor->IndicatorSetUnder(kSpellingBoxIndicator, true);
}

// Replaces the whole document and the state tied to the previous note. The caret counts UTF-16
// units of the text after its line endings are normalised and is clamped to a code point boundary.
// A negative firstVisibleLine leaves the scrolling alone, and the preview opens at once only for
// an editable Markdown note.
void NotePane::SetNoteText(const wxString& text, int caret, bool markdown, bool editable,
                           int firstVisibleLine, bool startInPreview)
{
    // Both are read before anything is hidden, shown or disabled, since that can move the focus;
    // the end of the method needs the state from before.
    wxWindow* focused = FindFocus();
    wxWindow* active = GetActiveControl();
    // While this is set, OnEditorModified still updates the position map but takes the text change
    // for no user edit: it notes no undo and schedules no images check.
    m_loading = true;
    m_previewTextValid = false;
    m_previewText.clear();
    m_searchStart = m_searchEnd = 0;
    CancelExternalImages();
    m_pendingImages.clear();
    if (m_preview)
        m_preview->Reset();
    m_previewMode = false;
    // A link click still waiting in the previous note must not open after the switch.
    m_linkTimer.Stop();
    if (markdown != m_markdown)
    {
        m_markdown = markdown;
        if (markdown)
        {
            m_editor->SetLexer(wxSTC_LEX_MARKDOWN);
            m_editor->SetProperty("lexer.markdown.header.eolfill", "1");
        }
        else
        {
            m_editor->SetLexer(wxSTC_LEX_NULL);
            // Dropping the flag turns an already queued refresh into a no-op. The old marks are
            // cleared here because RefreshCodeBlockMarks returns early for plain notes.
            m_codeMarksPending = false;
            m_editor->SetIndicatorCurrent(kCodeIndicator);
            m_editor->IndicatorClearRange(0, m_editor->GetLength());
        }
    }
    // The control ignores SetText while read-only. It is left writable afterwards even for a note
    // that is not editable: there the disabled control blocks typing, and CanEdit sees that
    // through IsEditorEnabled.
    m_editor->SetReadOnly(false);
    // Most notes hold no CR: their text goes to the editor without a copy.
    const bool carriageReturns = text.find('\r') != wxString::npos;
    const wxString normalizedCopy = carriageReturns ? NormalizeLineEndings(text) : wxString();
    // Both choices are const lvalues, so the reference binds to one of them without copying the
    // text; the normalised copy has its own variable so that it lives as long as the reference.
    const wxString& normalized = carriageReturns ? normalizedCopy : text;
    // Loading must not be an undo step, and the previous note's history must go too, or Undo would
    // bring its text into this note.
    m_editor->SetUndoCollection(false);
    m_editor->SetText(normalized);
    m_editor->SetUndoCollection(true);
    m_editor->EmptyUndoBuffer();
    m_editor->SetSavePoint();
    m_editor->SetXOffset(0);
    // Has to come after the new text and before ToEditorPosition, which would otherwise convert
    // the caret with the previous text's map.
    m_positions->Reset();
    m_editor->SetEmptySelection(ToEditorPosition(MarkdownEdit::ClampToCodePointBoundary(normalized, caret)));
    if (firstVisibleLine >= 0)
        m_editor->SetFirstVisibleLine(firstVisibleLine);
    m_editor->Enable(editable);
    m_editable = editable;
    if (markdown && editable && startInPreview)
        SetPreviewMode(true);
    else
    {
        m_editor->Show();
        if (m_preview)
            m_preview->Hide();
        Layout();
    }
    m_loading = false;
    // The change events of the load skipped this check because of m_loading, so it is asked for
    // once here.
    ScheduleExternalImagesCheck();
    RestartSpellCheck();
    // Focus returns only if this pane's active control had it. GetActiveControl is asked again
    // because the new note may show the other control.
    if (focused && focused == active && editable)
        GetActiveControl()->SetFocus();
}

// Loads an empty plain note into a disabled editor, so the pane goes through the same resets as
// for a real note.
void NotePane::Clear()
{
    SetNoteText(wxString(), 0, false, false, -1, false);
}

// A UTF-16 unit and a UTF-8 byte agree only for ASCII: in "é!" position 1 is byte 2, and an emoji
// takes two units but four bytes.
int NotePane::ToEditorPosition(long position) const
{
    return static_cast<int>(m_positions->ToBytes(position));
}

long NotePane::FromEditorPosition(int position) const
{
    return static_cast<long>(m_positions->ToUtf16(position));
}

std::string_view NotePane::DocumentView() const
{
    // Scintilla closes the gap in its buffer to hand out one contiguous block, so no copy of the
    // document is made.
    return std::string_view(m_editor->GetCharacterPointer(), static_cast<size_t>(m_editor->GetLength()));
}

wxString NotePane::GetValue() const
{
    // Up to a NUL, as the editor's own GetText(), without its slower
    // general conversion: a long note is read this way on every save.
    const std::string_view document = DocumentView();
    if (document.empty())
        return wxString();
    return MarkdownUtf8::ToWx(document.substr(0, strnlen(document.data(), document.size())));
}

wxString NotePane::GetStringSelection() const
{
    if (m_previewMode && m_preview)
        return m_preview->GetSelectedText();
    return m_editor->GetSelectedText();
}

// In preview the positions count the preview's text, not the Markdown source. An empty, reversed
// or negative range gives an empty string there, while the editor path swaps reversed ends.
wxString NotePane::GetRange(long from, long to) const
{
    if (!m_previewMode)
        return GetEditorRange(from, to);
    const wxString& text = GetPreviewText();
    if (to <= from || from < 0)
        return wxString();
    // Mid counts wxString characters, which on GTK are whole code points, while from and to count
    // UTF-16 units: after a leading emoji, units 2 to 3 are character 1.
    const size_t begin = Utf16ToCodePointIndex(text, static_cast<size_t>(from));
    const size_t end = Utf16ToCodePointIndex(text, static_cast<size_t>(to));
    return text.Mid(begin, end - begin);
}

wxString NotePane::GetEditorRange(long from, long to) const
{
    int a = ToEditorPosition(from);
    int b = ToEditorPosition(to);
    if (a > b)
        std::swap(a, b);
    return m_editor->GetTextRange(a, b);
}

// In preview this reports the search match, not what the user selected with the mouse;
// GetStringSelection reads that selection.
void NotePane::GetSelection(long* from, long* to) const
{
    if (m_previewMode)
    {
        *from = m_searchStart;
        *to = m_searchEnd;
        return;
    }
    GetEditorSelection(from, to);
}

void NotePane::GetEditorSelection(long* from, long* to) const
{
    *from = FromEditorPosition(m_editor->GetSelectionStart());
    *to = FromEditorPosition(m_editor->GetSelectionEnd());
}

void NotePane::SetSelection(long from, long to)
{
    if (m_previewMode)
    {
        SetSearchMatch(from, to);
        return;
    }
    SetEditorSelection(from, to);
}

void NotePane::SetEditorSelection(long from, long to)
{
    // The start has to be set before the end: the second call puts the caret at to and pulls the
    // anchor back if it lies beyond. A reversed pair thus collapses, so 5 and 2 leave an empty
    // selection at 2.
    m_editor->SetSelectionStart(ToEditorPosition(from));
    m_editor->SetSelectionEnd(ToEditorPosition(to));
    // Setting the ends does not scroll, so the caret is brought into view separately.
    m_editor->EnsureCaretVisible();
}

// Answers with the editor's caret in preview mode too, where GetSelection and GetLastPosition
// speak of the preview.
long NotePane::GetInsertionPoint() const
{
    return FromEditorPosition(m_editor->GetCurrentPos());
}

long NotePane::GetLastPosition() const
{
    if (m_previewMode)
        return static_cast<long>(Utf16Length(GetPreviewText()));
    return static_cast<long>(m_positions->Utf16Length());
}

void NotePane::SelectAll()
{
    if (m_previewMode && m_preview)
        m_preview->SelectAll();
    else
        m_editor->SelectAll();
}

bool NotePane::HasRectangularSelection() const
{
    const int mode = m_editor->GetSelectionMode();
    // A thin selection is a rectangular one without width, as when a column caret spans several
    // lines.
    return mode == wxSTC_SEL_RECTANGLE || mode == wxSTC_SEL_THIN;
}

// Makes no check of its own; Replace and WriteText ask CanEdit before they come here.
void NotePane::ReplaceSelectionText(const wxString& text)
{
    m_editor->ReplaceSelection(NormalizeLineEndings(text));
}

void NotePane::ReplaceSelectionUtf8(const std::string& text)
{
    // ReplaceSelection takes a wxString; the raw form keeps the bytes as they are.
    m_editor->SetTargetStart(m_editor->GetSelectionStart());
    // The target is set to the selection and replaced in place. The bytes go in unchanged, so no
    // line endings are converted on this path.
    m_editor->SetTargetEnd(m_editor->GetSelectionEnd());
    m_editor->ReplaceTargetRaw(text.data(), static_cast<int>(text.size()));
    // The control moves the target's end to the end of the inserted text, so the caret lands
    // behind it with nothing selected.
    const int end = m_editor->GetTargetEnd();
    m_editor->SetEmptySelection(end);
}

void NotePane::Replace(long from, long to, const wxString& text)
{
    if (!CanEdit())
        return;
    m_editor->SetSelection(ToEditorPosition(from), ToEditorPosition(to));
    ReplaceSelectionText(text);
}

void NotePane::WriteText(const wxString& text)
{
    if (CanEdit())
        ReplaceSelectionText(text);
}

void NotePane::AppendText(const wxString& text)
{
    if (!CanEdit())
        return;
    // AddText inserts at the caret, so the caret goes to the end first; it stays behind the new
    // text and any earlier selection is lost.
    m_editor->DocumentEnd();
    m_editor->AddText(NormalizeLineEndings(text));
}

bool NotePane::IsModified() const
{
    return m_editor->GetModify();
}

void NotePane::SetSavePoint()
{
    m_editor->SetSavePoint();
}

int NotePane::GetFirstVisibleLine() const
{
    return m_editor->GetFirstVisibleLine();
}

// Describes the top of the view by a document position instead of a display line, because display
// lines are renumbered when the wrapping, width or font changes.
NotePane::ScrollPosition NotePane::GetScrollPosition() const
{
    ScrollPosition result;
    const int top = m_editor->GetFirstVisibleLine();
    if (m_editor->GetWrapMode() != wxSTC_WRAP_NONE)
    {
        const int line = m_editor->DocLineFromVisible(top);
        int position = m_editor->PositionFromLine(line);
        if (m_editor->VisibleFromDocLine(line) != top)
            position = std::max(position, m_editor->PositionFromPoint(wxPoint(0, 0)));
        result.position = position;
    }
    else
        result.position = m_editor->PositionFromLine(m_editor->DocLineFromVisible(top));
    result.xOffset = m_editor->GetXOffset();
    return result;
}

void NotePane::SetScrollPosition(const ScrollPosition& scroll)
{
    // The saved position may lie beyond the end of a text that has become shorter.
    const int position = std::clamp(scroll.position, 0, m_editor->GetLength());
    const int line = m_editor->LineFromPosition(position);
    if (m_editor->GetWrapMode() != wxSTC_WRAP_NONE)
    {
        const int first = m_editor->VisibleFromDocLine(line);
        // Scrolls to the line's first row, then measures how many rows further down the position
        // lies: with rows 20 pixels high and a distance of 40, the top moves on by two.
        m_editor->SetFirstVisibleLine(first);
        // At least 1, since the distance is divided by it below.
        const int height = std::max(1, m_editor->TextHeight(line));
        const int offset = m_editor->PointFromPosition(position).y -
                           m_editor->PointFromPosition(m_editor->PositionFromLine(line)).y;
        m_editor->SetFirstVisibleLine(first + offset / height);
    }
    else
    {
        m_editor->SetFirstVisibleLine(m_editor->VisibleFromDocLine(line));
        m_editor->SetXOffset(scroll.xOffset);
    }
}

void NotePane::SetWordWrap(bool wrap)
{
    const int mode = wrap ? wxSTC_WRAP_WORD : wxSTC_WRAP_NONE;
    if (m_editor->GetWrapMode() == mode)
        return;
    // Taken before the mode changes, because the change renumbers the display lines; the same text
    // is then back at the top.
    const ScrollPosition scroll = GetScrollPosition();
    m_editor->SetWrapMode(mode);
    m_editor->SetUseHorizontalScrollBar(!wrap);
    SetScrollPosition(scroll);
}

MarkdownHtml::PageColours NotePane::BuildPageColours(const wxColour& background, const wxColour& text)
{
    MarkdownHtml::PageColours colours;
    // High contrast overrides the note's own colours, and links and code get the plain text colour
    // so that nothing depends on a tint.
    if (GtkTheme::IsHighContrast())
    {
        colours.background = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
        colours.text = colours.link = colours.code = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
        return colours;
    }
    colours.background = background;
    colours.text = text;
    const bool dark = IsDark(background);
    // Mixing half of the text colour into the accent keeps links and code related to the colour
    // chosen for the note, with a light accent on dark pages and a dark one on light pages.
    colours.link = Mix(text, wxColour(dark ? "#8dc8ff" : "#0646ae"));
    colours.code = Mix(text, wxColour(dark ? "#f5c580" : "#8d3e00"));
    return colours;
}

void NotePane::SetFontAndColours(const wxFont& font, const wxColour& background, const wxColour& text)
{
    // The comparison needs the old m_noteFont, so it comes before the assignment. An unchanged
    // font is not sent to the preview again.
    if (m_preview && !(font == m_noteFont))
        m_preview->SetNoteFont(font);
    m_noteFont = font;
    // The colours are kept as requested, not as resolved for high contrast, so that
    // OnSysColourChanged can apply them again when the system theme changes back.
    m_background = background;
    m_text = text;
    const MarkdownHtml::PageColours colours = BuildPageColours(background, text);
    const bool highContrast = GtkTheme::IsHighContrast();
    const bool dark = IsDark(colours.background);
    const ScrollPosition scroll = GetScrollPosition();

    m_editor->StyleSetFont(wxSTC_STYLE_DEFAULT, font);
    m_editor->StyleSetBackground(wxSTC_STYLE_DEFAULT, colours.background);
    m_editor->StyleSetForeground(wxSTC_STYLE_DEFAULT, colours.text);
    // Copies the default style over all the others, so it must follow the default's settings and
    // precede the Markdown styles, which it would wipe.
    m_editor->StyleClearAll();
    for (int style = wxSTC_MARKDOWN_HEADER1; style <= wxSTC_MARKDOWN_HEADER6; ++style)
    {
        m_editor->StyleSetBold(style, true);
        m_editor->StyleSetForeground(style, colours.link);
    }
    m_editor->StyleSetBold(wxSTC_MARKDOWN_STRONG1, true);
    m_editor->StyleSetBold(wxSTC_MARKDOWN_STRONG2, true);
    m_editor->StyleSetItalic(wxSTC_MARKDOWN_EM1, true);
    m_editor->StyleSetItalic(wxSTC_MARKDOWN_EM2, true);
    for (int style : {wxSTC_MARKDOWN_CODE, wxSTC_MARKDOWN_CODE2, wxSTC_MARKDOWN_CODEBK})
        m_editor->StyleSetForeground(style, colours.code);
    for (int style : {wxSTC_MARKDOWN_ULIST_ITEM, wxSTC_MARKDOWN_OLIST_ITEM, wxSTC_MARKDOWN_BLOCKQUOTE})
        m_editor->StyleSetForeground(style, colours.link);
    m_editor->StyleSetForeground(wxSTC_MARKDOWN_LINK, colours.link);
    m_editor->StyleSetUnderline(wxSTC_MARKDOWN_LINK, true);

    m_editor->IndicatorSetForeground(kCodeIndicator, colours.code);
    const wxColour spelling = highContrast ? colours.text : wxColour(dark ? "#ffa0a0" : "#c42121");
    m_editor->IndicatorSetForeground(kSpellingIndicator, spelling);
    m_editor->IndicatorSetForeground(kSpellingBoxIndicator, spelling);
    m_editor->IndicatorSetAlpha(kSpellingBoxIndicator, highContrast ? 24 : dark ? 52 : 26);
    m_editor->IndicatorSetStyle(kSpellingBoxIndicator,
                                m_spellingBackground ? wxSTC_INDIC_STRAIGHTBOX : wxSTC_INDIC_HIDDEN);
    m_editor->SetCaretForeground(colours.text);
    m_editor->SetSelForeground(true, wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
    m_editor->SetSelBackground(true, wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
    // A new font changes the row heights and the wrapping, so the position read before the change
    // is restored.
    SetScrollPosition(scroll);
    if (m_previewMode)
        RenderPreview(false);
}

void NotePane::OnSysColourChanged(wxSysColourChangedEvent& event)
{
    // The font is not valid until SetFontAndColours has run once; before that there are no colours
    // to apply again.
    if (m_noteFont.IsOk())
        SetFontAndColours(m_noteFont, m_background, m_text);
    event.Skip();
}

bool NotePane::IsEditorEnabled() const
{
    return m_editor->IsEnabled(); // false when a parent is disabled
}

void NotePane::SetEditable(bool editable)
{
    m_editable = editable;
    // The editor also stays read-only during preview, while m_editable keeps the requested state.
    m_editor->SetReadOnly(!(editable && !m_previewMode));
    RestartSpellCheck();
    ScheduleExternalImagesCheck();
}

bool NotePane::CanEdit() const
{
    // Editing can be barred in three ways: by preview, by the read-only flag from SetEditable, or
    // by a disabled control, as SetNoteText leaves it for a note that is not editable.
    return !m_previewMode && !m_editor->GetReadOnly() && IsEditorEnabled();
}

wxWindow* NotePane::GetActiveControl() const
{
    if (m_previewMode && m_preview)
        return m_preview;
    return m_editor;
}

void NotePane::OnEditorModified(wxStyledTextEvent& event)
{
    const int type = event.GetModificationType();
    // The control reports style and indicator changes by this event too; without the test, setting
    // marks would trigger another round of the work below.
    if (type & (wxSTC_MOD_INSERTTEXT | wxSTC_MOD_DELETETEXT))
    {
        // Runs during loading as well: a text change the map missed would shift the conversions
        // after it. The line count is negative when lines were deleted.
        m_positions->OnTextChanged(event.GetPosition(), event.GetLinesAdded());
        if (!m_loading && !m_savingExternalImages && m_markdown)
        {
            if ((type & wxSTC_PERFORMED_UNDO) && MarkdownImages::GetExternalImagesMode() == 2)
                m_undoSeen = true;
            ScheduleExternalImagesCheck();
        }
        // One refresh serves a burst of changes: replacing a selection sends a deletion and an
        // insertion but queues a single call. It waits until the event is over, when the control
        // has finished its change.
        if (m_markdown && !m_codeMarksPending)
        {
            m_codeMarksPending = true;
            CallAfter(
                [this]
                {
                    // The flag may have been cleared meanwhile by a direct refresh or by loading a
                    // plain note.
                    if (m_codeMarksPending)
                        RefreshCodeBlockMarks();
                });
        }
        RestartSpellCheck();
    }
    event.Skip();
}

void NotePane::RefreshCodeBlockMarks()
{
    // Cleared before the early return, or later edits would find a refresh pending and queue none.
    m_codeMarksPending = false;
    if (!m_markdown || m_editor->GetLength() == 0)
        return;
    const std::string_view text = DocumentView();
    // The ranges are found in the UTF-8 bytes, so they fit the indicator calls without conversion.
    const auto ranges = MarkdownHtml::FindFencedCodeRanges(text);
    m_editor->SetIndicatorCurrent(kCodeIndicator);
    m_editor->IndicatorClearRange(0, m_editor->GetLength());
    for (const auto& [start, length] : ranges)
        m_editor->IndicatorFillRange(start, length);
}

void NotePane::OnEditorUpdateUi(wxStyledTextEvent& event)
{
    // Selection changes arrive here as well, so deferred work resumes as soon as the rectangular
    // selection is gone.
    if (m_saveDeferred && !HasRectangularSelection())
    {
        m_saveDeferred = false;
        ScheduleExternalImagesCheck();
    }
    event.Skip();
}

// Pending images.

void NotePane::SetImageProvider(ImageProvider provider)
{
    m_imageProvider = std::move(provider);
    // Images in the open preview may resolve differently through the new provider, so it is
    // rendered again with new resources.
    if (m_previewMode)
        RenderPreview(true);
}

// Pending images take precedence over the provider. No value means that a pending image is larger
// than maximum, one of exactly that size still passing; an empty buffer means that it is not
// pending and there is no provider to ask. Otherwise the provider's answer is returned as it is.
std::optional<wxMemoryBuffer> NotePane::FindImageData(const wxString& id, uint64_t maximum) const
{
    const auto found = m_pendingImages.find(id);
    if (found != m_pendingImages.end())
    {
        if (found->second.GetDataLen() > maximum)
            return std::nullopt;
        return found->second;
    }
    if (m_imageProvider)
        return m_imageProvider(id, maximum);
    return wxMemoryBuffer();
}

wxMemoryBuffer NotePane::GetImageData(const wxString& id) const
{
    const auto bytes = FindImageData(id, MarkdownImages::kMaxPngBytes);
    // Folds "no value" into an empty buffer, so callers here cannot tell an oversized image from a
    // missing one.
    return bytes ? *bytes : wxMemoryBuffer();
}

bool NotePane::InsertImage(const wxMemoryBuffer& png, const wxString& alt)
{
    if (!m_markdown || !CanEdit() || png.GetDataLen() == 0)
        return false;
    const wxString id = MarkdownImages::NewImageId();
    if (id.empty())
        return false;
    // Stored before the text goes in, so that a lookup set off by the insertion already finds the
    // bytes.
    m_pendingImages[id] = png;
    HtmlToMarkdown::Conversion block;
    block.text = MarkdownImages::MakeImageMarkdown(id, alt);
    block.startsWithBlock = block.endsWithBlock = true;
    InsertMarkdownBlock(block);
    return true;
}

void NotePane::RemovePendingImages(const MarkdownImageMap& images)
{
    // Only the ids count; one that is no longer pending is passed over.
    for (const auto& entry : images)
        m_pendingImages.erase(entry.first);
}
