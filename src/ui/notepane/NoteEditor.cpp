#include "ui/notepane/NoteEditor.h"

#include <algorithm>
#include <chrono>

namespace
{
// The idle work of one step: half a frame, the rest is left to the paint.
constexpr std::chrono::milliseconds kStepBudget(8);
// Rounds of paint and scroll after Ctrl+End until the end stays in sight.
constexpr int kFollowEndRounds = 8;
} // namespace

NoteEditor::NoteEditor(wxWindow* parent)
    : wxStyledTextCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxWANTS_CHARS)
{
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
    do
    {
        wxIdleEvent chunk;
        chunk.SetEventObject(this);
        wxStyledTextCtrl::ProcessEvent(chunk);
        more = chunk.MoreRequested();
    } while (more && std::chrono::steady_clock::now() - start < kStepBudget);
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
    m_followEnd = kFollowEndRounds;
}

void NoteEditor::FollowEnd()
{
    if (m_followEnd <= 0)
        return;
    --m_followEnd;
    const int top = GetFirstVisibleLine();
    if (GetCurrentPos() == GetLength())
        ScrollToEnd();
    if (GetFirstVisibleLine() == top)
        m_followEnd = 0;
}

void NoteEditor::OnEditorKey(wxKeyEvent& event)
{
    m_followEnd = 0;
    const int key = event.GetKeyCode();
    const int modifiers = event.GetModifiers() & ~wxMOD_SHIFT;
    if ((key == WXK_END || key == WXK_NUMPAD_END) && modifiers == wxMOD_CONTROL &&
        GetWrapMode() != wxSTC_WRAP_NONE)
    {
        GoToEnd(event.ShiftDown());
        return;
    }
    event.Skip();
}

void NoteEditor::OnEditorPaint(wxPaintEvent& event)
{
    const wxRect box = GetUpdateRegion().GetBox();
    if (box.width >= GetClientSize().x && box.height >= GetClientSize().y)
        ++m_fullPaints;
    if (m_followEnd > 0)
        CallAfter(&NoteEditor::FollowEnd);
    event.Skip();
}

void NoteEditor::OnEditorMouse(wxMouseEvent& event)
{
    m_followEnd = 0;
    event.Skip();
}

void NoteEditor::OnEditorModified(wxStyledTextEvent& event)
{
    // Scintilla wraps changed lines on idle time; the next step tells.
    if ((event.GetModificationType() & (wxSTC_MOD_INSERTTEXT | wxSTC_MOD_DELETETEXT)) &&
        GetWrapMode() != wxSTC_WRAP_NONE)
        m_wrapPending = true;
    event.Skip();
}
