// Search, find and replace, editing and Markdown commands, spelling, links
// and the Insert menu.
#include "MainFrame.h"

#include <wx/fdrepdlg.h>
#include <wx/menu.h>

wxMenu* MainFrame::CreateInsertMenu()
{
    // Each call builds a separate, empty menu; a caller that swaps it for an attached one must
    // also delete the detached menu.
    return new wxMenu;
}

// Returning without Skip() marks the command as handled, so once bound, wxWidgets does not pass it
// on to the application object.
void MainFrame::OnFindClick(wxCommandEvent&) {}

void MainFrame::OnReplaceClick(wxCommandEvent&) {}

void MainFrame::OnFindNextClick(wxCommandEvent&) {}

void MainFrame::OnSearchAllClick(wxCommandEvent&) {}

void MainFrame::OnSearchPrevious(wxCommandEvent&) {}

void MainFrame::OnSearchNext(wxCommandEvent&) {}

void MainFrame::OnSearchTextChanged(wxCommandEvent&) {}

void MainFrame::OnSearchCancel(wxCommandEvent&) {}

void MainFrame::OnMatchCaseClick(wxCommandEvent&) {}

void MainFrame::OnFilterTreeClick(wxCommandEvent&) {}

void MainFrame::OnFindDialogFind(wxFindDialogEvent&) {}

void MainFrame::OnFindDialogClose(wxFindDialogEvent&) {}

void MainFrame::OnFindDialogReplace(wxFindDialogEvent&) {}

void MainFrame::OnFindDialogReplaceAll(wxFindDialogEvent&) {}

void MainFrame::OnCutClick(wxCommandEvent&) {}

void MainFrame::OnCopyClick(wxCommandEvent&) {}

void MainFrame::OnPasteClick(wxCommandEvent&) {}

void MainFrame::OnUpdateCut(wxUpdateUIEvent& event)
{
    // wxWidgets sends this query repeatedly, in idle time and before a menu opens, so the handler
    // must stay cheap and free of side effects. Enable() only records the answer in the event;
    // wxWidgets applies it afterwards.
    event.Enable(false);
}

void MainFrame::OnUpdateCopy(wxUpdateUIEvent& event)
{
    event.Enable(false);
}

void MainFrame::OnUpdatePaste(wxUpdateUIEvent& event)
{
    // The clipboard is not opened to decide this, so its contents do not affect the answer.
    event.Enable(false);
}

void MainFrame::OnSelectionLengthClick(wxCommandEvent&) {}

void MainFrame::OnUpdateSelectionLength(wxUpdateUIEvent& event)
{
    // The note pane is not asked for its selection, so selecting text does not change this state.
    event.Enable(false);
}

void MainFrame::OnLowercaseClick(wxCommandEvent&) {}

void MainFrame::OnUpdateLowercase(wxUpdateUIEvent& event)
{
    event.Enable(false);
}

void MainFrame::OnUppercaseClick(wxCommandEvent&) {}

void MainFrame::OnUpdateUppercase(wxUpdateUIEvent& event)
{
    event.Enable(false);
}

void MainFrame::OnMarkdownMenuClick(wxCommandEvent&) {}

void MainFrame::OnMarkdownPreviewClick(wxCommandEvent&) {}

void MainFrame::OnMarkdownCommandClick(wxCommandEvent&) {}

void MainFrame::OnUpdateMarkdownCommands(wxUpdateUIEvent& event)
{
    // The event's id is not examined, so all commands bound to this handler share one state.
    event.Enable(false);
}

void MainFrame::OnSpellCheckClick(wxCommandEvent&) {}

void MainFrame::OnSpellingLanguagesClick(wxCommandEvent&) {}

void MainFrame::OnSpellingBackgroundClick(wxCommandEvent&) {}

void MainFrame::OnUpdateSpelling(wxUpdateUIEvent& event)
{
    // Only the enabled state is answered; without a call to Check(), a check mark keeps its
    // previous value.
    event.Enable(false);
}

void MainFrame::OnOpenInBrowserClick(wxCommandEvent&) {}

void MainFrame::OnUpdateOpenInBrowser(wxUpdateUIEvent& event)
{
    event.Enable(false);
}

void MainFrame::OnHomepageClick(wxCommandEvent&) {}

void MainFrame::OnFeedbackClick(wxCommandEvent&) {}

void MainFrame::OnSocialPageClick(wxCommandEvent&) {}

void MainFrame::OnInsertMenuClick(wxCommandEvent&) {}

void MainFrame::OnEditInsertMenuClick(wxCommandEvent&) {}

void MainFrame::OnRecreateInsertMenuClick(wxCommandEvent&) {}
