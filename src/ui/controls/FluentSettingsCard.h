// The rounded card of settings pages: a panel in the surface colour with a
// one-pixel border, drawing a separator line below each registered row that
// is shown, except the last shown item of its sizer.
#pragma once

#include <vector>
#include <wx/panel.h>

class FluentSettingsCard : public wxPanel
{
public:
    explicit FluentSettingsCard(wxWindow* parent);

    void RegisterRow(wxWindow* row) { m_rows.push_back(row); }
    const std::vector<wxWindow*>& GetRows() const { return m_rows; }
    // The rows that get a separator line below them, in order.
    std::vector<wxWindow*> RowsWithSeparator() const;

private:
    void OnPaint(wxPaintEvent& event);

    std::vector<wxWindow*> m_rows;
};
