// Printing the current note, its print preview and the page setup.
#include "ui/mainframe/MainFrame.h"
#include "ui/mainframe/MainFrameNoteSelection.h"

#include "ui/appearance/InterfaceFont.h"
#include "ui/appearance/WindowHelpers.h"
#include "ui/printing/NotePrinting.h"

#include <wx/intl.h>

// Prints the open note, or previews it, through one NotePrinting object that is created on first
// use and then kept for later prints and page setup. Page setup and printing both save the note
// first, but only printing gives up when that save fails.
void MainFrame::NotePrintingDeleter::operator()(NotePrinting* printing) const
{
    delete printing;
}

void MainFrame::CreateNotePrinting()
{
    m_notePrinting.reset(new NotePrinting(_("Quillmark: Print note"), this));
}

void MainFrame::OnPageSetupClick(wxCommandEvent&)
{
    SaveNote();
    if (!m_notePrinting)
        CreateNotePrinting();
    m_busyCommand = true;
    ScopedFlag busy(&m_busyCommand);
    m_notePrinting->PageSetup();
}

void MainFrame::PrintCurrentNote(bool preview)
{
    // SaveNote reports success without writing while a load is pending, so the load is finished
    // first.
    FlushPendingNoteLoad();
    if (m_selection->currentNoteId == 0 || !m_notePane || !SaveNote())
        return;
    if (!m_notePrinting)
        CreateNotePrinting();
    const wxFont font = ReadFontFromConfig("/Options/Font2", GetDefaultNoteFont());
    const wxString text = m_notePane->GetValue();
    if (m_notePane->IsMarkdown())
    {
        // The image callback holds the pane pointer itself, so images come from the same pane as
        // the text.
        NotePane* pane = m_notePane;
        m_notePrinting->PrintMarkdown(
            text, [pane](const wxString& id) { return pane->GetImageData(id); },
            pane->GetDownloadedExternalImages(), font, preview);
        return;
    }
    m_notePrinting->PrintPlainText(text, font, preview);
}

void MainFrame::OnPrintClick(wxCommandEvent&)
{
    PrintCurrentNote(false);
}

void MainFrame::OnPrintPreviewClick(wxCommandEvent&)
{
    PrintCurrentNote(true);
}
