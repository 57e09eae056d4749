/*
 * Checks the layout helpers for scrolling dialogs and the dialog that lets the user pick one of
 * several databases. The layout tests build a small dialog, fill it with wrapped labels, fit it to
 * a given work area and measure the result. The choice tests run the real dialog modally and send
 * it key presses from inside its modal loop, then compare the returned id and selection. The work
 * areas are passed in as plain rectangles, so small screens can be tested on any display.
 */
#include "appearance/InterfaceScale.h"
#include "gui/AppearanceTestSupport.h"
#include "gui/GtkKeyInput.h"
#include "ui/appearance/InterfaceFont.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/controls/FluentTextCtrl.h"
#include "ui/controls/WorkflowDialogLayout.h"
#include "ui/dialogs/SyncChoiceDialog.h"

#include <functional>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/timer.h>

using namespace AppearanceTest;
using WorkflowDialogLayout::WrappedLabel;

namespace
{
// Runs the dialog modally (off the visible screen) while the steps act on it; a dialog still open
// after five seconds ends with wxID_ABORT so that no test hangs.
int RunModal(wxDialog& dialog, std::function<void()> steps)
{
    // Off the visible screen, out of the way of tests that take screenshots.
    dialog.Move(1300, 100);
    // Lives on the stack next to the modal call, so it is stopped by its destructor when the
    // function returns and cannot fire on a dialog that is gone.
    wxTimer guard;
    guard.Bind(wxEVT_TIMER,
               [&dialog](wxTimerEvent&)
               {
                   // EndModal is only valid while the dialog is modal, so a timeout that arrives
                   // after the steps closed it must do nothing.
                   if (dialog.IsModal())
                       dialog.EndModal(wxID_ABORT);
               });
    guard.StartOnce(5000);
    // Queued before ShowModal blocks; the modal loop then runs the steps as a pending event, when
    // the dialog can already be ended with EndModal.
    dialog.CallAfter(steps);
    return dialog.ShowModal();
}

// Owns a dialog with a scrolling content panel and a button row for the length of one test. The
// dialog is on the heap and is released through Destroy, as wxWidgets expects of top-level
// windows.
struct TestDialog
{
    explicit TestDialog(const wxPoint& position)
    {
        dialog = new wxDialog(nullptr, wxID_ANY, "Workflow", position, wxDefaultSize,
                              wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
        // The button sizer is an output argument: it is null before this call and used right after
        // it. Labels go into the content panel, buttons into the dialog itself, so the buttons
        // stay put while the content scrolls.
        content = WorkflowDialogLayout::CreateContentPanel(dialog, buttons);
        buttons->Add(new wxButton(dialog, wxID_OK, "OK"));
    }
    ~TestDialog() { dialog->Destroy(); }
    void AddLabels(int count, const wxString& text)
    {
        // Odd labels use the secondary text style, so a count of 40 gives 20 of each kind.
        for (int i = 0; i < count; ++i)
            content->GetSizer()->Add(new WrappedLabel(content, content, text, i % 2 == 1), 0,
                                     wxEXPAND | wxALL, 4);
    }

    wxDialog* dialog;
    wxScrolledWindow* content;
    wxBoxSizer* buttons = nullptr;
};

const wxString kSentence = "Choose the backup to restore; the current database is kept as a copy beside it.";
} // namespace

TEST(WorkflowDialogLayoutTest, ShortContentGetsTheMinimumSizes)
{
    TestDialog t(wxPoint(60, 60));
    EXPECT_EQ(t.content->GetName(), "WorkflowContent");
    t.AddLabels(1, "Short.");
    const wxRect area(0, 0, 1280, 1000);
    WorkflowDialogLayout::FitDialog(t.dialog, t.content, area);
    // Expected sizes go through the same scaling as the interface, so the checks hold at other
    // scale factors than 1.
    EXPECT_GE(t.dialog->GetClientSize().x, FromScaledDIP(560, t.dialog));
    EXPECT_GE(t.dialog->GetSize().y, FromScaledDIP(360, t.dialog));
    EXPECT_GE(t.dialog->GetMinSize().x, FromScaledDIP(360, t.dialog));
    EXPECT_TRUE(area.Contains(t.dialog->GetRect()));
}

TEST(WorkflowDialogLayoutTest, TallContentStaysInsideASmallWorkAreaAndScrolls)
{
    TestDialog t(wxPoint(900, 900));
    t.AddLabels(40, kSentence);
    // Narrower than the 560 units of client width that short content gets at a scale of 1, so here
    // the work area has to win over the preferred minimum. The dialog also starts outside this
    // area and must be moved into it.
    const wxRect area(1300, 100, 520, 380);
    WorkflowDialogLayout::FitDialog(t.dialog, t.content, area);
    t.dialog->Show();
    Pump(200);
    EXPECT_TRUE(area.Contains(t.dialog->GetRect())) << "centring on nothing still lands inside the area";
    // A minimum size larger than the area would force the window back out of it, so the minimum is
    // limited as well.
    EXPECT_LE(t.dialog->GetMinSize().x, area.width);
    EXPECT_LE(t.dialog->GetMinSize().y, area.height);
    EXPECT_GT(t.content->GetVirtualSize().y, t.content->GetClientSize().y) << "the content scrolls";

    // An empty work area stands for the primary display's.
    TestDialog empty(wxPoint(0, 0));
    empty.AddLabels(3, kSentence);
    WorkflowDialogLayout::FitDialog(empty.dialog, empty.content, wxRect());
    const wxRect primary = wxGetClientDisplayRect();
    EXPECT_GT(empty.dialog->GetSize().x, 0);
    EXPECT_GT(empty.dialog->GetSize().y, 0);
    EXPECT_TRUE(primary.Contains(empty.dialog->GetRect()));
}

TEST(WorkflowDialogLayoutTest, WrappedLabelsWrapOncePerWidthAndExplainLongTexts)
{
    TestDialog t(wxPoint(60, 500));
    // The limit for a tooltip lies between these two: 100 characters give none, 101 give one with
    // the full text.
    auto* exact = new WrappedLabel(t.content, t.content, wxString('a', 100), false);
    auto* longer = new WrappedLabel(t.content, t.content, wxString('a', 101), false);
    EXPECT_EQ(exact->GetToolTipText(), "");
    EXPECT_EQ(longer->GetToolTipText(), wxString('a', 101));

    auto* label = new WrappedLabel(t.content, t.content, kSentence, true);
    EXPECT_EQ(label->GetForegroundColour(), GetThemeColours().SecondaryText);
    // The result tells whether the layout changed: a new width returns true, while the same width
    // again, or a width of 0, returns false and leaves the label alone.
    EXPECT_TRUE(label->WrapToWidth(120));
    EXPECT_FALSE(label->WrapToWidth(120));
    EXPECT_FALSE(label->WrapToWidth(0));
    const int narrow = label->GetMinSize().y;
    // A minimum width of 1 lets the sizer make the label narrower than its text; only the height
    // follows from the wrapping.
    EXPECT_EQ(label->GetMinSize().x, 1);
    EXPECT_TRUE(label->WrapToWidth(600));
    EXPECT_LT(label->GetMinSize().y, narrow);
    // The full text stays free of the line breaks that wrapping puts into the displayed label.
    EXPECT_EQ(label->GetFullText(), kSentence);
}

TEST(WorkflowDialogLayoutTest, FocusScrollsTheWholeFieldIntoView)
{
    TestDialog t(wxPoint(60, 560));
    t.AddLabels(30, kSentence);
    auto* field = new FluentTextCtrl(t.content, wxID_ANY, "Folder");
    t.content->GetSizer()->Add(field, 0, wxEXPAND | wxALL, 4);
    // Content below the field keeps it from being the last thing in the panel, so scrolling simply
    // to the end would not pass the last check.
    t.AddLabels(2, "End.");
    WorkflowDialogLayout::FitDialog(t.dialog, t.content, wxRect(1300, 500, 700, 420));
    t.dialog->Show();
    Pump(200);
    field->GetTextCtrl()->SetFocus();
    WorkflowDialogLayout::ScrollFocusedChildIntoView(t.content);
    Pump(100);
    // Converted to the visible part of the panel: 0 is its upper edge, whatever the scroll
    // position.
    const wxPoint top = t.content->ScreenToClient(field->GetScreenPosition());
    EXPECT_GE(top.y, 0);
    EXPECT_LE(top.y + field->GetSize().y, t.content->GetClientSize().y);
    // The field's lower edge must lie within 64 pixels of the panel's lower edge when FromDIP(8)
    // is 8. With a client height of 300 it has to end above 236 and at most at 300.
    EXPECT_GT(top.y + field->GetSize().y, t.content->GetClientSize().y - 8 * t.content->FromDIP(8))
        << "scrolled just far enough";
}

TEST(SyncChoiceDialogTest, ReturnsTheChosenRowOrCancel)
{
    wxArrayString rows;
    rows.Add("This computer: notes.db (today 09:12)");
    rows.Add("laptop: notes.db (yesterday 18:40)");
    {
        SyncChoiceDialog dialog(nullptr, rows, true);
        EXPECT_EQ(dialog.GetName(), "SyncChoiceDialog");
        EXPECT_EQ(dialog.GetList()->GetName(), "SyncDatabaseChoices");
        EXPECT_EQ(dialog.GetList()->GetCount(), 2u);
        // No row is preselected, so the user has to choose before the button becomes usable.
        EXPECT_EQ(dialog.GetSelection(), wxNOT_FOUND);
        EXPECT_FALSE(dialog.GetUseButton()->IsEnabled());
        bool explained = false;
        // The explanation is found by its text among the labels of the content panel, since it has
        // no name of its own to look up. The dialog was built with true as its last argument.
        for (wxWindow* child : dialog.FindWindow("WorkflowContent")->GetChildren())
            if (auto* label = dynamic_cast<WrappedLabel*>(child))
                explained |= label->GetFullText().Contains("more than one computer");
        EXPECT_TRUE(explained);

        const int result = RunModal(dialog, [&dialog] { GtkKeyInput::Press(&dialog, GDK_KEY_Escape); });
        EXPECT_EQ(result, wxID_CANCEL);
    }
    {
        SyncChoiceDialog dialog(nullptr, rows, false);
        const int result = RunModal(dialog, [&dialog] { GtkKeyInput::Press(&dialog, GDK_KEY_Return); });
        EXPECT_EQ(result, wxID_CANCEL) << "without a selection Enter cancels";
    }
    {
        SyncChoiceDialog dialog(nullptr, rows, false);
        const int result = RunModal(dialog,
                                    [&dialog]
                                    {
                                        wxListBox* list = dialog.GetList();
                                        list->SetSelection(1);
                                        // SetSelection sends no event when called from code, so
                                        // the selection event is sent by hand. The dialog enables
                                        // its button in response to it.
                                        wxCommandEvent selected(wxEVT_LISTBOX, list->GetId());
                                        selected.SetEventObject(list);
                                        selected.SetInt(1);
                                        list->ProcessWindowEvent(selected);
                                        EXPECT_TRUE(dialog.GetUseButton()->IsEnabled());
                                        // Enter now chooses "Use selected database".
                                        GtkKeyInput::Press(&dialog, GDK_KEY_Return);
                                    });
        EXPECT_EQ(result, wxID_OK);
        // The dialog object outlives its modal loop, so the choice can still be read after it
        // closed.
        EXPECT_EQ(dialog.GetSelection(), 1);
    }
}
