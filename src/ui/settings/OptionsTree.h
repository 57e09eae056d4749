// The page tree of the Options dialog: one row per page with its icon, drawn
// on the owner-drawn tree base like the notes tree: the theme's colours, a
// full-row selection with an accent bar, chevrons, rows
// growing with the interface scale.
#pragma once

#include "ui/tree/MyTreeBase.h"

class OptionsTree : public MyTreeBase
{
public:
    OptionsTree(wxWindow* parent, wxWindowID id);

    // Colours, page icons, indent and row height for the current theme and scale.
    void ApplyStyle();
    int GetRowHeight() const { return ComputeRowHeight(); }
    void RebuildImageList() override;
    // The width that shows every page name whole, as the rows are laid out now.
    int GetFittingWidth();

protected:
    bool PaintItem(wxDC& dc, const wxTreeItemId& item) override;
    int ComputeRowHeight() const override;

private:
    int IconSide() const;
};
