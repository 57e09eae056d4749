// The Insert menu: the snippets of the data folder's "insert.cfg", and the
// commands that open the file and rebuild the menu from it.
#include "ui/mainframe/MainFrame.h"
#include "ui/mainframe/MainFrameOptionState.h"

#include "app/AppContext.h"
#include "app/InsertMenuEntries.h"
#include "common/begutils.h"
#include "platform/DesktopLauncher.h"
#include "text/ExTimeMacros.h"
#include "ui/appearance/ToolbarIcons.h"
#include "ui/appearance/WindowHelpers.h"

#include <wx/log.h>
#include <wx/menu.h>

namespace
{
// Builds a menu of snippets from a text file and writes the chosen one into the note.
// FillInsertMenu gives each parsed entry a menu item with its own id and bindings, and keeps the
// snippet as the item's help string. OnInsertMenuClick finds the item by id and hands that string
// to InsertSnippet. Recreating the menu has to unbind the old items before filling the same wxMenu
// again.
wxString InsertConfigPath()
{
    return GetAppContext().dataFolder + "insert.cfg";
}
} // namespace

wxMenu* MainFrame::CreateInsertMenu()
{
    auto* menu = new wxMenu;
    // The pointer is kept so that the menu can later be refilled in place.
    m_insertMenu = menu;
    FillInsertMenu(menu);
    return menu;
}

void MainFrame::FillInsertMenu(wxMenu* menu)
{
    const wxString path = InsertConfigPath();
    wxString text;
    {
        // An unreadable file silently gives a menu with just the two fixed commands. The block
        // ends before the warning below, which wxLogNull would otherwise suppress.
        wxLogNull quiet;
        if (!ReadTextFile(path, text, true))
            text.clear();
    }
    size_t skipped = 0;
    const std::vector<InsertEntry> entries = ParseInsertEntries(text, &skipped);
    if (skipped > 0)
        wxLogWarning(
            wxPLURAL(
                "%d line of \"%s\" belongs to no entry (a line with \"Name=\" starts one) and was left out.",
                "%d lines of \"%s\" belong to no entry (a line with \"Name=\" starts one) and were left out.",
                static_cast<unsigned>(skipped)),
            static_cast<int>(skipped), path);
    int count = 0;
    for (const InsertEntry& entry : entries)
    {
        ++count;
        wxString label = entry.name;
        // Entries one to nine get Alt+1 to Alt+9; the tenth and later have no shortcut.
        if (count < 10)
            label += wxString::Format("\tAlt+%i", count);
        auto* item = new wxMenuItem(menu, wxID_ANY, label, entry.content, wxITEM_NORMAL);
        menu->Append(item);
        Bind(wxEVT_MENU, &MainFrame::OnInsertMenuClick, this, item->GetId());
        Bind(wxEVT_UPDATE_UI, &MainFrame::OnUpdateNeedsEditor, this, item->GetId());
    }
    menu->AppendSeparator();
    AppendMenuItem(menu, ID_EDIT_INSERT_MENU, _("&Edit menu"), wxEmptyString,
                   ToolbarIcons::MenuBitmap("edit_menu", m_options->toolbarSetting), wxBitmapBundle());
    AppendMenuItem(menu, ID_RECREATE_INSERT_MENU, _("&Recreate menu"), wxEmptyString,
                   ToolbarIcons::MenuBitmap("recreate_menu", m_options->toolbarSetting), wxBitmapBundle());
}

void MainFrame::InsertSnippet(const wxString& snippet)
{
    if (!m_notePane)
        return;
    // Macros are expanded in a copy at each insertion, so the menu item keeps the snippet
    // unexpanded.
    wxString text = snippet;
    ExpandExTimeMacros(text, wxString());
    m_notePane->WriteText(text);
}

void MainFrame::OnInsertMenuClick(wxCommandEvent& event)
{
    if (!CanEditCurrentNote())
        return;
    // The menu's own lookup covers the case where it is not found through the menu bar.
    wxMenuItem* item = GetMenuBar() ? GetMenuBar()->FindItem(event.GetId()) : nullptr;
    if (!item && m_insertMenu)
        item = m_insertMenu->FindItem(event.GetId());
    if (item)
        InsertSnippet(item->GetHelp());
}

void MainFrame::OnEditInsertMenuClick(wxCommandEvent&)
{
    // The menu changes only when it is recreated; a failure is not reported.
    DesktopLauncher::Open(InsertConfigPath());
}

void MainFrame::OnRecreateInsertMenuClick(wxCommandEvent&)
{
    if (!m_insertMenu)
        return;
    while (m_insertMenu->GetMenuItemCount() > 0)
    {
        wxMenuItem* item = m_insertMenu->FindItemByPosition(0);
        // The id is read while the item still exists, as it is needed for unbinding.
        const int id = item->GetId();
        if (!item->IsSeparator() && id != ID_EDIT_INSERT_MENU && id != ID_RECREATE_INSERT_MENU)
        {
            // The arguments must match those given to Bind. Handlers left behind would pile up
            // with every rebuild.
            Unbind(wxEVT_MENU, &MainFrame::OnInsertMenuClick, this, id);
            Unbind(wxEVT_UPDATE_UI, &MainFrame::OnUpdateNeedsEditor, this, id);
        }
        m_insertMenu->Destroy(item);
    }
    FillInsertMenu(m_insertMenu);
}
