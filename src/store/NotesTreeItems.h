// Window-free view of the notes tree: the data each item carries and the
// operations with which the note store fills the tree and reads it back.
// CMyQMTreeCtrl implements NotesTreeSink; tests use an in-memory tree.
#pragma once

#include <vector>
#include <wx/datetime.h>
#include <wx/string.h>

struct NoteItemData
{
    NoteItemData(int noteId, const wxDateTime& created, const wxDateTime& modified)
        : m_noteId(noteId), m_created(created), m_modified(modified)
    {
    }
    virtual ~NoteItemData() = default;

    int m_noteId = 0;
    int m_firstVisibleLine = -1;
    wxDateTime m_created;
    wxDateTime m_modified;
    bool m_matchesSearch = false;
};

// Opaque item handle (the tree control's item id); null is no item.
class NotesTreeItem
{
public:
    NotesTreeItem() = default;
    explicit NotesTreeItem(void* id) : m_id(id) {}
    bool IsOk() const { return m_id != nullptr; }
    void* GetID() const { return m_id; }
    bool operator==(const NotesTreeItem&) const = default;

private:
    void* m_id = nullptr;
};

class NotesTreeSink
{
public:
    virtual ~NotesTreeSink() = default;

    // The root item carries the note id given and the time value 0.
    virtual NotesTreeItem AddRootItem(const wxString& text, int noteId) = 0;
    // position -1 appends; otherwise the 0-based index before which it goes.
    virtual NotesTreeItem InsertNoteItem(const wxString& text, int noteId, const wxDateTime& created,
                                         const wxDateTime& modified, NotesTreeItem parent, int position,
                                         bool markdown) = 0;
    virtual NoteItemData* GetNoteItemData(NotesTreeItem item) = 0;
    virtual std::vector<NotesTreeItem> GetChildItems(NotesTreeItem parent) = 0;
    virtual NotesTreeItem GetRootNoteItem() = 0;
    virtual bool ItemHasChildren(NotesTreeItem item) = 0;
    virtual void Delete(NotesTreeItem item) = 0;

    // Note id of an item; 0 for no item or an item without data.
    int GetItemDataID(NotesTreeItem item);
    // Depth-first below parent (the root when none); the parent itself is
    // never a candidate.
    NotesTreeItem FindItemByID(int noteId, NotesTreeItem parent = NotesTreeItem());
};

// The time value given to the root item: the start of 1970 (UTC).
wxDateTime GetRootItemTime();
