// The main window's layout file "perspective.layout" and the state it keeps
// in the configuration between runs.
#include "app/AppContext.h"
#include "app/ConfigFile.h"
#include "ui/mainframe/MainFrame.h"
#include "ui/mainframe/MainFrameNoteSelection.h"
#include "ui/mainframe/MainFrameOptionState.h"
#include "ui/mainframe/MainFrameSearchState.h"
#include "ui/mainframe/WindowManagerHelper.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/srchctrl.h>

namespace
{
// Keeps the window's state in two places: pane visibility and tree width in a layout file, the
// rest in the application configuration. SaveState runs the whole save, with the position first,
// then the layout and the options. LoadLayout applies visibility only, not the tree width.
wxString LayoutPath()
{
    return GetAppContext().dataFolder + "perspective.layout";
}
} // namespace

void MainFrame::LoadLayout()
{
    wxLogNull quiet;
    wxFileConfig layout(wxTheApp->GetAppName(), wxTheApp->GetVendorName(), LayoutPath(), wxEmptyString,
                        wxCONFIG_USE_LOCAL_FILE);
    wxAuiPaneInfo& toolbar = m_paneManager.GetPane("TpplBarPane");
    // The toolbar follows the user's option, not the layout file.
    if (toolbar.IsOk())
        toolbar.Show(m_options->toolbarSetting != 0);
    m_paneManager.GetPane("SearchPanel").Show(layout.ReadBool("SearchShow", false));
    // Show only sets a flag on the pane; Update makes it visible.
    m_paneManager.Update();
}

void MainFrame::SaveLayout()
{
    wxLogNull quiet;
    wxFileConfig layout(wxTheApp->GetAppName(), wxTheApp->GetVendorName(), LayoutPath(), wxEmptyString,
                        wxCONFIG_USE_LOCAL_FILE);
    // The tree window's own width, which is what the next start asks for;
    // a window never seen has no width to keep.
    if (m_notesTree && m_windowHelper && m_windowHelper->WasSeen())
        layout.Write("NotesTreeWidth", m_notesTree->GetSize().GetWidth());
    layout.Write("SearchShow", m_paneManager.GetPane("SearchPanel").IsShown());
    layout.Flush();
}

void MainFrame::SaveOptions()
{
    wxConfigBase* config = wxConfigBase::Get();
    // With no note selected, the previously remembered one is kept.
    if (m_selection->currentNoteId > 0)
        config->Write("/Options/LastSelectedNote", m_selection->currentNoteId);
    // IsChecked needs an existing item, hence the lookup first.
    if (wxMenuBar* bar = GetMenuBar(); bar && bar->FindItem(10034))
        config->Write("/Options/WordWrap", bar->IsChecked(10034));
    config->Write("/Options/AlwaysOnTop", (GetWindowStyleFlag() & wxSTAY_ON_TOP) != 0);
    config->Write("/Stat/Uses", m_uses);
    FlushConfig(config);
}

void MainFrame::SaveState()
{
    // Passing false avoids creating a default configuration just to save into it.
    if (!wxConfigBase::Get(false))
        return;
    if (m_windowHelper)
        m_windowHelper->SavePosition();
    SaveLayout();
    SaveOptions();
}

void MainFrame::OnPaneClose(wxAuiManagerEvent& event)
{
    // ChangeValue sends no text event, so emptying the box does not set off a search.
    if (event.GetPane() && event.GetPane()->name == "SearchPanel" && m_search->box)
        m_search->box->ChangeValue(wxEmptyString);
    event.Skip();
}
