/*
 * Carries notes by drag and drop, from the start of a drag in the tree to the change in tree and
 * store. OnBeginDrag registers the item and a fresh token with the drop target, runs the drag and
 * then clears the registration. The target turns the pointer position into a parent and an anchor
 * to insert after, and works them out again at the drop. A payload with the registered token leads
 * to CopyBranch, which edits the tree and writes the store in one transaction, while plain text
 * goes to the host as a new note.
 */
#include "ui/tree/MyQMTreeDragDrop.h"

#include "store/MyDataProvider.h"
#include "text/ExTimeMacros.h"
#include "ui/tree/MyQMTreeCtrl.h"

#include <cstring>
#include <random>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/utils.h>

wxDEFINE_EVENT(EVT_NOTES_TREE_BRANCH_DROPPED, wxCommandEvent);

// Built on the first call rather than at static initialisation. The drag data and the drop target
// share it, as their formats have to match for a drop to be recognised.
const wxDataFormat& GetTreeItemDataFormat()
{
    static const wxDataFormat format("QuillmarkTreeItemFormat");
    return format;
}

// Zero is skipped because SetDragSource keeps 0 as the token while no drag runs. The engine is
// seeded once per process and then continued.
uint64_t NewDragToken()
{
    static std::mt19937_64 engine{std::random_device{}()};
    uint64_t token = 0;
    while (token == 0)
        token = engine();
    return token;
}

// ---------------------------------------------------------------------------
// Dragging from the tree

std::unique_ptr<wxDataObjectComposite> CMyQMTreeCtrl::BuildDragData(const wxTreeItemId& item, uint64_t token)
{
    if (!item.IsOk() || m_host->IsTreeFiltered() || !m_host->SaveNote())
        return nullptr;
    const int noteId = GetItemDataID(item);
    wxString text;
    if (!m_host->GetNoteText(*this, noteId, text))
        return nullptr;
    auto data = std::make_unique<wxDataObjectComposite>();
    auto* itemData = new wxCustomDataObject(GetTreeItemDataFormat());
    itemData->SetData(sizeof(token), &token);
    data->Add(itemData, true);
    data->Add(new wxTextDataObject(text));
    return data;
}

void CMyQMTreeCtrl::OnBeginDrag(wxTreeEvent& event)
{
    const wxTreeItemId item = event.GetItem();
    const int noteId = item.IsOk() ? GetItemDataID(item) : 0;
    const uint64_t token = NewDragToken();
    std::unique_ptr<wxDataObjectComposite> data = BuildDragData(item, token);
    if (!data)
        return;
    m_dropTarget->SetDragSource(item, token);
    if (m_dragRunner)
        m_dragRunner(*data);
    else
    {
        wxDropSource source(*data, this);
        source.DoDragDrop(wxDrag_AllowMove);
    }
    m_dropTarget->SetDragSource(wxTreeItemId());
    // A move replaced the dragged item: look the note up again.
    const wxTreeItemId again = FindItemByID(noteId);
    // After a copy this selects the original, as the copies have new ids; after a move it selects
    // the new item, which kept the note's id.
    if (again.IsOk())
        SelectItem(again);
}

// ---------------------------------------------------------------------------
// Moving and copying branches

wxTreeItemId CMyQMTreeCtrl::CopyTreeItem(const wxTreeItemId& item, const wxTreeItemId& parent,
                                         const wxTreeItemId& anchor)
{
    const wxTreeItemId added =
        anchor.IsOk() ? InsertItem(parent, anchor, GetItemText(item)) : AppendItem(parent, GetItemText(item));
    if (!added.IsOk())
        return added;
    if (const MyItemData* data = GetMyItemData(item))
    {
        auto* copy = new MyItemData(data->m_noteId, data->m_created, data->m_modified);
        copy->m_firstVisibleLine = data->m_firstVisibleLine;
        copy->m_matchesSearch = data->m_matchesSearch;
        SetItemData(added, copy);
    }
    for (const wxTreeItemIcon which : {wxTreeItemIcon_Normal, wxTreeItemIcon_Selected,
                                       wxTreeItemIcon_Expanded, wxTreeItemIcon_SelectedExpanded})
        SetItemImage(added, GetItemImage(item, which), which);
    if (const wxColour bg = GetItemBackgroundColour(item); bg.IsOk())
        SetItemBackgroundColour(added, bg);
    if (const wxColour fg = GetItemTextColour(item); fg.IsOk())
        SetItemTextColour(added, fg);
    SetItemBold(added, IsBold(item));
    if (const wxFont font = GetItemFont(item); font.IsOk())
        SetItemFont(added, font);
    return added;
}

bool CMyQMTreeCtrl::CopyBranchItems(const wxTreeItemId& item, const wxTreeItemId& parent,
                                    const wxTreeItemId& anchor, bool move, wxTreeItemId& newItem)
{
    newItem = CopyTreeItem(item, parent, anchor);
    if (!newItem.IsOk())
        return false;
    // A move writes nothing here: the notes keep their ids and the store's links below the top one
    // stay right, so CopyBranch only changes the top note's parent.
    if (!move)
    {
        wxDateTime stamp = wxDateTime::Now();
        stamp.SetMillisecond(0);
        const int id =
            m_provider->CopyItem(GetItemDataID(item), GetItemDataID(parent), GetFolderPos(newItem), stamp);
        if (id < 1)
            return false;
        SetItemDataID(newItem, id);
        SetItemDataTime(newItem, stamp, stamp);
    }
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk(); child = GetNextChild(item, cookie))
    {
        wxTreeItemId added;
        if (!CopyBranchItems(child, newItem, wxTreeItemId(), move, added))
            return false;
    }
    if (IsExpanded(item))
        Expand(newItem);
    return true;
}

wxTreeItemId CMyQMTreeCtrl::CopyBranch(const wxTreeItemId& item, const wxTreeItemId& newParent,
                                       const wxTreeItemId& anchor, bool move)
{
    const wxTreeItemId root = GetRootItem();
    if (!item.IsOk() || item == root || !newParent.IsOk() || !m_provider || !m_provider->IsOpen())
        return wxTreeItemId();
    for (wxTreeItemId up = newParent; up.IsOk(); up = GetItemParent(up))
        if (up == item)
            return wxTreeItemId();

    Freeze();
    const wxTreeItemId oldParent = GetItemParent(item);
    // Must be read before the new item is inserted; on failure it tells whether newParent's
    // has-children mark has to be taken back.
    const bool parentHadChildren = wxTreeCtrl::ItemHasChildren(newParent);
    wxTreeItemId newItem;
    bool ok = false;
    try
    {
        TransactionGuard guard(*m_provider, false);
        ok = CopyBranchItems(item, newParent, anchor, move, newItem);
        if (ok && move)
            ok = m_provider->SetNoteParent(GetItemDataID(item), GetItemDataID(newParent));
        if (ok)
            ok = m_provider->SetFolderPositions(NumberChildren(newParent, move ? item : wxTreeItemId()));
        if (ok && move && oldParent != newParent)
            ok = m_provider->SetFolderPositions(NumberChildren(oldParent, item));
        if (ok)
            guard.Commit();
    }
    catch (const wxSQLite3Exception& e)
    {
        QM_LOG_STORE_ERROR(_("Could not copy the branch."), e);
        ok = false;
    }
    if (ok)
    {
        if (move)
        {
            // The old item is deleted only now, after the commit, so that a failed write leaves it
            // where it was. An old parent left empty also loses its has-children mark.
            wxTreeCtrl::Delete(item);
            if (oldParent.IsOk() && GetChildrenCount(oldParent, false) == 0)
                SetItemHasChildren(oldParent, false);
        }
    }
    else
    {
        if (newItem.IsOk())
            wxTreeCtrl::Delete(newItem);
        if (!parentHadChildren)
            SetItemHasChildren(newParent, false);
        newItem = wxTreeItemId();
    }
    Thaw();
    if (!ok)
        m_host->ShowMessage(move ? _("Could not move the note.") : _("Could not copy the branch."));
    return newItem;
}

// ---------------------------------------------------------------------------
// The drop target

QuillmarkTreeDropTarget::QuillmarkTreeDropTarget(CMyQMTreeCtrl* tree)
    : m_tree(tree), m_itemData(new wxCustomDataObject(GetTreeItemDataFormat())),
      m_textData(new wxTextDataObject)
{
    // The target owns the composite and the composite owns both parts, so m_itemData and
    // m_textData are borrowed pointers. The item format is the preferred one, as this tree's drags
    // offer text as well.
    auto* composite = new wxDataObjectComposite;
    composite->Add(m_itemData, true);
    composite->Add(m_textData);
    SetDataObject(composite);
    m_shiftQuery = [] { return wxGetKeyState(WXK_SHIFT); };
    m_ctrlQuery = [] { return wxGetKeyState(WXK_CONTROL); };
}

// Asked during the drag and once more at the drop, so letting go of Ctrl just before releasing the
// button turns a copy into a move.
wxDragResult QuillmarkTreeDropTarget::BranchAction() const
{
    // GTK suggests a copy for a plain drag; here a plain drag moves.
    return m_ctrlQuery && m_ctrlQuery() ? wxDragCopy : wxDragMove;
}

QuillmarkTreeDropTarget::~QuillmarkTreeDropTarget() = default;

// Does nothing when the pointer stays on the same item. Callers clear the highlight before a drop
// changes the tree, so m_highlighted does not outlive its item.
void QuillmarkTreeDropTarget::SetDropHighlight(const wxTreeItemId& item)
{
    if (item == m_highlighted)
        return;
    if (m_highlighted.IsOk())
        m_tree->SetItemDropHighlight(m_highlighted, false);
    m_highlighted = item;
    if (m_highlighted.IsOk())
        m_tree->SetItemDropHighlight(m_highlighted, true);
}

void QuillmarkTreeDropTarget::SetDragSource(const wxTreeItemId& item, uint64_t token)
{
    SetDropHighlight(wxTreeItemId());
    m_dragSource = item;
    m_dragToken = item.IsOk() ? token : 0;
}

void QuillmarkTreeDropTarget::OnLeave()
{
    SetDropHighlight(wxTreeItemId());
}

// Sets m_dropParent and m_anchor, the sibling to insert after. On a childless or collapsed item
// the drop goes after it; on an expanded one, after its last child. With Shift it goes below the
// item: after the last child, or, if it has none, with no anchor and the item itself as parent.
void QuillmarkTreeDropTarget::UpdateDropPosition(wxCoord x, wxCoord y, bool expand)
{
    m_tree->UpdateLayout();
    m_dropParent = wxTreeItemId();
    int flags = 0;
    m_anchor = m_tree->HitTest(wxPoint(x, y), flags);
    // Hovering over the button of a collapsed item opens it, and the test below then aims inside
    // it. A drop passes expand as false, so it opens nothing.
    if (expand && m_anchor.IsOk() && (flags & wxTREE_HITTEST_ONITEMBUTTON) && m_anchor != m_dragSource &&
        m_tree->wxTreeCtrl::ItemHasChildren(m_anchor) && !m_tree->IsExpanded(m_anchor))
    {
        m_tree->Expand(m_anchor);
        m_tree->UpdateLayout();
    }
    const wxTreeItemId root = m_tree->GetRootItem();
    if (!m_anchor.IsOk())
    {
        m_anchor = root.IsOk() ? m_tree->GetLastChild(root) : wxTreeItemId();
        if (!m_anchor.IsOk())
        {
            m_dropParent = root;
            return;
        }
        // With no item under the pointer, the last top-level item is the anchor. The flag keeps an
        // expanded one from counting as hit, so the drop lands after its whole branch, not inside
        // it, unless Shift is down.
        flags |= wxTREE_HITTEST_NOWHERE;
    }
    const bool hasChildren = m_tree->wxTreeCtrl::ItemHasChildren(m_anchor);
    if (hasChildren && m_tree->IsExpanded(m_anchor) && !(flags & wxTREE_HITTEST_NOWHERE))
        m_anchor = m_tree->GetLastChild(m_anchor);
    else if (m_shiftQuery && m_shiftQuery())
    {
        if (hasChildren)
            m_anchor = m_tree->GetLastChild(m_anchor);
        else
        {
            m_dropParent = m_anchor;
            m_anchor = wxTreeItemId();
        }
    }
    if (!m_dropParent.IsOk())
        m_dropParent = m_tree->GetItemParent(m_anchor);
}

bool QuillmarkTreeDropTarget::IsValidDrop(const wxTreeItemId& item) const
{
    if (!m_dragSource.IsOk())
        return true;
    if (!m_anchor.IsOk() && !m_dropParent.IsOk())
        return false;
    // Refuses places that change nothing. With A, B, C and B dragged, anchor B is the item itself
    // and anchor A already has B after it; anchor C is accepted.
    if (m_anchor.IsOk() && (item == m_anchor || item == m_tree->GetNextSibling(m_anchor)))
        return false;
    if (!m_anchor.IsOk() && item == m_dropParent)
        return false;
    // Looks for the item among the ancestors of the drop place, which would put the branch inside
    // itself. Without an anchor the walk can start above m_dropParent, which was just compared.
    const wxTreeItemId start =
        m_anchor.IsOk() ? m_tree->GetItemParent(m_anchor) : m_tree->GetItemParent(m_dropParent);
    for (wxTreeItemId up = start; up.IsOk(); up = m_tree->GetItemParent(up))
        if (up == item)
            return false;
    return true;
}

wxDragResult QuillmarkTreeDropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult def)
{
    if (m_tree->GetHost().IsTreeFiltered())
    {
        SetDropHighlight(wxTreeItemId());
        return wxDragNone;
    }
    UpdateDropPosition(x, y, true);
    if (IsValidDrop(m_dragSource))
    {
        const wxTreeItemId target = m_anchor.IsOk() ? m_anchor : m_dropParent;
        SetDropHighlight(target == m_tree->GetRootItem() ? wxTreeItemId() : target);
        return m_dragSource.IsOk() ? BranchAction() : def;
    }
    SetDropHighlight(wxTreeItemId());
    return wxDragNone;
}

wxDragResult QuillmarkTreeDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult def)
{
    SetDropHighlight(wxTreeItemId());
    if (m_tree->GetHost().IsTreeFiltered())
        return wxDragNone;
    if (!GetData())
    {
        wxLogError(_("Failed to get drag and drop data"));
        return wxDragNone;
    }
    auto* composite = static_cast<wxDataObjectComposite*>(GetDataObject());
    const wxDataFormat format = composite->GetReceivedFormat();
    // For the tree's own branch the modifier keys decide, not def, so that the drop follows the
    // same rule as OnDragOver.
    if (format == GetTreeItemDataFormat())
        return DropItemPayload(x, y, m_itemData->GetData(), m_itemData->GetSize(),
                               m_dragSource.IsOk() ? BranchAction() : def);
    if (format == wxDF_UNICODETEXT || format == wxDF_TEXT)
        return DropText(x, y, m_textData->GetText());
    wxFAIL_MSG(wxString::Format("What format - %i", static_cast<int>(format.GetType())));
    return def;
}

wxDragResult QuillmarkTreeDropTarget::DropItemPayload(wxCoord x, wxCoord y, const void* data, size_t size,
                                                      wxDragResult def)
{
    SetDropHighlight(wxTreeItemId());
    if (m_tree->GetHost().IsTreeFiltered())
        return wxDragNone;
    // Only the drag this tree runs names an item; any other payload (another
    // window, another process) is refused without being read as one.
    uint64_t token = 0;
    if (!m_dragSource.IsOk() || !data || size != sizeof(token))
        return wxDragNone;
    // Copied out only after the size check, since the payload comes as untyped bytes with no
    // promised alignment.
    std::memcpy(&token, data, sizeof(token));
    if (token != m_dragToken)
        return wxDragNone;
    UpdateDropPosition(x, y, false);
    const wxTreeItemId item = m_dragSource;
    if (!IsValidDrop(item))
        return wxDragNone;
    wxCHECK_MSG(def == wxDragCopy || def == wxDragMove, wxDragNone, "def == wxDragCopy || def == wxDragMove");
    const wxTreeItemId added = m_tree->CopyBranch(item, m_dropParent, m_anchor, def == wxDragMove);
    if (!added.IsOk())
        return wxDragNone;
    wxCommandEvent dropped(EVT_NOTES_TREE_BRANCH_DROPPED, m_tree->GetId());
    dropped.SetEventObject(m_tree);
    // After a move the dragged item no longer exists, so the id is taken from added: the same id
    // for a move, a new one for a copy.
    dropped.SetInt(m_tree->GetItemDataID(added));
    m_tree->GetEventHandler()->ProcessEvent(dropped);
    return def;
}

wxDragResult QuillmarkTreeDropTarget::DropText(wxCoord x, wxCoord y, const wxString& text)
{
    SetDropHighlight(wxTreeItemId());
    if (m_tree->GetHost().IsTreeFiltered())
        return wxDragNone;
    UpdateDropPosition(x, y, false);
    if (!m_dropParent.IsOk())
        return wxDragNone;
    // -1 is kept when nothing follows the drop place. Otherwise GetFolderPos counts from 1, so an
    // anchor that is second of four gives 2, the number of siblings ahead of the new note.
    int position = -1;
    if (m_anchor.IsOk() && m_tree->GetNextSibling(m_anchor).IsOk())
        position = m_tree->GetFolderPos(m_anchor);
    // Success is reported as a copy whatever def suggested, so a source that deletes moved text
    // keeps it.
    return m_tree->GetHost().AddNoteAt(*m_tree, m_dropParent, position, GetNewNoteName(), text, 1)
               ? wxDragCopy
               : wxDragNone;
}
