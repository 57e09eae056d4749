// The notes tree's side of drag and drop: starting a drag, and moving or
// copying a branch in the tree and in the store.
#include "ui/tree/MyQMTreeCtrl.h"

#include "store/MyDataProvider.h"
#include "ui/tree/QuillmarkTreeDropTarget.h"

#include <wx/intl.h>
#include <wx/log.h>

// ---------------------------------------------------------------------------
// Dragging from the tree

std::unique_ptr<wxDataObjectComposite> CMyQMTreeCtrl::BuildDragData(const wxTreeItemId& item, uint64_t token)
{
    // SaveNote runs last of the three checks, so an invalid item or a filtered tree refuses the
    // drag without writing anything. It also runs before the text is fetched, so a failed save
    // ends the drag there.
    if (!item.IsOk() || m_host->IsTreeFiltered() || !m_host->SaveNote())
        return nullptr;
    const int noteId = GetItemDataID(item);
    wxString text;
    if (!m_host->GetNoteText(*this, noteId, text))
        return nullptr;
    auto data = std::make_unique<wxDataObjectComposite>();
    auto* itemData = new wxCustomDataObject(GetTreeItemDataFormat());
    // Only the token's eight bytes go into the payload. The item itself is handed to the drop
    // target by OnBeginDrag, so the data names no item.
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
    // The target must know the item and token before the drag runs, because a drop on this tree is
    // checked against them while the drag is still going on.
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
        // The tree deletes an item's data with the item, so the new item needs an object of its
        // own. Both carry the same note id until the caller deletes the old item or gives the new
        // one a fresh id.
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

// Copies the item first and then its children, depth first. newItem is set before the store is
// touched, so on false or an exception the caller still holds the top of the half-built branch and
// can delete it.
bool CMyQMTreeCtrl::CopyBranchItems(const wxTreeItemId& item, const wxTreeItemId& parent,
                                    const wxTreeItemId& anchor, bool move, wxTreeItemId& newItem)
{
    newItem = CopyTreeItem(item, parent, anchor);
    if (!newItem.IsOk())
        return false;
    if (!move)
    {
        wxDateTime stamp = wxDateTime::Now();
        stamp.SetMillisecond(0);
        const int id =
            m_provider->CopyItem(GetItemDataID(item), GetItemDataID(parent), GetFolderPos(newItem), stamp);
        if (id < 1)
            return false;
        // The new id must be in place before the children are copied, since each child reads its
        // store parent from newItem. If note 5 becomes 21, its child 8 is stored under 21, not
        // under 5.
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
    // The walk starts at newParent itself, so an item cannot go under itself or its descendants.
    // There, a move would delete the new branch along with the old, and a copy would keep adding
    // to the children it is walking.
    for (wxTreeItemId up = newParent; up.IsOk(); up = GetItemParent(up))
        if (up == item)
            return wxTreeItemId();

    Freeze();
    const wxTreeItemId oldParent = GetItemParent(item);
    const bool parentHadChildren = wxTreeCtrl::ItemHasChildren(newParent);
    wxTreeItemId newItem;
    bool ok = false;
    try
    {
        TransactionGuard guard(*m_provider, false);
        ok = CopyBranchItems(item, newParent, anchor, move, newItem);
        if (ok && move)
            ok = m_provider->SetNoteParent(GetItemDataID(item), GetItemDataID(newParent));
        // During a move the old and new items stand in the tree together with one note id, so the
        // old one is skipped. Moving A after C in A, B, C gives A, B, C, A here, and the numbers
        // written are B 1, C 2, A 3.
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
