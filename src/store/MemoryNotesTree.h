// A notes tree held in memory: what the store fills when no window shows the
// tree (exports, tests).
#pragma once

#include "store/NotesTreeItems.h"

#include <memory>
#include <vector>

class MemoryNotesTree : public NotesTreeSink
{
public:
    struct Node
    {
        wxString text;
        NoteItemData data{0, wxDateTime(), wxDateTime()};
        bool markdown = false;
        Node* parent = nullptr;
        std::vector<Node*> children;
    };

    NotesTreeItem AddRootItem(const wxString& text, int noteId) override;
    NotesTreeItem InsertNoteItem(const wxString& text, int noteId, const wxDateTime& created,
                                 const wxDateTime& modified, NotesTreeItem parent, int position,
                                 bool markdown) override;
    NoteItemData* GetNoteItemData(NotesTreeItem item) override { return &At(item)->data; }
    std::vector<NotesTreeItem> GetChildItems(NotesTreeItem parent) override;
    NotesTreeItem GetRootNoteItem() override { return NotesTreeItem(m_root); }
    bool ItemHasChildren(NotesTreeItem item) override { return !At(item)->children.empty(); }
    void Delete(NotesTreeItem item) override;

    // A root that stands for an existing note, for filling the branch below it.
    Node* SetRoot(const wxString& text, int noteId);
    Node* Root() const { return m_root; }
    size_t Size() const { return m_nodes.size(); }
    static Node* At(NotesTreeItem item) { return static_cast<Node*>(item.GetID()); }

private:
    Node* NewNode(const wxString& text, int id, const wxDateTime& created, const wxDateTime& modified,
                  bool md);

    std::vector<std::unique_ptr<Node>> m_nodes;
    Node* m_root = nullptr;
};
