#include "ui/notepane/NoteEditor.h"

#include "platform/ProcessMemory.h"

#include <algorithm>
#include <chrono>

namespace
{
// The idle work of one step: half a frame, the rest is left to the paint.
constexpr std::chrono::milliseconds kStepBudget(8);
// Text from this size on, once wrapped, gives back the memory freed meanwhile.
constexpr int kLargeNote = 1 << 20;
constexpr int kReturnMemoryDelay = 250;
// Rounds of paint and scroll after a move until the caret stays in sight.
constexpr int kFollowCaretRounds = 8;
} // namespace

NoteEditor::NoteEditor(wxWindow* parent)
    : wxStyledTextCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxWANTS_CHARS)
{
    // The lines in sight keep their layout: the paint draws the lines it has
    // just wrapped without measuring them again.
    SetLayoutCache(wxSTC_CACHE_PAGE);
    m_memoryTimer.Bind(wxEVT_TIMER, [](wxTimerEvent&) { ProcessMemory::ReturnFreedMemory(); });
    Bind(wxEVT_KEY_DOWN, &NoteEditor::OnEditorKey, this);
    Bind(wxEVT_PAINT, &NoteEditor::OnEditorPaint, this);
    Bind(wxEVT_MOUSEWHEEL, &NoteEditor::OnEditorMouse, this);
    Bind(wxEVT_LEFT_DOWN, &NoteEditor::OnEditorMouse, this);
    Bind(wxEVT_STC_MODIFIED, &NoteEditor::OnEditorModified, this);
}

void NoteEditor::Refresh(bool eraseBackground, const wxRect* rect)
{
    // Scintilla redraws the whole view when a wrapped chunk changes the
    // scroll bar; the step decides afterwards whether anything in sight moved.
    if (m_inStep && (!rect || rect->Contains(GetClientRect())))
    {
        m_refreshHeld = true;
        return;
    }
    wxStyledTextCtrl::Refresh(eraseBackground, rect);
}

void NoteEditor::SetScrollbar(int orient, int pos, int thumb, int range, bool refresh)
{
    if (orient == wxVERTICAL && m_inStep)
    {
        m_scrollDeferred = true;
        m_scrollPos = pos;
        m_scrollThumb = thumb;
        m_scrollRange = range;
        return;
    }
    if (orient == wxVERTICAL)
        m_scrollDeferred = false;
    wxStyledTextCtrl::SetScrollbar(orient, pos, thumb, range, refresh);
}

void NoteEditor::SetScrollPos(int orient, int pos, bool refresh)
{
    if (orient == wxVERTICAL && m_scrollDeferred)
    {
        m_scrollPos = pos;
        if (m_inStep)
            return;
        ApplyScrollbar();
        return;
    }
    wxStyledTextCtrl::SetScrollPos(orient, pos, refresh);
}

void NoteEditor::ApplyScrollbar()
{
    if (!m_scrollDeferred)
        return;
    m_scrollDeferred = false;
    wxStyledTextCtrl::SetScrollbar(wxVERTICAL, m_scrollPos, m_scrollThumb, m_scrollRange);
}

bool NoteEditor::ProcessEvent(wxEvent& event)
{
    if (event.GetEventType() != wxEVT_IDLE || m_inStep)
        return wxStyledTextCtrl::ProcessEvent(event);
    WrapStep(static_cast<wxIdleEvent&>(event));
    return true;
}

NoteEditor::View NoteEditor::CurrentView()
{
    View view;
    const int top = GetFirstVisibleLine();
    view.docTop = DocLineFromVisible(top);
    view.subLine = top - VisibleFromDocLine(view.docTop);
    const int lines = GetLineCount();
    const int docBottom = std::min(lines - 1, DocLineFromVisible(top + LinesOnScreen()) + 1);
    view.span = VisibleFromDocLine(docBottom) - VisibleFromDocLine(view.docTop);
    return view;
}

void NoteEditor::WrapStep(wxIdleEvent& idle)
{
    // Scintilla's idle handler is bound only while it has work; each call
    // wraps one chunk of lines.
    const View before = CurrentView();
    const auto start = std::chrono::steady_clock::now();
    m_inStep = true;
    m_refreshHeld = false;
    bool more = false;
    // A chunk is not cut: the next one runs only when one as long as the last
    // still fits in the budget.
    for (auto chunkStart = start;;)
    {
        wxIdleEvent chunk;
        chunk.SetEventObject(this);
        wxStyledTextCtrl::ProcessEvent(chunk);
        more = chunk.MoreRequested();
        const auto now = std::chrono::steady_clock::now();
        if (!more || (now - start) + (now - chunkStart) > kStepBudget)
            break;
        chunkStart = now;
    }
    m_inStep = false;
    m_wrapPending = more;
    if (more)
        idle.RequestMore();
    const bool moved = !(CurrentView() == before);
    if (m_refreshHeld && moved)
        wxStyledTextCtrl::Refresh(false);
    m_refreshHeld = false;
    if (!more || moved)
        ApplyScrollbar();
    // Once the paints of the wrapped view are done too.
    if (!more && m_returnMemory)
    {
        m_returnMemory = false;
        m_memoryTimer.StartOnce(kReturnMemoryDelay);
    }
}

void NoteEditor::GoToEnd(bool extend)
{
    const int end = GetLength();
    if (extend)
        SetCurrentPos(end);
    else
        SetEmptySelection(end);
    ChooseCaretX();
    ScrollToEnd();
    // The paint wraps the lines in sight, which can push the end down.
    m_followCaret = kFollowCaretRounds;
}

int NoteEditor::CaretRow()
{
    const int height = std::max(1, TextHeight(0));
    const int y = PointFromPosition(GetCurrentPos()).y;
    return y >= 0 ? y / height : -((height - 1 - y) / height);
}

void NoteEditor::ShowCaretLine()
{
    const int row = CaretRow();
    const int rows = std::max(1, LinesOnScreen());
    if (row < 0)
        SetFirstVisibleLine(std::max(0, GetFirstVisibleLine() + row));
    else if (row >= rows)
        SetFirstVisibleLine(GetFirstVisibleLine() + row - rows + 1);
}

void NoteEditor::PlaceCaret(int position, bool extend)
{
    if (extend)
        SetCurrentPos(position);
    else
        SetEmptySelection(position);
    ShowCaretLine();
    m_followCaret = kFollowCaretRounds;
}

int NoteEditor::VerticalTarget(int rows)
{
    // The position `rows` display lines below the caret (above when
    // negative) at the kept column, as Scintilla finds it.
    const int height = std::max(1, TextHeight(0));
    const wxPoint caret = PointFromPosition(GetCurrentPos());
    if (m_caretX < 0)
        m_caretX = caret.x + GetXOffset();
    const int y = caret.y + rows * height;
    int target = PositionFromPoint(wxPoint(m_caretX - GetXOffset(), y));
    // A column past the end of a wrapped display line lands on the next one.
    const int lowest = rows < 0 ? 0 : GetCurrentPos();
    while (target > lowest && PointFromPosition(target).y > y)
        target = PositionBefore(target);
    return target;
}

bool NoteEditor::MoveCaret(int key, int modifiers, bool extend)
{
    if (SelectionIsRectangle() || GetSelections() > 1)
        return false;
    const bool vertical = key == WXK_UP || key == WXK_DOWN || key == WXK_PAGEUP || key == WXK_PAGEDOWN;
    const bool allowed = modifiers == 0 || (key == WXK_HOME && modifiers == wxMOD_CONTROL);
    if (!allowed)
        return false;
    if (!vertical && key != WXK_LEFT && key != WXK_RIGHT && key != WXK_HOME && key != WXK_END)
        return false;
    // The paint due wraps the lines in sight; the caret's own line comes
    // into sight first.
    Update();
    if (CaretRow() < 0 || CaretRow() >= LinesOnScreen())
    {
        ShowCaretLine();
        Update();
    }
    if (!vertical)
        m_caretX = -1;
    const int caret = GetCurrentPos();
    const int line = LineFromPosition(caret);
    int target = caret;
    switch (key)
    {
    case WXK_UP:
    case WXK_DOWN:
        target = VerticalTarget(key == WXK_UP ? -1 : 1);
        break;
    case WXK_PAGEUP:
    case WXK_PAGEDOWN:
    {
        // Scroll a page, let the paint wrap it, then the caret to the same
        // place in the view (as far as the view could go, the rest in it).
        const int page = std::max(1, LinesOnScreen() - 1) * (key == WXK_PAGEUP ? -1 : 1);
        const int top = GetFirstVisibleLine();
        const int row = CaretRow();
        SetFirstVisibleLine(std::max(0, top + page));
        Update();
        const int scrolled = GetFirstVisibleLine() - top;
        target = VerticalTarget(row + page - scrolled - CaretRow());
        break;
    }
    case WXK_LEFT:
        target =
            GetSelectionStart() != GetSelectionEnd() && !extend ? GetSelectionStart() : PositionBefore(caret);
        break;
    case WXK_RIGHT:
        target =
            GetSelectionStart() != GetSelectionEnd() && !extend ? GetSelectionEnd() : PositionAfter(caret);
        break;
    case WXK_HOME:
        if (modifiers == wxMOD_CONTROL)
            target = 0;
        else
        {
            const int indent = GetLineIndentPosition(line);
            target = caret == indent ? PositionFromLine(line) : indent;
        }
        break;
    case WXK_END:
        target = GetLineEndPosition(line);
        break;
    }
    PlaceCaret(target, extend);
    if (!vertical)
        ChooseCaretX();
    return true;
}

void NoteEditor::FollowCaret()
{
    if (m_followCaret <= 0)
        return;
    --m_followCaret;
    const int top = GetFirstVisibleLine();
    if (GetCurrentPos() == GetLength())
        ScrollToEnd();
    else
        ShowCaretLine();
    if (GetFirstVisibleLine() == top)
        m_followCaret = 0;
}

void NoteEditor::OnEditorKey(wxKeyEvent& event)
{
    m_followCaret = 0;
    int key = event.GetKeyCode();
    const int modifiers = event.GetModifiers() & ~wxMOD_SHIFT;
    const bool wrapping = GetWrapMode() != wxSTC_WRAP_NONE;
    if ((key == WXK_END || key == WXK_NUMPAD_END) && modifiers == wxMOD_CONTROL && wrapping)
    {
        m_caretX = -1;
        GoToEnd(event.ShiftDown());
        return;
    }
    switch (key)
    {
    case WXK_NUMPAD_UP:
        key = WXK_UP;
        break;
    case WXK_NUMPAD_DOWN:
        key = WXK_DOWN;
        break;
    case WXK_NUMPAD_LEFT:
        key = WXK_LEFT;
        break;
    case WXK_NUMPAD_RIGHT:
        key = WXK_RIGHT;
        break;
    case WXK_NUMPAD_PAGEUP:
        key = WXK_PAGEUP;
        break;
    case WXK_NUMPAD_PAGEDOWN:
        key = WXK_PAGEDOWN;
        break;
    case WXK_NUMPAD_HOME:
        key = WXK_HOME;
        break;
    case WXK_NUMPAD_END:
        key = WXK_END;
        break;
    default:
        break;
    }
    const bool vertical = key == WXK_UP || key == WXK_DOWN || key == WXK_PAGEUP || key == WXK_PAGEDOWN;
    if (wrapping && m_wrapPending && MoveCaret(key, modifiers, event.ShiftDown()))
        return;
    if (!vertical || !m_wrapPending)
        m_caretX = -1;
    event.Skip();
}

void NoteEditor::OnEditorPaint(wxPaintEvent& event)
{
    const wxRect box = GetUpdateRegion().GetBox();
    if (box.width >= GetClientSize().x && box.height >= GetClientSize().y)
        ++m_fullPaints;
    if (m_followCaret > 0)
        CallAfter(&NoteEditor::FollowCaret);
    event.Skip();
}

void NoteEditor::OnEditorMouse(wxMouseEvent& event)
{
    m_followCaret = 0;
    m_caretX = -1;
    event.Skip();
}

void NoteEditor::OnEditorModified(wxStyledTextEvent& event)
{
    // Scintilla wraps changed lines on idle time; the next step tells.
    if ((event.GetModificationType() & (wxSTC_MOD_INSERTTEXT | wxSTC_MOD_DELETETEXT)) &&
        GetWrapMode() != wxSTC_WRAP_NONE)
    {
        m_wrapPending = true;
        if (event.GetLength() >= kLargeNote)
            m_returnMemory = true;
    }
    event.Skip();
}
