// The owner-drawn base of the notes tree: flat rows painted with the theme
// colours, a hover highlight, the row-height and selection-style options and
// the note-format icons. Derives from the toolkit's tree (wxGenericTreeCtrl on
// GTK), which keeps item layout, keyboard navigation, scrolling and editing;
// only the painting and the row height are ours.
#pragma once

#include <functional>
#include <set>
#include <unordered_map>
#include <vector>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/hashmap.h>
#include <wx/treectrl.h>

class wxDC;
class wxGraphicsContext;

// GTK has no high-contrast switch of its own: always false here.
bool IsHighContrast();

class MyTreeBase : public wxTreeCtrl
{
public:
    MyTreeBase();
    ~MyTreeBase() override;

    // The derived tree calls it once, right after the window exists.
    void InitAppearance();

    static int ReadRowHeightOption();
    static bool ReadSelectionStyleOption();
    void ApplyOptions();
    // Live preview: applies both without touching the configuration.
    void SetRowStyle(int rowHeightPercent, int selectionStyle);
    void ShowIcons(bool show);
    void UpdateRowHeight();
    // A derived tree with images of its own sets them here.
    virtual void RebuildImageList();
    void ApplySystemStyle();
    void ClearHotItem();
    void UpdateHotItem(const wxPoint& clientPoint);

    bool SetFont(const wxFont& font) override;
    // Drop highlight kept by the tree itself (the toolkit's recolours items).
    void SetItemDropHighlight(const wxTreeItemId& item, bool highlight = true) override;
    bool IsItemDropHighlighted(const wxTreeItemId& item) const;

    int GetRowHeightPercent() const { return m_rowHeightPercent; }
    int GetSelectionStyle() const { return m_selectionStyle; }
    bool AreIconsShown() const { return m_showIcons; }
    // The row height in pixels that rows get.
    int GetRowHeight() const { return m_rowHeightPx; }
    const wxRect& GetHotRect() const { return m_hotRect; }
    // The expander button of an item with children, in client coordinates.
    bool GetExpanderRect(const wxTreeItemId& item, wxRect& rect) const;
    // Whether the tree counts as focused for painting.
    virtual bool IsTreeActive() const { return m_hasFocus; }
    // Lays the items out now when the toolkit has not done it yet.
    void UpdateLayout();
    // The rows shown when every expanded item is unfolded, in screen order.
    std::vector<wxTreeItemId> GetShownItems() const;
    enum class ShownWalk
    {
        Next,
        SkipChildren,
        Stop
    };
    // Visits the shown rows in screen order with each row's next sibling;
    // a step costs the same however many siblings an item has.
    void ForEachShownItem(const std::function<ShownWalk(const wxTreeItemId& item,
                                                        const wxTreeItemId& nextSibling)>& visit) const;

    bool m_selChangedByKeyboard = false;

protected:
    // One row; a derived tree with a look of its own paints it here.
    virtual bool PaintItem(wxDC& dc, const wxTreeItemId& item);
    // The row height in pixels from the font, the scale and the options.
    virtual int ComputeRowHeight() const;
    void DrawTreeLines(wxDC& dc, const wxTreeItemId& item, const wxRect& row, const wxRect& text,
                       const wxRect& expander, const wxColour& colour);
    void OnInternalIdle() override;

    bool m_showIcons = true;
    int m_rowHeightPercent = 100;
    int m_selectionStyle = 0;
    wxRect m_hotRect;
    wxPoint m_lastMousePos;
    bool m_lastMousePosValid = false;
    bool m_drawLines = true;
    long m_baseStyle = 0;

private:
    void OnPaint(wxPaintEvent& event);
    void OnDpiChanged(wxDPIChangedEvent& event);
    void OnSysColourChanged(wxSysColourChangedEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnMouseLeave(wxMouseEvent& event);
    void OnClearingEvent(wxEvent& event);
    void OnScrollEvent(wxScrollWinEvent& event);
    void OnKeyDownEvent(wxKeyEvent& event);
    void OnMouseButton(wxMouseEvent& event);
    // The x of the expander column of an item's level (client coordinates).
    int ExpanderColumn(const wxTreeItemId& item) const;
    void ApplyRowHeight();
    void RefreshRect(const wxRect& rect);
    // Gives the paint's DC the row's font and text colour where they differ
    // from the row before: each change rebuilds the DC's font.
    void SetRowText(wxDC& dc, const wxFont& font, const wxColour& colour);
    // The label as it fits in the width, and its height, measured once per
    // font, width and text.
    struct FittedLabel
    {
        wxString text;
        int height = 0;
    };
    FittedLabel FitLabel(wxDC& dc, const wxString& text, int width);
    void ForgetLabels();

    int m_rowHeightPx = 0;
    std::set<void*> m_dropHighlighted;
    // The DC being painted in OnPaint, with the text state given to it.
    const wxDC* m_paintDc = nullptr;
    wxGraphicsContext* m_paintGc = nullptr;
    wxFont m_paintFont;
    wxString m_paintFontKey;
    wxColour m_paintColour;
    std::unordered_map<wxString, FittedLabel, wxStringHash, wxStringEqual> m_fittedLabels;

    wxDECLARE_ABSTRACT_CLASS(MyTreeBase);
};
