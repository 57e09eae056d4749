// A long note's preview is built in parts on idle time: input reaches the
// window while it builds, a new note drops the build in progress, and the
// scroll position and search match wait for the part they need.
#include "NotePaneTestSupport.h"
#include "PrivateXServer.h"
#include "gui/WindowManagerDisplay.h"

#include "ui/notepane/MarkdownPreview.h"

#include <gtest/gtest.h>
#include <wx/html/htmlcell.h>

namespace
{
// Long enough for many parts; the desktop test takes the 4 MB of a large note.
constexpr size_t kLongNote = 1 << 20;

// One idle step of the preview, as the event loop gives it.
void BuildOneStep(MarkdownPreview* preview)
{
    wxIdleEvent idle;
    preview->ProcessWindowEvent(idle);
}

bool BuildToTheEnd(MarkdownPreview* preview)
{
    return PumpUntil([preview] { return !preview->IsBuilding(); }, 600000);
}

class PreviewInPartsTest : public NotePaneFixture
{
protected:
    PreviewInPartsTest() : NotePaneFixture(wxPoint(850, 520), wxSize(420, 360)) {}

    MarkdownPreview* ShowLong(const wxString& note)
    {
        pane->SetNoteText(note, 0, true, true, -1, true);
        MarkdownPreview* preview = pane->GetPreview();
        EXPECT_NE(preview, nullptr);
        return preview;
    }
};
} // namespace

TEST_F(PreviewInPartsTest, AnotherNoteDropsTheBuildAndShowsItself)
{
    MarkdownPreview* preview = ShowLong("# First note\n\n" + LongMarkdownNote(kLongNote));
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(preview->IsBuilding());
    BuildOneStep(preview);
    ASSERT_TRUE(preview->IsBuilding());

    // A short note: shown at once, nothing of the first one follows.
    pane->SetNoteText("# Short note\n\nOnly *these* words.", 0, true, true, -1, true);
    EXPECT_FALSE(preview->IsBuilding());
    EXPECT_EQ(preview->ToText().Trim(false), "Short note\nOnly these words.");
    PumpFor(300);
    EXPECT_EQ(preview->ToText().Trim(false), "Short note\nOnly these words.");

    // Another long note in the middle of a build: the page is the second one.
    ShowLong("# First note\n\n" + LongMarkdownNote(kLongNote));
    BuildOneStep(preview);
    ASSERT_TRUE(preview->IsBuilding());
    ShowLong("# Second note\n\n" + LongMarkdownNote(kLongNote) + "\n\nThe end of the second note.");
    ASSERT_TRUE(preview->IsBuilding());
    ASSERT_TRUE(BuildToTheEnd(preview));
    const wxString text = preview->ToText().Trim(false);
    EXPECT_TRUE(text.StartsWith("Second note\n"));
    EXPECT_TRUE(text.EndsWith("The end of the second note."));
    EXPECT_EQ(text.Find("First note"), wxNOT_FOUND);

    // New fonts lay the whole page out again.
    preview->SetNoteFont(wxFont(wxFontInfo(12)));
    ASSERT_TRUE(BuildToTheEnd(preview));
    EXPECT_EQ(preview->ToText().Trim(false), text);
}

TEST_F(PreviewInPartsTest, ViewStartAndSearchMatchWaitForTheirPart)
{
    MarkdownPreview* preview = ShowLong(LongMarkdownNote(kLongNote) + "\n\nThe zebraquill ends here.");
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(BuildToTheEnd(preview));

    // A new render keeps the place in the page, once the page reaches it.
    preview->Scroll(0, 4000);
    int x = 0, y = 0;
    preview->GetViewStart(&x, &y);
    ASSERT_EQ(y, 4000);
    pane->RenderPreview(false);
    ASSERT_TRUE(preview->IsBuilding());
    ASSERT_TRUE(BuildToTheEnd(preview));
    preview->GetViewStart(&x, &y);
    EXPECT_EQ(y, 4000);

    // A search match at the end of the note is scrolled into view once built.
    const long at = pane->GetPreviewText().Find("zebraquill");
    ASSERT_GT(at, 0);
    pane->SetSelection(at, at + 10);
    ASSERT_TRUE(preview->IsBuilding());
    ASSERT_TRUE(BuildToTheEnd(preview));
    const wxString name = "quillmark-search-match";
    const wxHtmlCell* cell = preview->GetInternalRepresentation()->Find(wxHTML_COND_ISANCHOR, &name);
    ASSERT_NE(cell, nullptr);
    while (cell && cell->GetWidth() == 0 && cell->GetHeight() == 0)
        cell = cell->GetNext() ? cell->GetNext() : cell->GetParent()->GetNext();
    ASSERT_NE(cell, nullptr);
    int unitX = 0, unitY = 0;
    preview->GetScrollPixelsPerUnit(&unitX, &unitY);
    preview->GetViewStart(&x, &y);
    const int top = y * unitY;
    EXPECT_GE(cell->GetAbsPos().y, top);
    EXPECT_LT(cell->GetAbsPos().y, top + preview->GetClientSize().y);
}

// Real input on a desktop: a click and a key reach the preview before its
// page is complete.
TEST(PreviewInPartsInput, ClickAndKeyAreHandledWhileThePageBuilds)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    TestSupport::ScopedMemoryConfig config;
    auto* window = new FakeMainWindow(wxPoint(100, 100), wxSize(600, 500));
    ASSERT_TRUE(PumpUntil([window] { return XTestInput::IsDesktopActive(window); }))
        << "the window manager did not activate the window";
    window->pane->SetNoteText("x", 0, true, true, -1, true);
    MarkdownPreview* preview = window->pane->GetPreview();
    ASSERT_NE(preview, nullptr);
    preview->SetFocus();
    PumpFor(50);
    int clicks = 0, keys = 0, clicksWhileBuilding = 0, keysWhileBuilding = 0;
    preview->Bind(wxEVT_LEFT_DOWN,
                  [&](wxMouseEvent& event)
                  {
                      ++clicks;
                      clicksWhileBuilding += preview->IsBuilding() ? 1 : 0;
                      event.Skip();
                  });
    preview->Bind(wxEVT_KEY_DOWN,
                  [&](wxKeyEvent& event)
                  {
                      ++keys;
                      keysWhileBuilding += preview->IsBuilding() ? 1 : 0;
                      event.Skip();
                  });

    window->pane->SetNoteText(LongMarkdownNote(4 << 20) + "\n\nLast words.", 0, true, true, -1, true);
    ASSERT_TRUE(preview->IsBuilding());
    const wxRect area = preview->GetScreenRect();
    XTestInput::MovePointer(area.x + area.width / 2, area.y + area.height / 2);
    XTestInput::Button(1, true);
    XTestInput::Button(1, false);
    XTestInput::Chord({}, XK_Down);
    ASSERT_TRUE(PumpUntil([&] { return clicks > 0 && keys > 0; }, 600000));
    EXPECT_EQ(clicksWhileBuilding, 1);
    EXPECT_EQ(keysWhileBuilding, 1);
    ASSERT_TRUE(BuildToTheEnd(preview));
    EXPECT_TRUE(preview->ToText().EndsWith("Last words."));
    window->Destroy();
    PumpFor(50);
}

// Ctrl+End pressed while a long note's page is still being built goes to the
// end of the whole page, not to the end of the part built so far.
TEST(PreviewInPartsInput, CtrlEndWhileThePageBuildsShowsItsEnd)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    TestSupport::ScopedMemoryConfig config;
    auto* window = new FakeMainWindow(wxPoint(100, 100), wxSize(600, 500));
    ASSERT_TRUE(PumpUntil([window] { return XTestInput::IsDesktopActive(window); }))
        << "the window manager did not activate the window";
    window->pane->SetNoteText("x", 0, true, true, -1, true);
    MarkdownPreview* preview = window->pane->GetPreview();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(PumpUntil([preview] { return preview->GetClientSize().y > 0; })) << "the preview has no room";
    // Seen first by the window, whatever the preview does with the key: the
    // page then must still be far from complete.
    int keys = 0, keysWhileBuilding = 0, pageAtKey = 0;
    window->Bind(wxEVT_CHAR_HOOK,
                 [&](wxKeyEvent& event)
                 {
                     if (event.GetKeyCode() == WXK_END)
                     {
                         ++keys;
                         keysWhileBuilding += preview->IsBuilding() ? 1 : 0;
                         pageAtKey = preview->GetVirtualSize().y;
                     }
                     event.Skip();
                 });
    window->pane->SetNoteText(LongMarkdownNote(4 << 20) + "\n\nLast words.", 0, true, true, -1, true);
    ASSERT_TRUE(preview->IsBuilding());
    preview->SetFocus();
    ASSERT_TRUE(PumpUntil([preview] { return wxWindow::FindFocus() == preview; }))
        << "the preview took no focus";
    ASSERT_TRUE(preview->IsBuilding()) << "the page was complete before the key";
    XTestInput::Chord({XK_Control_L}, XK_End);
    ASSERT_TRUE(PumpUntil([&] { return keys > 0; }, 600000)) << "the key did not arrive";
    ASSERT_EQ(keysWhileBuilding, 1) << "the page was complete before the key";
    ASSERT_TRUE(BuildToTheEnd(preview));
    PumpFor(50);
    EXPECT_TRUE(preview->ToText().EndsWith("Last words."));
    int unitX = 0, unitY = 0, x = 0, y = 0;
    preview->GetScrollPixelsPerUnit(&unitX, &unitY);
    preview->GetViewStart(&x, &y);
    ASSERT_GT(unitY, 0);
    const int pageHeight = preview->GetVirtualSize().y;
    const int viewBottom = y * unitY + preview->GetClientSize().y;
    ASSERT_LT(pageAtKey, pageHeight / 2) << "most of the page was built before the key";
    EXPECT_GT(pageHeight, 20 * preview->GetClientSize().y) << "the page is not long";
    EXPECT_GE(viewBottom, pageHeight - unitY) << "the view ends at " << viewBottom << " of " << pageHeight;
    window->Destroy();
    PumpFor(50);
}
