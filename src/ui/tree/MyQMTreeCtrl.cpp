/*
 * Holds the notes tree and keeps its order and items in step with the note store. Each note item
 * carries a MyItemData with the note's id and times, and the NotesTreeItem methods offer the same
 * tree to code that does not use toolkit items. Moving writes the store before the tree changes;
 * sorting and adding change the tree first and undo that when the store refuses. Sorting ends in
 * OnCompareItems, which takes its rules from members set just before, so the sort helpers here are
 * the way in. Storing operations need an open provider and return false without one.
 */
#include "ui/tree/MyQMTreeCtrl.h"

#include "store/MyDataProvider.h"
#include "ui/tree/QuillmarkTreeDropTarget.h"

#include <sqlite3.h>
#include <vector>
#include <wx/app.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/uilocale.h>

wxIMPLEMENT_DYNAMIC_CLASS(CMyQMTreeCtrl, MyTreeBase);

wxBEGIN_EVENT_TABLE(CMyQMTreeCtrl, MyTreeBase) EVT_CHAR(CMyQMTreeCtrl::OnChar)
    EVT_TREE_BEGIN_DRAG(wxID_ANY, CMyQMTreeCtrl::OnBeginDrag) wxEND_EVENT_TABLE()

        bool NotesTreeHost::GetNoteText(CMyQMTreeCtrl& tree, int noteId, wxString& text)
{
    MyDataProvider* provider = tree.GetDataProvider();
    int pos = 0;
    // An id of 0 or below is not looked up. The position that LoadNote also delivers is dropped,
    // since only the text is wanted.
    return provider && noteId > 0 && provider->LoadNote(noteId, text, pos);
}

bool NotesTreeHost::AddNoteAt(CMyQMTreeCtrl& tree, const wxTreeItemId& parent, int position,
                              const wxString& name, const wxString& text, int type)
{
    return tree.AddNoteAt(parent, position, name, text, type);
}

void NotesTreeHost::ShowMessage(const wxString& message)
{
    wxMessageBox(message, wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(), wxOK | wxICON_ERROR);
}

// The dynamic class macro creates objects without arguments; Create must then follow before the
// tree is used.
CMyQMTreeCtrl::CMyQMTreeCtrl() = default;

CMyQMTreeCtrl::CMyQMTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                             long style)
{
    Create(parent, id, pos, size, style);
}

bool CMyQMTreeCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                           long style)
{
    if (!wxTreeCtrl::Create(parent, id, pos, size, style, wxDefaultValidator, "treeCtrl"))
        return false;
    InitAppearance();
    // The window owns the drop target once it is set; the member is only a second pointer to it.
    m_dropTarget = new QuillmarkTreeDropTarget(this);
    SetDropTarget(m_dropTarget);
    return true;
}

CMyQMTreeCtrl::~CMyQMTreeCtrl()
{
    // Must come first: with the root detached, DeleteAllItems finds an empty tree and the kept
    // items are not visited.
    if (m_keepItemsAtExit)
        DetachItems();
    // Items go while the whole tree still exists: their delete events reach
    // handlers that may ask the tree about them.
    DeleteAllItems();
}

namespace
{
// The roots of trees destroyed at exit, never freed: their items stay
// reachable until the process ends, so leak checkers do not count them.
std::vector<void*>& KeptRoots()
{
    static auto* roots = new std::vector<void*>;
    return *roots;
}
} // namespace

void CMyQMTreeCtrl::KeepItemsAtExit()
{
    // A second call would bind the focus handlers again.
    if (m_keepItemsAtExit)
        return;
    m_keepItemsAtExit = true;
    // Not skipped: the toolkit's own focus handlers refresh the selected rows
    // by visiting every item, and a tree on its way out is not painted again.
    auto focus = [this](wxFocusEvent& event) { m_hasFocus = event.GetEventType() == wxEVT_SET_FOCUS; };
    Bind(wxEVT_SET_FOCUS, focus);
    Bind(wxEVT_KILL_FOCUS, focus);
}

void CMyQMTreeCtrl::DetachItems()
{
    if (!m_anchor)
        return;
    // An open label editor refers to its item, so editing is cancelled while the item is still
    // attached.
    if (GetEditControl())
        EndEditLabel(GetFocusedItem(), true);
    KeptRoots().push_back(m_anchor);
    // Nothing of the toolkit's tree may point at an item any more.
    m_anchor = m_current = m_key_current = m_select_me = nullptr;
    // Qualified because this class has a member of the same name for its drop target object; this
    // one is the toolkit's item pointer.
    wxGenericTreeCtrl::m_dropTarget = nullptr;
    m_oldSelection = m_underMouse = m_dndEffectItem = nullptr;
    m_hotRect = wxRect();
}

void CMyQMTreeCtrl::OnChar(wxKeyEvent& event)
{
    event.Skip();
}

NotesTreeItem CMyQMTreeCtrl::AddRootItem(const wxString& text, int noteId)
{
    return ToNotesItem(AddRoot(text, -1, -1, new MyItemData(noteId, GetRootItemTime(), GetRootItemTime())));
}

wxTreeItemId CMyQMTreeCtrl::InsertNoteItem(const wxString& text, int noteId, const wxDateTime& created,
                                           const wxDateTime& modified, const wxTreeItemId& parent,
                                           int position, bool markdown)
{
    const int image = markdown ? 1 : 0;
    // The toolkit's tree takes ownership of the data and deletes it with the item.
    auto* data = new MyItemData(noteId, created, modified);
    // A negative position or one past the end appends. With three children, 0 to 2 insert before
    // the child at that index, while 3 and -1 append.
    if (position < 0 || static_cast<size_t>(position) >= GetChildrenCount(parent, false))
        return AppendItem(parent, text, image, image, data);
    return InsertItem(parent, static_cast<size_t>(position), text, image, image, data);
}

NotesTreeItem CMyQMTreeCtrl::InsertNoteItem(const wxString& text, int noteId, const wxDateTime& created,
                                            const wxDateTime& modified, NotesTreeItem parent, int position,
                                            bool markdown)
{
    return ToNotesItem(
        InsertNoteItem(text, noteId, created, modified, ToTreeItem(parent), position, markdown));
}

NoteItemData* CMyQMTreeCtrl::GetNoteItemData(NotesTreeItem item)
{
    return GetMyItemData(ToTreeItem(item));
}

std::vector<NotesTreeItem> CMyQMTreeCtrl::GetChildItems(NotesTreeItem parent)
{
    std::vector<NotesTreeItem> items;
    const wxTreeItemId id = ToTreeItem(parent);
    if (!id.IsOk())
        return items;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(id, cookie); child.IsOk(); child = GetNextChild(id, cookie))
        items.push_back(ToNotesItem(child));
    return items;
}

NotesTreeItem CMyQMTreeCtrl::GetRootNoteItem()
{
    return ToNotesItem(GetRootItem());
}

bool CMyQMTreeCtrl::ItemHasChildren(NotesTreeItem item)
{
    const wxTreeItemId id = ToTreeItem(item);
    return id.IsOk() && wxTreeCtrl::ItemHasChildren(id);
}

void CMyQMTreeCtrl::Delete(NotesTreeItem item)
{
    if (item.IsOk())
        wxTreeCtrl::Delete(ToTreeItem(item));
}

CMyQMTreeCtrl::MyItemData* CMyQMTreeCtrl::GetMyItemData(const wxTreeItemId& item) const
{
    // Gives null for an invalid item, an item without data and data of another type alike, so
    // callers check only once.
    return item.IsOk() ? dynamic_cast<MyItemData*>(GetItemData(item)) : nullptr;
}

int CMyQMTreeCtrl::GetItemDataID(const wxTreeItemId& item)
{
    // An invalid item stands for the current selection. Without a selection the id is 0, which is
    // also the answer, with an assertion, for an item without data.
    const wxTreeItemId id = item.IsOk() ? item : GetSelection();
    if (!id.IsOk())
        return 0;
    const MyItemData* data = GetMyItemData(id);
    wxCHECK_MSG(data, 0, "GetMyItemId: item data is NULL");
    return data->m_noteId;
}

void CMyQMTreeCtrl::SetItemDataID(const wxTreeItemId& item, int noteId)
{
    wxCHECK_RET(item.IsOk(), "SetItemDataId: Item is not OK");
    MyItemData* data = GetMyItemData(item);
    wxCHECK_RET(data, "SetItemDataId: Item data is NULL");
    data->m_noteId = noteId;
}

void CMyQMTreeCtrl::SetItemDataTime(const wxTreeItemId& item, std::optional<wxDateTime> created,
                                    std::optional<wxDateTime> modified)
{
    wxCHECK_RET(item.IsOk(), "SetItemDataId: Item is not OK");
    MyItemData* data = GetMyItemData(item);
    wxCHECK_RET(data, "SetItemDataId: Item data is NULL");
    // An empty optional leaves that time as it was, so one time can be changed alone.
    if (created)
        data->m_created = *created;
    if (modified)
        data->m_modified = *modified;
}

wxTreeItemId CMyQMTreeCtrl::FindItemByID(int noteId, const wxTreeItemId& parent)
{
    return ToTreeItem(NotesTreeSink::FindItemByID(noteId, ToNotesItem(parent)));
}

// Positions count from 1, so the third child gives 3. An item without a parent gives 1, and an
// invalid item gives 1000 after an assertion.
int CMyQMTreeCtrl::GetFolderPos(const wxTreeItemId& item)
{
    wxCHECK_MSG(item.IsOk(), 1000, "GetFolderPos: Item is not OK");
    const wxTreeItemId parent = GetItemParent(item);
    if (!parent.IsOk())
        return 1;
    // Counted forwards with a cookie: each step back searches the list again.
    int pos = 1;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(parent, cookie); child.IsOk() && child != item;
         child = GetNextChild(parent, cookie))
        ++pos;
    return pos;
}

void CMyQMTreeCtrl::SetNoteFormatIcon(const wxTreeItemId& item, bool markdown)
{
    const int image = markdown ? 1 : 0;
    // Comparing the normal image is enough, because it and the selected one are set together here
    // and at insertion.
    if (!item.IsOk() || GetItemImage(item, wxTreeItemIcon_Normal) == image)
        return;
    SetItemImage(item, image, wxTreeItemIcon_Normal);
    SetItemImage(item, image, wxTreeItemIcon_Selected);
}

// Walks in reading order: first child, next sibling, then the next sibling of the nearest ancestor
// that has one. Collapsed branches are included and the root is not returned. With A holding A1
// and A2, followed by B, the order is A, A1, A2, B, and then A again when wrapping.
wxTreeItemId CMyQMTreeCtrl::GetNextItemInTree(const wxTreeItemId& item, bool wrap)
{
    const wxTreeItemId root = GetRootItem();
    if (!root.IsOk())
        return wxTreeItemId();
    wxTreeItemIdValue cookie;
    const wxTreeItemId first = GetFirstChild(root, cookie);
    if (!item.IsOk())
        return first;
    if (wxTreeCtrl::ItemHasChildren(item))
    {
        const wxTreeItemId child = GetFirstChild(item, cookie);
        if (child.IsOk())
            return child;
    }
    if (const wxTreeItemId next = GetNextSibling(item); next.IsOk())
        return next;
    // Stops below the root, whose next sibling would lie outside the notes.
    for (wxTreeItemId up = GetItemParent(item); up.IsOk() && up != root; up = GetItemParent(up))
        if (const wxTreeItemId next = GetNextSibling(up); next.IsOk())
            return next;
    return wrap ? first : wxTreeItemId();
}

// The exact reverse of GetNextItemInTree: from B back to A2, A1 and A. An invalid item starts at
// the end, and wrapping from the first note leads there too.
wxTreeItemId CMyQMTreeCtrl::GetPrevItemInTree(const wxTreeItemId& item, bool wrap)
{
    const wxTreeItemId root = GetRootItem();
    if (!root.IsOk())
        return wxTreeItemId();
    // Follows last children down to a leaf, which is the item read last within a branch.
    auto deepestLast = [this](wxTreeItemId from)
    {
        while (from.IsOk() && GetChildrenCount(from, false) > 0)
            from = GetLastChild(from);
        return from;
    };
    if (!item.IsOk())
    {
        const wxTreeItemId last = GetLastChild(root);
        return last.IsOk() ? deepestLast(last) : wxTreeItemId();
    }
    if (const wxTreeItemId prev = GetPrevSibling(item); prev.IsOk())
        return deepestLast(prev);
    const wxTreeItemId parent = GetItemParent(item);
    // A first child is preceded by its parent, but a top-level note has only the root above it and
    // counts as the beginning.
    if (parent.IsOk() && parent != root)
        return parent;
    if (!wrap)
        return wxTreeItemId();
    const wxTreeItemId last = GetLastChild(root);
    return last.IsOk() ? deepestLast(last) : wxTreeItemId();
}

// Pairs note ids with positions from 1 without gaps. Children 7, 9 and 12 with 9 skipped give (7,
// 1) and (12, 2); an invalid skip item leaves none out.
std::vector<std::pair<int, int>> CMyQMTreeCtrl::NumberChildren(const wxTreeItemId& parent,
                                                               const wxTreeItemId& skip)
{
    std::vector<std::pair<int, int>> positions;
    wxTreeItemIdValue cookie;
    int number = 1;
    for (wxTreeItemId child = GetFirstChild(parent, cookie); child.IsOk();
         child = GetNextChild(parent, cookie))
        if (child != skip)
            positions.emplace_back(GetItemDataID(child), number++);
    return positions;
}

bool CMyQMTreeCtrl::MoveSibling(const wxTreeItemId& item, bool up)
{
    if (!item.IsOk())
        return false;
    const wxTreeItemId other = up ? GetPrevSibling(item) : GetNextSibling(item);
    if (!other.IsOk() || !m_provider || !m_provider->IsOpen())
        return false;
    const wxTreeItemId parent = GetItemParent(item);
    std::map<void*, int> order;
    // No child is skipped, so entry n belongs to the nth child and the loop below can use one
    // index for both.
    std::vector<std::pair<int, int>> positions = NumberChildren(parent, wxTreeItemId());
    wxTreeItemIdValue cookie;
    size_t index = 0, itemIndex = 0, otherIndex = 0;
    for (wxTreeItemId child = GetFirstChild(parent, cookie); child.IsOk();
         child = GetNextChild(parent, cookie), ++index)
    {
        order[child.GetID()] = positions[index].second;
        if (child == item)
            itemIndex = index;
        if (child == other)
            otherIndex = index;
    }
    // Only the numbers are exchanged, not the entries. Moving 9 up among 7, 9 and 12 gives 7
    // position 2, 9 position 1 and leaves 12 at 3. The map for the visible order gets the same
    // exchange.
    std::swap(positions[itemIndex].second, positions[otherIndex].second);
    std::swap(order[item.GetID()], order[other.GetID()]);
    try
    {
        // Commit is reached only when the positions were written; the return and an exception both
        // leave the transaction uncommitted.
        TransactionGuard guard(*m_provider, false);
        if (!m_provider->SetFolderPositions(positions))
        {
            m_host->ShowMessage(_("Could not move the note."));
            return false;
        }
        guard.Commit();
    }
    catch (const wxSQLite3Exception& e)
    {
        QM_LOG_STORE_ERROR(_("Could not move the note."), e);
        m_host->ShowMessage(_("Could not move the note."));
        return false;
    }
    // Runs after the commit, so a failed move leaves the visible order untouched.
    SortChildrenBy({parent}, order);
    Refresh(false);
    return true;
}

// Lends the map to OnCompareItems for the duration of the sort. The pointer has to be cleared
// afterwards, as it outranks the sort settings and the map belongs to the caller. A child missing
// from the map would count as 0 and come before those numbered from 1.
void CMyQMTreeCtrl::SortChildrenBy(const std::vector<wxTreeItemId>& parents, std::map<void*, int>& order)
{
    m_manualOrder = &order;
    for (const wxTreeItemId& parent : parents)
        SortChildren(parent);
    m_manualOrder = nullptr;
}

void CMyQMTreeCtrl::SortNotes(const wxTreeItemId& item, bool recursive, NoteSortKey key, bool descending,
                              bool foldersFirst)
{
    if (!item.IsOk())
        return;
    // The toolkit's comparison callback receives only two items, so the rules travel through
    // members.
    m_sortRecursive = recursive;
    m_sortKey = key;
    m_sortDescending = descending;
    m_sortFoldersFirst = foldersFirst;
    // A list of pending parents replaces recursion, so deep nesting does not use up the call
    // stack. Without the recursive flag only the direct children of the item are sorted.
    std::vector<wxTreeItemId> pending{item};
    while (!pending.empty())
    {
        const wxTreeItemId parent = pending.back();
        pending.pop_back();
        SortChildren(parent);
        if (!recursive)
            break;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = GetFirstChild(parent, cookie); child.IsOk();
             child = GetNextChild(parent, cookie))
            if (wxTreeCtrl::ItemHasChildren(child))
                pending.push_back(child);
    }
}

bool CMyQMTreeCtrl::SortNotesAndStore(const wxTreeItemId& item, bool recursive, NoteSortKey key,
                                      bool descending, bool foldersFirst)
{
    if (!item.IsOk() || !m_provider || !m_provider->IsOpen())
        return false;
    // The order before, to put back when the store refuses the new one.
    std::map<void*, int> before;
    std::vector<wxTreeItemId> parents;
    std::vector<wxTreeItemId> pending{item};
    while (!pending.empty())
    {
        const wxTreeItemId parent = pending.back();
        pending.pop_back();
        parents.push_back(parent);
        wxTreeItemIdValue cookie;
        int number = 1;
        for (wxTreeItemId child = GetFirstChild(parent, cookie); child.IsOk();
             child = GetNextChild(parent, cookie))
        {
            // Numbers start again at 1 under each parent, which is enough because only siblings
            // are compared with each other.
            before[child.GetID()] = number++;
            if (recursive && wxTreeCtrl::ItemHasChildren(child))
                pending.push_back(child);
        }
    }
    // Hides the intermediate order, including a sort that is taken back.
    Freeze();
    SortNotes(item, recursive, key, descending, foldersFirst);
    // The provider is handed the tree itself as the source of the positions, so the tree has to be
    // sorted before this call.
    const bool stored = m_provider->ResetFolderPosFromTreeToDataBase(*this, ToNotesItem(item), recursive);
    if (!stored)
        SortChildrenBy(parents, before);
    Thaw();
    Refresh(false);
    // Shown after the thaw, so the tree is already back in its old order and painting while the
    // message is open.
    if (!stored)
        m_host->ShowMessage(_("Could not sort the notes."));
    return stored;
}

// A manual order decides alone; otherwise folders come first if wanted, then the sort key. A
// result of 0 leaves two items without a preference.
int CMyQMTreeCtrl::OnCompareItems(const wxTreeItemId& item1, const wxTreeItemId& item2)
{
    if (m_manualOrder)
        return (*m_manualOrder)[item1.GetID()] - (*m_manualOrder)[item2.GetID()];
    if (m_sortFoldersFirst)
    {
        const bool folder1 = wxTreeCtrl::ItemHasChildren(item1);
        const bool folder2 = wxTreeCtrl::ItemHasChildren(item2);
        // Returned without regard to the descending flag, so folders stay on top in both
        // directions.
        if (folder1 && !folder2)
            return -1;
        if (!folder1 && folder2)
            return 1;
    }
    if (m_sortKey == NoteSortKey::CreationTime || m_sortKey == NoteSortKey::ModificationTime)
    {
        const MyItemData* data1 = GetMyItemData(item1);
        const MyItemData* data2 = GetMyItemData(item2);
        if (!data1 || !data2)
            return 0;
        const bool created = m_sortKey == NoteSortKey::CreationTime;
        const wxDateTime& time1 = created ? data1->m_created : data1->m_modified;
        const wxDateTime& time2 = created ? data2->m_created : data2->m_modified;
        // A missing time cannot be ranked, so such a pair counts as equal, like equal times.
        if (!time1.IsValid() || !time2.IsValid() || time1 == time2)
            return 0;
        const int result = time1 < time2 ? -1 : 1;
        return m_sortDescending ? -result : result;
    }
    if (m_sortKey == NoteSortKey::Name)
    {
        // The toolkit's C-locale collation ignores the case flag: compare the
        // lower-cased texts so that case never decides.
        const int result = wxUILocale::GetCurrent().CompareStrings(
            GetItemText(item1).Lower(), GetItemText(item2).Lower(), wxCompare_CaseInsensitive);
        return m_sortDescending ? -result : result;
    }
    wxFAIL_MSG("Assert failure");
    return 0;
}

// Lets a key pressed in another control move the selection here. The switch first drops navigation
// keys that would have no effect, such as Up on the first shown row; other keys pass unfiltered.
void CMyQMTreeCtrl::ForwardNavigationKey(const wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    const wxTreeItemId root = GetRootItem();
    const wxTreeItemId selection = GetSelection();
    std::vector<wxTreeItemId> shown = GetShownItems();
    switch (key)
    {
    case WXK_UP:
    case WXK_PAGEUP:
        if (shown.empty() || selection == shown.front())
            return;
        break;
    case WXK_DOWN:
    case WXK_PAGEDOWN:
        if (shown.empty() || selection == shown.back())
            return;
        break;
    case WXK_RIGHT:
        if (!selection.IsOk() || !wxTreeCtrl::ItemHasChildren(selection))
            return;
        break;
    case WXK_LEFT:
        if (!selection.IsOk())
            return;
        // Left closes an expanded item but moves from a closed one to its parent, so it is
        // pointless where the parent is missing or the hidden root.
        if (!IsExpanded(selection))
        {
            const wxTreeItemId parent = GetItemParent(selection);
            if (!parent.IsOk() || (parent == root && HasFlag(wxTR_HIDE_ROOT)))
                return;
        }
        break;
    default:
        break;
    }
    // A copy, because the original is constant and belongs to the other control. It is readdressed
    // to this tree, and Alt is cleared so that it counts as a plain key.
    wxKeyEvent forwarded(event);
    forwarded.SetEventType(wxEVT_KEY_DOWN);
    forwarded.SetEventObject(this);
    forwarded.SetId(GetId());
    forwarded.m_altDown = false;
    // The old value is put back at the end, so a nested call does not end the outer one's
    // forwarding early.
    const bool saved = m_forwardingKey;
    m_forwardingKey = true;
    // As for a real key: the toolkit's tree moves on the character event that
    // follows an unhandled key-down.
    if (!GetEventHandler()->ProcessEvent(forwarded) || forwarded.GetSkipped())
    {
        wxKeyEvent character(forwarded);
        character.SetEventType(wxEVT_CHAR);
        GetEventHandler()->ProcessEvent(character);
    }
    m_forwardingKey = saved;
}

void CMyQMTreeCtrl::SetFocus()
{
    // Ignored while a key is forwarded, so the focus stays in the control where the user is
    // typing.
    if (m_forwardingKey)
        return;
    MyTreeBase::SetFocus();
}

bool CMyQMTreeCtrl::AddNoteAt(const wxTreeItemId& parent, int position, const wxString& name,
                              const wxString& text, int type, const MarkdownImageMap& images)
{
    if (!parent.IsOk() || !m_provider || !m_provider->IsOpen())
        return false;
    // The open note is saved before anything else happens; if that fails, neither store nor tree
    // has changed.
    if (!m_host->SaveNote())
        return false;
    // Declared outside the try block so that the handler can tell whether an item was already
    // inserted.
    wxTreeItemId item;
    try
    {
        TransactionGuard guard(*m_provider, false);
        const int id = m_provider->AddNote(GetItemDataID(parent), position, name, text, type, images);
        if (id <= 0)
        {
            m_host->ShowMessage(_("Could not create the note."));
            return false;
        }
        const wxDateTime now = wxDateTime::Now();
        // Has to precede the renumbering, which reads the siblings from the tree. A new note 20 at
        // position 1 between 7 and 9 yields (7, 1), (20, 2), (9, 3).
        item = InsertNoteItem(name, id, now, now, parent, position, IsMarkdownNoteType(type));
        // At the end (after the highest position) and at the top (the others
        // renumbered from 2) the store gave the note a position of its own.
        // Elsewhere the whole row of siblings is written so that the new note
        // does not share a position with its neighbour.
        if (position != -1 && position != 0 &&
            !m_provider->SetFolderPositions(NumberChildren(parent, wxTreeItemId())))
            throw wxSQLite3Exception(SQLITE_NOTFOUND, _("Could not create the note."));
        guard.Commit();
    }
    catch (const wxSQLite3Exception& e)
    {
        QM_LOG_STORE_ERROR(_("Could not create the note."), e);
        // Takes the item out again, so the tree does not show a note whose transaction was not
        // committed.
        if (item.IsOk())
            wxTreeCtrl::Delete(item);
        m_host->ShowMessage(_("Could not create the note."));
        return false;
    }
    // Selecting sends selection events, so it waits until the note is committed and handlers can
    // load it.
    SelectItem(item);
    return true;
}
