// The editor's context menu and Ctrl+click on links in the note's source.
#include "ui/appearance/ThemedMenus.h"
#include "ui/appearance/WindowHelpers.h"
#include "ui/notepane/NotePane.h"

#include <wx/menu.h>
#include <wx/toplevel.h>

// True means that the link was queued, not that it opened: the host's own answer is dropped.
bool OpenLinkInMainWindow(wxWindow* window, const wxString& link)
{
    wxWindow* top = window ? wxGetTopLevelParent(window) : nullptr;
    if (!top || !dynamic_cast<NotePaneHost*>(top))
        return false;
    // The call is queued on the top-level window itself, so it is discarded if that window is
    // destroyed first and the captured pointer is not used after its end. The link is captured by
    // value because the caller's string may be gone by then.
    top->CallAfter(
        [top, link]
        {
            if (auto* host = dynamic_cast<NotePaneHost*>(top))
                host->OpenInBrowser(link);
        });
    return true;
}

namespace
{
// The framework's labels, but from our catalogue so that its access keys stay
// apart in every language, and without GTK's coloured stock pictures.
void AppendStockItem(wxMenu* menu, int id)
{
    wxString label;
    switch (id)
    {
    case wxID_UNDO:
        label = _("&Undo");
        break;
    case wxID_REDO:
        label = _("&Redo");
        break;
    case wxID_CUT:
        label = _("Cu&t");
        break;
    case wxID_COPY:
        label = _("&Copy");
        break;
    case wxID_PASTE:
        label = _("&Paste");
        break;
    case wxID_DELETE:
        label = _("&Delete");
        break;
    case wxID_SELECTALL:
        label = _("Select &All");
        break;
    default:
        break;
    }
    AppendMenuItem(menu, id, label, wxString(), wxBitmapBundle(), wxBitmapBundle(), wxITEM_NORMAL);
}
} // namespace

std::unique_ptr<wxMenu> NotePane::CreateEditorContextMenu(int position)
{
    auto menu = std::make_unique<wxMenu>();
    // The suggestions go in first and so head the menu. They belong to the given position, which
    // can differ from the caret after a right click.
    AddSpellingSuggestions(menu.get(), position < 0 ? m_editor->GetCurrentPos() : position);
    const bool writable = !m_editor->GetReadOnly();
    AppendStockItem(menu.get(), wxID_UNDO);
    // Enable looks an item up by its id, so it has to follow the append.
    menu->Enable(wxID_UNDO, writable && m_editor->CanUndo());
    AppendStockItem(menu.get(), wxID_REDO);
    menu->Enable(wxID_REDO, writable && m_editor->CanRedo());
    menu->AppendSeparator();
    AppendStockItem(menu.get(), wxID_CUT);
    menu->Enable(wxID_CUT, CanCut());
    AppendStockItem(menu.get(), wxID_COPY);
    menu->Enable(wxID_COPY, CanCopy());
    AppendStockItem(menu.get(), wxID_PASTE);
    menu->Enable(wxID_PASTE, CanPaste());
    AppendStockItem(menu.get(), wxID_DELETE);
    menu->Enable(wxID_DELETE, CanCut());
    menu->AppendSeparator();
    AppendStockItem(menu.get(), wxID_SELECTALL);
    // The handlers are bound to the menu itself and capture the pane, so the menu must not outlive
    // it.
    menu->Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { m_editor->Undo(); }, wxID_UNDO);
    menu->Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { m_editor->Redo(); }, wxID_REDO);
    menu->Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&)
        {
            // The enabled state was fixed when the menu was built, so whether the note can be
            // edited is asked again when the item is chosen.
            if (CanEdit())
                CopySource(true);
        },
        wxID_CUT);
    menu->Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Copy(); }, wxID_COPY);
    menu->Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Paste(); }, wxID_PASTE);
    menu->Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&)
        {
            if (CanEdit())
                m_editor->Clear();
        },
        wxID_DELETE);
    menu->Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { SelectAll(); }, wxID_SELECTALL);
    return menu;
}

void NotePane::OnEditorContextMenu(wxContextMenuEvent& event)
{
    wxPoint point;
    int position = m_editor->GetCurrentPos();
    // A menu opened from the keyboard carries no mouse position, so it appears at the caret and
    // describes the text there.
    if (event.GetPosition() == wxDefaultPosition)
        point = m_editor->PointFromPosition(position);
    else
    {
        point = m_editor->ScreenToClient(event.GetPosition());
        position = m_editor->PositionFromPoint(point);
    }
    // PopupMenu returns once the menu is closed, so this local owner keeps it alive long enough.
    std::unique_ptr<wxMenu> menu = CreateEditorContextMenu(position);
    ApplyMenuTheme(menu.get());
    m_editor->PopupMenu(menu.get(), point);
}

int NotePane::PositionNearMouse(const wxPoint& point) const
{
    // Gives -1 when the point is not close to a character, so a click in the blank space beside a
    // line does not count as one on its last word.
    return m_editor->PositionFromPointClose(point.x, point.y);
}

void NotePane::OnEditorLeftDown(wxMouseEvent& event)
{
    // Plain notes open links 300 ms after a press with Ctrl alone; Markdown notes act on release
    // instead. Further presses while the timer runs neither restart it nor replace the link.
    if (!m_markdown && event.GetModifiers() == wxMOD_CONTROL && !m_linkTimer.IsRunning())
    {
        m_pendingLink = GetLinkAtPosition(PositionNearMouse(event.GetPosition()));
        if (!m_pendingLink.empty())
            m_linkTimer.StartOnce(300);
    }
    // Passed on so that the editor still places the caret and starts selections.
    event.Skip();
}

void NotePane::OnEditorLeftUp(wxMouseEvent& event)
{
    if (m_markdown && event.GetModifiers() == wxMOD_CONTROL)
    {
        const wxString link = GetNoteLinkAtPosition(PositionNearMouse(event.GetPosition()));
        if (!link.empty())
            OpenLinkInMainWindow(m_editor, link);
    }
    event.Skip();
}

// Opens the link stored at the press; the text is not read again, so an edit in between changes
// nothing.
void NotePane::OnLinkTimer(wxTimerEvent&)
{
    OpenLinkInMainWindow(m_editor, m_pendingLink);
}
