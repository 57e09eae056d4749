// Enter and Escape in the dialogs, from the keyboard on a desktop with a
// window manager: the default button takes Enter, Escape cancels.
#include "gui/MainFrameTestSupport.h"
#include "gui/WindowManagerDisplay.h"
#include "ui/dialogs/SortOptionsDlg.h"
#include "ui/printing/NotePrinting.h"
#include "ui/wizards/ExportDatabaseWizard.h"

#include <functional>
#include <wx/prntbase.h>
#include <wx/timer.h>

namespace
{
class DialogKeysTest : public MainFrameTest
{
protected:
    // Shows the dialog modally; once the desktop made it the active window
    // the key is pressed. A dialog still open after five seconds ends with
    // wxID_ABORT, one never activated with wxID_NONE.
    static int PressInModal(wxDialog& dialog, KeySym key)
    {
        dialog.Move(150, 120);
        wxTimer guard;
        guard.Bind(wxEVT_TIMER,
                   [&dialog](wxTimerEvent&)
                   {
                       if (dialog.IsModal())
                           dialog.EndModal(wxID_ABORT);
                   });
        dialog.CallAfter(
            [&dialog, &guard, key]
            {
                if (!PumpUntil([&dialog] { return XTestInput::IsDesktopActive(&dialog); }))
                {
                    dialog.EndModal(wxID_NONE);
                    return;
                }
                guard.StartOnce(5000);
                XTestInput::Chord({}, key);
            });
        return dialog.ShowModal();
    }
};

TEST_F(DialogKeysTest, EnterAcceptsTheSortOptions)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    CreateFrame();
    CSortOptionsDlg dialog(m_frame, true, wxID_ANY, "Sort options");
    EXPECT_EQ(PressInModal(dialog, XK_Return), wxID_OK);
}

TEST_F(DialogKeysTest, EscapeClosesTheExportWizard)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    CreateFrame();
    ExportDatabaseWizard wizard;
    ASSERT_TRUE(wizard.Create(m_frame, wxID_ANY));
    EXPECT_EQ(PressInModal(wizard, XK_Escape), wxID_CANCEL);
}

wxPreviewFrame* FindPreviewFrame()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* frame = dynamic_cast<wxPreviewFrame*>(window); frame && !frame->IsBeingDeleted())
            return frame;
    return nullptr;
}

TEST_F(DialogKeysTest, EscapeClosesThePrintPreview)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    CreateFrame();
    NotePrinting printing("Note", m_frame);
    ASSERT_TRUE(printing.PreviewText("<html><body>Some text</body></html>"));
    wxPreviewFrame* frame = FindPreviewFrame();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(PumpUntil([frame] { return XTestInput::IsDesktopActive(frame); }))
        << "the window manager did not activate the preview";
    XTestInput::Chord({}, XK_Escape);
    EXPECT_TRUE(PumpUntil([] { return !FindPreviewFrame(); })) << "Escape left the preview open";
    if (wxPreviewFrame* open = FindPreviewFrame())
        open->Destroy();
    Pump(50);
}
} // namespace
