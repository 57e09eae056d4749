// The notes tree: one item per note, the store's sibling order on screen,
// moves, sorting, key forwarding and (MyQMTreeCtrlDrag.cpp) drag and drop.
#pragma once

#include "store/MarkdownImageMap.h"
#include "store/NotesTreeItems.h"
#include "ui/tree/MyTreeBase.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>
#include <wx/dataobj.h>
#include <wx/datetime.h>
#include <wx/treectrl.h>

class CMyQMTreeCtrl;
class MyDataProvider;
class QuillmarkTreeDropTarget;

// What the notes are sorted by; the values are the sort options' stored "SortBy".
enum class NoteSortKey : int
{
    Name = 0,
    CreationTime = 1,
    ModificationTime = 2,
};

// Sent by the tree (id of the tree) after a dragged branch was moved or
// copied; GetInt() is the note id of the branch's new top item.
wxDECLARE_EVENT(EVT_NOTES_TREE_BRANCH_DROPPED, wxCommandEvent);

// What the tree needs of its owner. The defaults let the tree work on its
// note store alone; the main window overrides them.
class NotesTreeHost
{
public:
    virtual ~NotesTreeHost() = default;
    // The tree shows a search result: nothing is dragged or dropped.
    virtual bool IsTreeFiltered() { return false; }
    // Writes the note being edited before a drag; false stops the drag.
    virtual bool SaveNote() { return true; }
    // The note's current text (the editor's when it is open).
    virtual bool GetNoteText(CMyQMTreeCtrl& tree, int noteId, wxString& text);
    // Creates a note under parent and selects it (position as InsertNoteItem).
    virtual bool AddNoteAt(CMyQMTreeCtrl& tree, const wxTreeItemId& parent, int position,
                           const wxString& name, const wxString& text, int type);
    // Tells the user that an operation failed.
    virtual void ShowMessage(const wxString& message);
};

class CMyQMTreeCtrl : public MyTreeBase, public NotesTreeSink
{
public:
    class MyItemData : public wxTreeItemData, public NoteItemData
    {
    public:
        MyItemData(int noteId, const wxDateTime& created, const wxDateTime& modified)
            : NoteItemData(noteId, created, modified)
        {
        }
    };

    CMyQMTreeCtrl();
    CMyQMTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize,
                  long style = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize,
                long style = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT);
    ~CMyQMTreeCtrl() override;

    // The program ends: the destructor leaves the items to the process's end
    // instead of freeing them one by one (and sends no delete events), and
    // focus changes no longer walk every item to repaint the selection.
    void KeepItemsAtExit();

    // The note store the tree writes to (not owned; may be null).
    void SetDataProvider(MyDataProvider* provider) { m_provider = provider; }
    MyDataProvider* GetDataProvider() const { return m_provider; }
    // The owner's services (not owned); null restores the defaults.
    void SetHost(NotesTreeHost* host) { m_host = host ? host : &m_defaultHost; }
    NotesTreeHost& GetHost() const { return *m_host; }
    QuillmarkTreeDropTarget* GetTreeDropTarget() const { return m_dropTarget; }

    // Items.
    using wxTreeCtrl::Delete;
    using wxTreeCtrl::ItemHasChildren;
    NotesTreeItem AddRootItem(const wxString& text, int noteId) override;
    NotesTreeItem InsertNoteItem(const wxString& text, int noteId, const wxDateTime& created,
                                 const wxDateTime& modified, NotesTreeItem parent, int position,
                                 bool markdown) override;
    wxTreeItemId InsertNoteItem(const wxString& text, int noteId, const wxDateTime& created,
                                const wxDateTime& modified, const wxTreeItemId& parent, int position,
                                bool markdown);
    NoteItemData* GetNoteItemData(NotesTreeItem item) override;
    std::vector<NotesTreeItem> GetChildItems(NotesTreeItem parent) override;
    NotesTreeItem GetRootNoteItem() override;
    bool ItemHasChildren(NotesTreeItem item) override;
    void Delete(NotesTreeItem item) override;

    MyItemData* GetMyItemData(const wxTreeItemId& item) const;
    // No item: the selected one; no selection: 0.
    int GetItemDataID(const wxTreeItemId& item = wxTreeItemId());
    void SetItemDataID(const wxTreeItemId& item, int noteId);
    void SetItemDataTime(const wxTreeItemId& item, std::optional<wxDateTime> created,
                         std::optional<wxDateTime> modified);
    // Depth-first below parent (the root when none); never the parent itself.
    wxTreeItemId FindItemByID(int noteId, const wxTreeItemId& parent = wxTreeItemId());
    // 1-based position among the siblings; 1000 for no item.
    int GetFolderPos(const wxTreeItemId& item);
    void SetNoteFormatIcon(const wxTreeItemId& item, bool markdown);
    static wxTreeItemId ToTreeItem(NotesTreeItem item) { return wxTreeItemId(item.GetID()); }
    static NotesTreeItem ToNotesItem(const wxTreeItemId& item) { return NotesTreeItem(item.GetID()); }

    // Walks in depth-first order, whatever is expanded.
    wxTreeItemId GetNextItemInTree(const wxTreeItemId& item, bool wrap);
    wxTreeItemId GetPrevItemInTree(const wxTreeItemId& item, bool wrap);

    // Swaps the note with its previous or next sibling, in the store first.
    bool MoveSibling(const wxTreeItemId& item, bool up);
    // Sorts the item's children (deeper when recursive) on screen only.
    void SortNotes(const wxTreeItemId& item, bool recursive, NoteSortKey key, bool descending,
                   bool foldersFirst);
    // Sorts as SortNotes and writes the new order in one transaction; on a
    // failed write the old order comes back and the user is told.
    bool SortNotesAndStore(const wxTreeItemId& item, bool recursive, NoteSortKey key, bool descending,
                           bool foldersFirst);
    int OnCompareItems(const wxTreeItemId& item1, const wxTreeItemId& item2) override;

    // Delivers a navigation key to the tree without moving the focus.
    void ForwardNavigationKey(const wxKeyEvent& event);
    void SetFocus() override;

    // Drag and drop (MyQMTreeCtrlDrag.cpp; the drop target in QuillmarkTreeDropTarget.cpp).
    void OnBeginDrag(wxTreeEvent& event);
    // The drag data of an item: the payload with the drag's token and the
    // note's text; null when no drag may start.
    std::unique_ptr<wxDataObjectComposite> BuildDragData(const wxTreeItemId& item, uint64_t token);
    // Runs the drag loop; tests replace it.
    using DragRunner = std::function<void(wxDataObjectComposite& data)>;
    void SetDragRunner(DragRunner runner) { m_dragRunner = std::move(runner); }
    // Moves the branch (move) or copies it under newParent, after anchor or
    // last, in the tree and in the store in one transaction; the new item, or
    // an invalid one when nothing changed.
    wxTreeItemId CopyBranch(const wxTreeItemId& item, const wxTreeItemId& newParent,
                            const wxTreeItemId& anchor, bool move);
    bool CopyBranchItems(const wxTreeItemId& item, const wxTreeItemId& parent, const wxTreeItemId& anchor,
                         bool move, wxTreeItemId& newItem);
    wxTreeItemId CopyTreeItem(const wxTreeItemId& item, const wxTreeItemId& parent,
                              const wxTreeItemId& anchor);

    // The tree's own text-drop note: stored, inserted and numbered in one
    // transaction (NotesTreeHost's default AddNoteAt).
    bool AddNoteAt(const wxTreeItemId& parent, int position, const wxString& name, const wxString& text,
                   int type, const MarkdownImageMap& images = MarkdownImageMap());

    bool m_forwardingKey = false;

private:
    void OnChar(wxKeyEvent& event);
    void Init();
    // (note id, 1-based number) of parent's children, skipping one item.
    std::vector<std::pair<int, int>> NumberChildren(const wxTreeItemId& parent, const wxTreeItemId& skip);
    void SortChildrenBy(const std::vector<wxTreeItemId>& parents, std::map<void*, int>& order);
    // Unhooks every item from the toolkit's tree, which then has none to free.
    void DetachItems();

    std::map<void*, int>* m_manualOrder = nullptr;
    bool m_sortRecursive = false;
    bool m_sortDescending = false;
    bool m_sortFoldersFirst = false;
    NoteSortKey m_sortKey = NoteSortKey::Name;

    MyDataProvider* m_provider = nullptr;
    NotesTreeHost m_defaultHost;
    NotesTreeHost* m_host = &m_defaultHost;
    QuillmarkTreeDropTarget* m_dropTarget = nullptr;
    DragRunner m_dragRunner;
    bool m_keepItemsAtExit = false;

    wxDECLARE_DYNAMIC_CLASS(CMyQMTreeCtrl);
    wxDECLARE_EVENT_TABLE();
};
