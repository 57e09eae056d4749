// The flat text field with a magnifier button (asks the owner to search) and
// a clear button (empties the field and cancels the search), shown only while
// the field holds text.
#pragma once

#include "ui/controls/FluentTextCtrl.h"

class FluentSearchBox : public FluentTextCtrl
{
public:
    FluentSearchBox(wxWindow* parent, wxWindowID id, const wxString& hint, bool withSearchButton,
                    long textStyle = 0);

    void OnTextChanged() override;
    void UpdateButtons() override;
    // The icon colour: the text colour darkened in a dark theme, lightened in a light one.
    wxColour GetIconColour() const;

private:
    void SetIcons();
    void Search();
    void ClearSearch();

    bool m_withSearchButton;
};
