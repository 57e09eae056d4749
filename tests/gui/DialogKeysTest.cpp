// Enter and Escape in the dialogs, from the keyboard on a desktop with a
// window manager: the default button takes Enter, Escape cancels.
#include "gui/MainFrameTestSupport.h"
#include "gui/WindowManagerDisplay.h"
#include "gui/WindowManagerModal.h"
#include "ui/dialogs/SortOptionsDlg.h"
#include "ui/printing/NotePrinting.h"
#include "ui/wizards/ExportDatabaseWizard.h"

#include <functional>
#include <wx/prntbase.h>

namespace
{
class DialogKeysTest : public MainFrameTest
{
protected:
    // The key once the desktop made the modal dialog the active window.
    static int PressInModal(wxDialog& dialog, KeySym key)
    {
        // The empty list means no modifier keys. The return value is the dialog's modal result,
        // which is how the tests tell what the key did.
        return RunModalOnDesktop(dialog, [key] { XTestInput::Chord({}, key); });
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
    // A destroyed frame can stay in this list until wx deletes it later. Without the
    // IsBeingDeleted check, a preview that Escape has closed would still count as open.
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
    // The key goes to whichever window is active on the desktop, so it must wait until the preview
    // is that window.
    ASSERT_TRUE(PumpUntil([frame] { return XTestInput::IsDesktopActive(frame); }))
        << "the window manager did not activate the preview";
    XTestInput::Chord({}, XK_Escape);
    EXPECT_TRUE(PumpUntil([] { return !FindPreviewFrame(); })) << "Escape left the preview open";
    // A failed expectation does not end the test, so a preview that is still open is destroyed
    // here and not left to the next test.
    if (wxPreviewFrame* open = FindPreviewFrame())
        open->Destroy();
    // Gives the delayed deletion time to run.
    Pump(50);
}
} // namespace
