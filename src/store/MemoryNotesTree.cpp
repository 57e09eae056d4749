/*
 * Builds a notes tree from nodes that one flat list owns, while parent and child links and the
 * tree items are plain pointers into it. Nodes stay allocated as long as the tree lives, so an
 * item remains usable after it has been deleted from the tree.
 */
#include "store/MemoryNotesTree.h"

#include <algorithm>

MemoryNotesTree::Node* MemoryNotesTree::NewNode(const wxString& text, int id, const wxDateTime& created,
                                                const wxDateTime& modified, bool md)
{
    auto node = std::make_unique<Node>();
    node->text = text;
    node->data = NoteItemData(id, created, modified);
    node->markdown = md;
    m_nodes.push_back(std::move(node));
    return m_nodes.back().get();
}

NotesTreeItem MemoryNotesTree::AddRootItem(const wxString& text, int noteId)
{
    m_root = NewNode(text, noteId, GetRootItemTime(), GetRootItemTime(), false);
    return NotesTreeItem(m_root);
}

MemoryNotesTree::Node* MemoryNotesTree::SetRoot(const wxString& text, int noteId)
{
    m_root = NewNode(text, noteId, wxDateTime(), wxDateTime(), false);
    return m_root;
}

NotesTreeItem MemoryNotesTree::InsertNoteItem(const wxString& text, int noteId, const wxDateTime& created,
                                              const wxDateTime& modified, NotesTreeItem parent, int position,
                                              bool markdown)
{
    Node* node = NewNode(text, noteId, created, modified, markdown);
    Node* p = At(parent);
    node->parent = p;
    // A negative position appends, as does one at or past the end: with 3 children, position 3
    // appends and 2 inserts before the last.
    if (position < 0 || static_cast<size_t>(position) >= p->children.size())
        p->children.push_back(node);
    else
        p->children.insert(p->children.begin() + position, node);
    return NotesTreeItem(node);
}

std::vector<NotesTreeItem> MemoryNotesTree::GetChildItems(NotesTreeItem parent)
{
    std::vector<NotesTreeItem> items;
    for (Node* child : At(parent)->children)
        items.emplace_back(child);
    return items;
}

void MemoryNotesTree::Delete(NotesTreeItem item)
{
    Node* node = At(item);
    // This only unlinks the node from its parent; Size still counts it and its branch. A root has
    // no parent and is left alone.
    if (node->parent)
        std::erase(node->parent->children, node);
}
