// The page tree of the Options dialog: one row per page with its icon, in
// the theme's colours, rows growing with the interface scale.
#pragma once

#include <wx/treectrl.h>

class OptionsTree : public wxTreeCtrl
{
public:
    OptionsTree(wxWindow* parent, wxWindowID id);

    // Colours, page icons and indent for the current theme and scale.
    void ApplyStyle();
    int GetRowHeight() const;
};
