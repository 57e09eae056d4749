// A note of several MB with word wrap on, with real keys on a desktop: the
// editor wraps on idle time without repainting a view that does not change,
// goes idle when done, and Ctrl+End reaches the last line without waiting for
// the lines before it to wrap.
#include "NotePaneTestSupport.h"
#include "PrivateXServer.h"
#include "gui/WindowManagerDisplay.h"

#include "ui/notepane/NoteEditor.h"

#include <gtest/gtest.h>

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

TEST_F(NoteEditorLargeNote, CtrlEndReachesTheLastLineWhileTheNoteWraps)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    ASSERT_TRUE(PumpUntil([this] { return XTestInput::IsDesktopActive(window); }, 60000))
        << "the window manager did not activate the window";
    window->pane->SetNoteText("x", 0, true, true, -1, false);
    editor->SetFocus();
    ASSERT_TRUE(PumpUntil([this] { return editor->HasFocus(); }, 60000));
    int keys = 0;
    bool pendingAtKey = false, pendingAfterKey = false;
    editor->Bind(wxEVT_KEY_DOWN,
                 [&](wxKeyEvent& event)
                 {
                     if (event.GetKeyCode() == WXK_END)
                     {
                         ++keys;
                         pendingAtKey = editor->IsWrapPending();
                         editor->CallAfter([&] { pendingAfterKey = editor->IsWrapPending(); });
                     }
                     event.Skip();
                 });
    // The key right after the note opens, as one presses it.
    window->pane->SetNoteText(LargeNote(), 0, true, true, -1, false);
    ASSERT_TRUE(editor->IsWrapPending());
    XTestInput::Chord({XK_Control_L}, XK_End);
    ASSERT_TRUE(PumpUntil([&] { return keys > 0 && EndShown(editor); }, 60000));
    ASSERT_TRUE(pendingAtKey) << "the note was wrapped before the key arrived";
    EXPECT_TRUE(pendingAfterKey) << "Ctrl+End waited for the whole note to wrap";
    EXPECT_EQ(editor->GetLine(editor->GetLineCount() - 1), kLastWords);

    // The rest wraps above the view, which keeps the end in sight.
    ASSERT_TRUE(PumpUntil([this] { return !editor->IsWrapPending(); }, 600000));
    PumpFor(100);
    EXPECT_TRUE(EndShown(editor));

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
