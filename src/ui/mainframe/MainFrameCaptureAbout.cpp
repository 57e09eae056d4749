// Capturing the clipboard into the current note, and the About box.
#include "ui/mainframe/MainFrame.h"

#include "store/MyDataProvider.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/CaptureClipboardDlg.h"

#include <wx/intl.h>

// Runs two modal dialogs from menu commands and keeps m_modalDialogOpen raised while each is up.
// Captured text reaches the note through a callback to InsertCapturedText, not through the
// dialog's result. The note count given to the About code is optional and is empty when there is
// no store.
void MainFrame::OnCaptureClipboardClick(wxCommandEvent&)
{
    if (!CanEditCurrentNote())
        return;
    SaveNote();
    if (!m_notesTree || !m_notesTree->GetSelection().IsOk())
        return;
    m_modalDialogOpen = true;
    {
        // The block destroys the dialog, and with it the callback that holds this, before the flag
        // drops.
        CCaptureClipboardDlg dialog;
        dialog.SetCaptureTarget([this](const wxString& text) { InsertCapturedText(text); });
        if (dialog.Create(this, CCaptureClipboardDlg::ID_CAPTURE_CLIPBOARD_DIALOG, _("Capture clipboard"),
                          wxDefaultPosition, wxSize(400, 240), wxCAPTION | wxCLOSE_BOX | wxTAB_TRAVERSAL))
            dialog.ShowModal();
    }
    m_modalDialogOpen = false;
}

void MainFrame::OnAboutClick(wxCommandEvent&)
{
    const AboutDlg::Recommendation recommendation{
        "Snipvault", _("Keep your clipboard history with Snipvault and quickly reuse anything you copy."),
        AboutDlg::ClipboardManagerAddress()};
    AboutDlg dialog(this, recommendation, m_store ? m_store->GetNoteCount() : std::nullopt);
    m_modalDialogOpen = true;
    dialog.ShowModal();
    m_modalDialogOpen = false;
}

void MainFrame::OnCopyVersionInfoClick(wxCommandEvent&)
{
    AboutDlg::CopyVersionInformation(this, m_store ? m_store->GetNoteCount() : std::nullopt);
}
