// The note pane's editor. Scintilla wraps long lines on idle time in small
// chunks and repaints the whole view after each one, and its Ctrl+End wraps
// every line of the note before it moves. Here the idle chunks run in steps
// bounded in time, a step repaints only when something in sight moved (the
// scroll bar follows when the note is wrapped), and Ctrl+End and the caret
// keys move at once while the rest of the note still wraps: Scintilla wraps
// every line before it moves the caret past the lines it has wrapped, while a
// paint wraps the lines in sight, and those are all a move needs. Once a large
// text is wrapped, the memory freed meanwhile goes back to the system.
#pragma once

#include <wx/stc/stc.h>
#include <wx/timer.h>

class NoteEditor : public wxStyledTextCtrl
{
public:
    explicit NoteEditor(wxWindow* parent);

    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;
    bool ProcessEvent(wxEvent& event) override;
    void SetScrollbar(int orient, int pos, int thumb, int range, bool refresh = true) override;
    void SetScrollPos(int orient, int pos, bool refresh = true) override;

    // True while lines still wait to be wrapped on idle time.
    bool IsWrapPending() const { return m_wrapPending; }
    // Paints of the whole view, for the tests.
    long GetFullPaintCount() const { return m_fullPaints; }

    // Ctrl+End (extending the selection with Shift) without waiting for the
    // lines before the end to wrap.
    void GoToEnd(bool extend);
    // The caret keys (arrows, Page Up/Down, Home, End, Ctrl+Home) while lines
    // wait to be wrapped; false for a key this does not move.
    bool MoveCaret(int key, int modifiers, bool extend);

private:
    struct View
    {
        int docTop = 0;
        int subLine = 0;
        int span = 0;
        bool operator==(const View& other) const
        {
            return docTop == other.docTop && subLine == other.subLine && span == other.span;
        }
    };
    View CurrentView();
    void ApplyScrollbar();
    void WrapStep(wxIdleEvent& idle);
    void FollowCaret();
    // Scrolls by whole display lines until the caret's line is in sight.
    void ShowCaretLine();
    // The caret's line in display lines from the top of the view.
    int CaretRow();
    void PlaceCaret(int position, bool extend);
    int VerticalTarget(int rows);
    void OnEditorKey(wxKeyEvent& event);
    void OnEditorPaint(wxPaintEvent& event);
    void OnEditorMouse(wxMouseEvent& event);
    void OnEditorModified(wxStyledTextEvent& event);

    bool m_inStep = false;
    bool m_refreshHeld = false;
    bool m_wrapPending = false;
    bool m_returnMemory = false;
    wxTimer m_memoryTimer;
    // The vertical scroll bar while a step defers it: GTK repaints the whole
    // view for each change of its range.
    bool m_scrollDeferred = false;
    int m_scrollPos = 0, m_scrollThumb = 0, m_scrollRange = 0;
    int m_followCaret = 0;
    // The column kept by consecutive vertical moves, in document pixels.
    int m_caretX = -1;
    long m_fullPaints = 0;
};
