// A note of several MB with word wrap on, with real keys on a desktop: the
// editor wraps on idle time without repainting a view that does not change,
// goes idle when done, and Ctrl+End reaches the last line without waiting for
// the lines before it to wrap, nor do the caret keys after it.
#include "NotePaneTestSupport.h"
#include "PrivateXServer.h"
#include "gui/WindowManagerDisplay.h"

#include "ui/notepane/NoteEditor.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
const wxString kLastWords = "The last words of the note.";

wxString LargeNote()
{
    return LongMarkdownNote(3 << 20) + "\n\n" + kLastWords;
}

// The caret on the last line and that line in sight.
bool EndShown(NoteEditor* editor)
{
    const int end = editor->GetLength();
    if (editor->GetCurrentPos() != end)
        return false;
    const int lastLine = editor->GetLineCount() - 1;
    const int top = editor->GetFirstVisibleLine();
    const int first = editor->VisibleFromDocLine(lastLine);
    return first >= top && first + editor->WrapCount(lastLine) <= top + editor->LinesOnScreen();
}

class NoteEditorLargeNote : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = new FakeMainWindow(wxPoint(120, 120), wxSize(640, 520));
        editor = window->pane->GetNoteEditor();
    }
    void TearDown() override
    {
        window->Destroy();
        PumpFor(50);
    }
    TestSupport::ScopedMemoryConfig config;
    FakeMainWindow* window = nullptr;
    NoteEditor* editor = nullptr;
};
} // namespace

TEST_F(NoteEditorLargeNote, CtrlEndAndTheCaretKeysMoveWhileTheNoteWraps)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    ASSERT_TRUE(PumpUntil([this] { return XTestInput::IsDesktopActive(window); }, 60000))
        << "the window manager did not activate the window";
    window->pane->SetNoteText("x", 0, true, true, -1, false);
    editor->SetFocus();
    ASSERT_TRUE(PumpUntil([this] { return editor->HasFocus(); }, 60000));
    ASSERT_TRUE(PumpUntil([this] { return editor->LinesOnScreen() > 10; }, 60000));
    // For each key: whether lines still waited to be wrapped when it came,
    // how many display lines the note had once Scintilla or the editor had
    // handled it (when the key is let go), and where the caret went.
    struct Handled
    {
        int key = 0;
        bool pendingAtKey = false;
        int displayLines = 0, caretLine = 0, caretRow = 0, top = 0, topDocLine = 0;
    };
    std::vector<Handled> handled;
    auto counted = [](int key)
    { return key == WXK_END || key == WXK_UP || key == WXK_DOWN || key == WXK_PAGEUP || key == WXK_SHIFT; };
    editor->Bind(wxEVT_KEY_DOWN,
                 [&](wxKeyEvent& event)
                 {
                     if (counted(event.GetKeyCode()))
                         handled.push_back({event.GetKeyCode(), editor->IsWrapPending()});
                     event.Skip();
                 });
    editor->Bind(wxEVT_KEY_UP,
                 [&](wxKeyEvent& event)
                 {
                     if (counted(event.GetKeyCode()) && !handled.empty())
                     {
                         Handled& last = handled.back();
                         last.caretLine = editor->LineFromPosition(editor->GetCurrentPos());
                         last.caretRow = editor->PointFromPosition(editor->GetCurrentPos()).y /
                                         editor->TextHeight(last.caretLine);
                         last.displayLines = editor->VisibleFromDocLine(editor->GetLineCount() - 1);
                         last.top = editor->GetFirstVisibleLine();
                         last.topDocLine = editor->DocLineFromVisible(last.top);
                     }
                     event.Skip();
                 });
    const wxPoint centre =
        editor->ClientToScreen(wxPoint(editor->GetClientSize().x / 2, editor->GetClientSize().y / 2));
    XTestInput::MovePointer(centre.x, centre.y);
    // The keys right after the note opens, as one presses them: Ctrl+End,
    // then Up and Down, then Page Up, then the wheel up (Shift pressed
    // after it tells what the wheel did).
    window->pane->SetNoteText(LargeNote(), 0, true, true, -1, false);
    ASSERT_TRUE(editor->IsWrapPending());
    XTestInput::Chord({XK_Control_L}, XK_End);
    XTestInput::Chord({}, XK_Up);
    XTestInput::Chord({}, XK_Down);
    XTestInput::Chord({}, XK_Page_Up);
    XTestInput::Button(4, true);
    XTestInput::Button(4, false);
    XTestInput::Chord({}, XK_Shift_L);
    ASSERT_TRUE(PumpUntil([&] { return handled.size() == 5 && handled.back().displayLines > 0; }, 60000));
    const Handled wheel = handled.back();
    handled.pop_back();
    const int caretAfterKeys = editor->GetCurrentPos();
    ASSERT_TRUE(PumpUntil([this] { return !editor->IsWrapPending(); }, 600000));
    const int lastLine = editor->GetLineCount() - 1;
    const int wrappedLines = editor->VisibleFromDocLine(lastLine);
    EXPECT_EQ(editor->GetLine(lastLine), kLastWords);
    const int expectedLines[] = {lastLine, lastLine - 1, lastLine};
    for (size_t i = 0; i < handled.size(); ++i)
    {
        SCOPED_TRACE(handled[i].key);
        ASSERT_TRUE(handled[i].pendingAtKey) << "the note was wrapped before the key arrived";
        EXPECT_LT(handled[i].displayLines, wrappedLines) << "the key waited for the whole note to wrap";
        if (i < 3)
            EXPECT_EQ(handled[i].caretLine, expectedLines[i]);
        else
            EXPECT_LT(handled[i].caretLine, lastLine - 1);
        EXPECT_GE(handled[i].caretRow, 0);
        EXPECT_LT(handled[i].caretRow, editor->LinesOnScreen());
    }
    // Page Up kept the caret where it was in the view, a page further up.
    EXPECT_EQ(handled[3].caretRow, handled[2].caretRow);
    // The wheel scrolled up without waiting for the note either.
    EXPECT_LT(wheel.top, handled[3].top);
    EXPECT_LT(wheel.displayLines, wrappedLines) << "the wheel waited for the whole note to wrap";

    // The note wrapped above the view, which kept its top line.
    EXPECT_EQ(editor->GetCurrentPos(), caretAfterKeys);
    EXPECT_EQ(editor->DocLineFromVisible(editor->GetFirstVisibleLine()), wheel.topDocLine);

    // Ctrl+End on the wrapped note.
    XTestInput::Chord({XK_Control_L}, XK_End);
    ASSERT_TRUE(PumpUntil([&] { return EndShown(editor); }, 60000));

    // Up and Ctrl+Shift+End are Scintilla's and ours again on the wrapped note.
    XTestInput::Chord({}, XK_Up);
    ASSERT_TRUE(PumpUntil([this] { return editor->GetCurrentPos() < editor->GetLength(); }, 60000));
    const int anchor = editor->GetCurrentPos();
    XTestInput::Chord({XK_Control_L, XK_Shift_L}, XK_End);
    ASSERT_TRUE(PumpUntil([this] { return editor->GetCurrentPos() == editor->GetLength(); }, 60000));
    EXPECT_EQ(editor->GetAnchor(), anchor);
}

TEST_F(NoteEditorLargeNote, WrapsWithoutRepaintingTheViewAndGoesIdle)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    ASSERT_TRUE(PumpUntil([this] { return XTestInput::IsDesktopActive(window); }, 60000))
        << "the window manager did not activate the window";
    window->pane->SetNoteText("x", 0, true, true, -1, false);
    PumpFor(200);
    const long before = editor->GetFullPaintCount();
    window->pane->SetNoteText(LargeNote(), 0, true, true, -1, false);
    ASSERT_TRUE(editor->IsWrapPending());
    ASSERT_TRUE(PumpUntil([this] { return !editor->IsWrapPending(); }, 600000));
    const int lastLine = editor->GetLineCount() - 1;
    ASSERT_GT(editor->VisibleFromDocLine(lastLine), lastLine) << "the note's lines did not wrap";
    EXPECT_EQ(editor->GetFirstVisibleLine(), 0);
    // The new text and perhaps a paint Scintilla abandons for a second one;
    // not one per chunk of wrapped lines.
    EXPECT_LE(editor->GetFullPaintCount() - before, 3);

    // Nothing in sight changes: once the last scroll bar update has been
    // drawn, no paint of the whole view follows.
    PumpFor(300);
    const long idle = editor->GetFullPaintCount();
    PumpFor(1500);
    EXPECT_EQ(editor->GetFullPaintCount(), idle);

    // Scrolling in the wrapped note shows the lines further down.
    editor->ScrollToLine(editor->VisibleFromDocLine(lastLine / 2));
    ASSERT_TRUE(PumpUntil([this, idle] { return editor->GetFullPaintCount() > idle; }, 60000));
}
