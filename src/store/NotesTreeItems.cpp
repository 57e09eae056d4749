/*
 * Finds a note's item using only the sink's virtual calls, so the search needs no window.
 */
#include "store/NotesTreeItems.h"

int NotesTreeSink::GetItemDataID(NotesTreeItem item)
{
    if (!item.IsOk())
        return 0;
    const NoteItemData* data = GetNoteItemData(item);
    return data ? data->m_noteId : 0;
}

NotesTreeItem NotesTreeSink::FindItemByID(int noteId, NotesTreeItem parent)
{
    if (!parent.IsOk())
        parent = GetRootNoteItem();
    if (!parent.IsOk())
        return NotesTreeItem();
    // Explicit stack: deep chains of notes must not exhaust the call stack.
    std::vector<std::vector<NotesTreeItem>> levels;
    // next[i] is the index of the first child in levels[i] not yet tested, so both vectors must
    // grow and shrink together.
    std::vector<size_t> next;
    levels.push_back(GetChildItems(parent));
    next.push_back(0);
    while (!levels.empty())
    {
        if (next.back() >= levels.back().size())
        {
            levels.pop_back();
            next.pop_back();
            continue;
        }
        // The index moves on before the child's own children are pushed, so the walk later resumes
        // at the next sibling.
        const NotesTreeItem child = levels.back()[next.back()++];
        if (GetItemDataID(child) == noteId)
            return child;
        if (ItemHasChildren(child))
        {
            levels.push_back(GetChildItems(child));
            next.push_back(0);
        }
    }
    return NotesTreeItem();
}

wxDateTime GetRootItemTime()
{
    return wxDateTime(static_cast<time_t>(0));
}
