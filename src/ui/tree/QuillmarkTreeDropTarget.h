// The notes tree's drop target: where a drop lands, its highlight, whether it
// is allowed, and the drop of a dragged branch or of text.
#pragma once

#include <cstdint>
#include <functional>
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/treebase.h>

class CMyQMTreeCtrl;

// The format of a dragged tree item. Its 8 bytes are a token drawn for each
// drag; only the tree that started the drag knows which item it stands for.
const wxDataFormat& GetTreeItemDataFormat();
// A fresh non-zero random token.
uint64_t NewDragToken();

class QuillmarkTreeDropTarget : public wxDropTarget
{
public:
    explicit QuillmarkTreeDropTarget(CMyQMTreeCtrl* tree);
    ~QuillmarkTreeDropTarget() override;

    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
    void OnLeave() override;
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;

    // The drop of data already received.
    wxDragResult DropItemPayload(wxCoord x, wxCoord y, const void* data, size_t size, wxDragResult def);
    wxDragResult DropText(wxCoord x, wxCoord y, const wxString& text);

    void UpdateDropPosition(wxCoord x, wxCoord y, bool expand);
    bool IsValidDrop(const wxTreeItemId& item) const;
    // The item whose drag runs in this tree, with the drag's token.
    void SetDragSource(const wxTreeItemId& item, uint64_t token = 0);
    void SetDropHighlight(const wxTreeItemId& item);
    // Whether Shift is held; tests replace the keyboard query.
    void SetShiftQuery(std::function<bool()> query) { m_shiftQuery = std::move(query); }
    // Whether Ctrl is held, which makes a drag of this tree a copy.
    void SetCtrlQuery(std::function<bool()> query) { m_ctrlQuery = std::move(query); }
    // What a drag of this tree does now: wxDragMove, or wxDragCopy with Ctrl.
    wxDragResult BranchAction() const;

    const wxTreeItemId& GetAnchor() const { return m_anchor; }
    const wxTreeItemId& GetDropParent() const { return m_dropParent; }
    const wxTreeItemId& GetHighlighted() const { return m_highlighted; }
    const wxTreeItemId& GetDragSource() const { return m_dragSource; }

private:
    CMyQMTreeCtrl* m_tree;
    wxCustomDataObject* m_itemData;
    wxTextDataObject* m_textData;
    wxTreeItemId m_anchor;
    wxTreeItemId m_dropParent;
    wxTreeItemId m_highlighted;
    wxTreeItemId m_dragSource;
    uint64_t m_dragToken = 0;
    std::function<bool()> m_shiftQuery;
    std::function<bool()> m_ctrlQuery;
};
