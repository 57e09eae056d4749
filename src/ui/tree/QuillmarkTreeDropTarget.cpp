/*
 * Turns a pointer position over the notes tree into a place for a drop, a parent plus the sibling
 * to insert after, and carries out the drop. UpdateDropPosition fills m_dropParent and m_anchor;
 * IsValidDrop, the highlight and both drop handlers read them, so it has to run first for each
 * position. A drag of this tree carries just a random token, while the dragged item itself stays
 * in m_dragSource. Dropped text becomes a new plain-text note at a place found in the same way. A
 * filtered tree refuses both kinds of drop.
 */
#include "ui/tree/QuillmarkTreeDropTarget.h"

#include "store/NoteType.h"
#include "text/ExTimeMacros.h"
#include "ui/tree/MyQMTreeCtrl.h"

#include <cstring>
#include <random>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/utils.h>

wxDEFINE_EVENT(EVT_NOTES_TREE_BRANCH_DROPPED, wxCommandEvent);

const wxDataFormat& GetTreeItemDataFormat()
{
    static const wxDataFormat format("QuillmarkTreeItemFormat");
    return format;
}

uint64_t NewDragToken()
{
    static std::mt19937_64 engine{std::random_device{}()};
    uint64_t token = 0;
    // Zero is what m_dragToken holds while no drag runs, so a zero draw is thrown away.
    while (token == 0)
        token = engine();
    return token;
}

// ---------------------------------------------------------------------------
// The drop target

QuillmarkTreeDropTarget::QuillmarkTreeDropTarget(CMyQMTreeCtrl* tree)
    : m_tree(tree), m_itemData(new wxCustomDataObject(GetTreeItemDataFormat())),
      m_textData(new wxTextDataObject)
{
    // The composite owns both data objects and the drop target owns the composite, so m_itemData
    // and m_textData are plain pointers that must not be deleted here. The item format is added as
    // the preferred one.
    auto* composite = new wxDataObjectComposite;
    composite->Add(m_itemData, true);
    composite->Add(m_textData);
    SetDataObject(composite);
    m_shiftQuery = [] { return wxGetKeyState(WXK_SHIFT); };
    m_ctrlQuery = [] { return wxGetKeyState(WXK_CONTROL); };
}

wxDragResult QuillmarkTreeDropTarget::BranchAction() const
{
    // GTK suggests a copy for a plain drag; here a plain drag moves.
    return m_ctrlQuery && m_ctrlQuery() ? wxDragCopy : wxDragMove;
}

QuillmarkTreeDropTarget::~QuillmarkTreeDropTarget() = default;

// At most one item is highlighted. An invalid id clears the highlight, and the same item again
// changes nothing, which matters as OnDragOver calls this for each pointer move.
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

// An invalid item ends the drag: the token falls back to 0, and DropItemPayload then refuses
// payloads.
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

// With top-level items A (expanded, children A1 and A2) and B (no children), pointing at A gives
// parent A and anchor A2, pointing at B gives the root and B, and B with Shift gives parent B and
// no anchor, so the drop becomes its first child. Expanding is left to drag-over; the drop
// handlers pass false, so a drop on an expander button does not unfold the item.
void QuillmarkTreeDropTarget::UpdateDropPosition(wxCoord x, wxCoord y, bool expand)
{
    m_tree->UpdateLayout();
    m_dropParent = wxTreeItemId();
    int flags = 0;
    m_anchor = m_tree->HitTest(wxPoint(x, y), flags);
    if (expand && m_anchor.IsOk() && (flags & wxTREE_HITTEST_ONITEMBUTTON) && m_anchor != m_dragSource &&
        m_tree->wxTreeCtrl::ItemHasChildren(m_anchor) && !m_tree->IsExpanded(m_anchor))
    {
        m_tree->Expand(m_anchor);
        // Unfolding moves the rows below, so the layout is brought up to date again.
        m_tree->UpdateLayout();
    }
    const wxTreeItemId root = m_tree->GetRootItem();
    if (!m_anchor.IsOk())
    {
        m_anchor = root.IsOk() ? m_tree->GetLastChild(root) : wxTreeItemId();
        if (!m_anchor.IsOk())
        {
            // The tree has no items: the root becomes the parent, or an invalid id when there is
            // no root either.
            m_dropParent = root;
            return;
        }
        // Marks the last top-level item as not really hit. Without this, a drop on empty space
        // would go inside that item if it is expanded instead of after it.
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

// Without a drag of this tree there is no branch to protect and any place passes. For siblings A,
// B, C and dragged B, the anchors A and B are both refused because B would land where it already
// is.
bool QuillmarkTreeDropTarget::IsValidDrop(const wxTreeItemId& item) const
{
    if (!m_dragSource.IsOk())
        return true;
    if (!m_anchor.IsOk() && !m_dropParent.IsOk())
        return false;
    if (m_anchor.IsOk() && (item == m_anchor || item == m_tree->GetNextSibling(m_anchor)))
        return false;
    if (!m_anchor.IsOk() && item == m_dropParent)
        return false;
    // Walks up from the target to keep a branch out of its own subtree. Without an anchor the walk
    // starts above m_dropParent, which was compared just before.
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
        // In an empty tree the target is the root, which gets no highlight although the drop is
        // allowed.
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
    // GetData fills the data objects from the drop; their contents and the received format count
    // only after it succeeds.
    if (!GetData())
    {
        wxLogError(_("Failed to get drag and drop data"));
        return wxDragNone;
    }
    auto* composite = static_cast<wxDataObjectComposite*>(GetDataObject());
    const wxDataFormat format = composite->GetReceivedFormat();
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
    // Copied bytewise because the payload pointer comes with no promise of alignment.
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
    // The event is handled before this call returns and carries the data id of the new branch, not
    // of the dragged one.
    wxCommandEvent dropped(EVT_NOTES_TREE_BRANCH_DROPPED, m_tree->GetId());
    dropped.SetEventObject(m_tree);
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
    // Stays -1 when there is no anchor or the anchor is the last sibling; otherwise the anchor's
    // own folder position is passed on.
    int position = -1;
    if (m_anchor.IsOk() && m_tree->GetNextSibling(m_anchor).IsOk())
        position = m_tree->GetFolderPos(m_anchor);
    return m_tree->GetHost().AddNoteAt(*m_tree, m_dropParent, position, GetNewNoteName(), text,
                                       ToStored(NoteType::PlainText))
               ? wxDragCopy
               : wxDragNone;
}
