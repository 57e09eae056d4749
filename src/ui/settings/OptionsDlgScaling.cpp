// Live re-scaling of the open Options dialog to another interface scale:
// fonts, minimum sizes, borders, spacers and button bitmaps are derived from
// a snapshot taken at the first re-scale, never from the sizes in force.
#include "ui/appearance/InterfaceFont.h"
#include "ui/controls/FluentComboBox.h"
#include "ui/controls/FluentTextCtrl.h"
#include "ui/controls/SettingsPageLayout.h"
#include "ui/settings/OPInterface.h"
#include "ui/settings/OptionsDlg.h"
#include "ui/settings/OptionsHost.h"
#include "ui/settings/OptionsTree.h"

#include <wx/anybutton.h>
#include <wx/sizer.h>

namespace
{
// A negative component, such as wxDefaultCoord, means "not specified" and must stay as it is. Of
// (-1, 30) only the 30 is scaled.
wxSize ScaledSize(const wxSize& size, double factor)
{
    return wxSize(size.x >= 0 ? ScaleLength(size.x, factor) : size.x,
                  size.y >= 0 ? ScaleLength(size.y, factor) : size.y);
}
} // namespace

// Finds the dialog from the window under the event: its top-level parent must be a visible
// COptionsDlg. For anything else the result is false and the event is left to others.
bool COptionsDlg::RouteMouseWheel(wxMouseEvent& event)
{
    auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
    auto* dialog = window ? dynamic_cast<COptionsDlg*>(wxGetTopLevelParent(window)) : nullptr;
    return dialog && dialog->IsShown() && dialog->HandleCtrlMouseWheel(event);
}

bool COptionsDlg::HandleCtrlMouseWheel(wxMouseEvent& event)
{
    const bool ctrlOnly = event.ControlDown() && !event.ShiftDown() && !event.AltDown();
    if (!ctrlOnly || event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || event.GetWheelDelta() <= 0 ||
        !IsEnabled() || !m_interface)
    {
        // Any wheel event that does not qualify also clears the collected wheel state, so that an
        // earlier partial turn does not count towards a later zoom.
        m_wheel.Reset();
        return false;
    }
    const int steps = m_wheel.Feed(event.GetWheelRotation(), event.GetWheelDelta(),
                                   static_cast<uint32_t>(event.GetTimestamp()));
    // Steps start from the scale selected on the Interface page, which ApplyInterfaceScale keeps
    // in line with the dialog.
    if (steps != 0)
        ApplyInterfaceScale(StepInterfaceFontScale(m_interface->GetSelectedInterfaceScale(), steps));
    // Reported as handled even when no full step came together, or the page would scroll during a
    // slow turn.
    return true;
}

// Records a window before its children, an order the final layout pass relies on. Child dialogs
// and other top-level windows are left out. The records hold plain pointers, so the windows,
// sizers and items must live as long as the snapshot is used.
void COptionsDlg::SnapshotWindow(wxWindow* window)
{
    wxBitmap bitmap;
    if (auto* button = dynamic_cast<wxAnyButton*>(window))
        bitmap = button->GetBitmap();
    m_windowSnapshot.push_back({window, window->GetFont(), window->GetMinSize(), bitmap});
    if (wxSizer* sizer = window->GetSizer())
        SnapshotSizer(sizer);
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel())
            SnapshotWindow(child);
}

void COptionsDlg::SnapshotSizer(wxSizer* sizer)
{
    m_sizerSnapshot.push_back({sizer, sizer->GetMinSize()});
    for (wxSizerItem* item : sizer->GetChildren())
    {
        // Only a spacer has a size of its own to scale; windows and nested sizers are covered by
        // their own records.
        m_itemSnapshot.push_back({item, item->GetBorder(), item->IsSpacer() ? item->GetSpacer() : wxSize()});
        if (wxSizer* child = item->GetSizer())
            SnapshotSizer(child);
    }
}

void COptionsDlg::ApplyInterfaceScale(double scale)
{
    // Done before the early return, so the page shows the requested scale even when the dialog
    // already has it.
    if (m_interface)
        m_interface->SelectInterfaceScale(scale);
    if (scale == m_currentScale)
        return;
    if (m_windowSnapshot.empty())
    {
        // Sizes in the snapshot belong to the scale in force now, so this scale becomes the base
        // of every later factor.
        m_baseScale = m_currentScale;
        SnapshotWindow(this);
    }
    const double factor = scale / m_baseScale;
    const wxSize size = GetSize();
    // The dialog's size is scaled from its present size, since the user may have resized it. With
    // base 1.0, current 1.25 and new 1.5, fonts grow by 1.5 from the snapshot but the dialog by
    // 1.2.
    const wxSize newSize(ScaleLength(size.x, scale / m_currentScale),
                         ScaleLength(size.y, scale / m_currentScale));
    // Has to precede the tree's font and style below, which are derived from the interface font
    // and scale.
    SetInterfaceFontScalePreview(scale);
    m_currentScale = scale;
    Freeze();

    for (const WindowRecord& record : m_windowSnapshot)
    {
        if (record.font.IsOk())
        {
            wxFont font = record.font;
            font.SetFractionalPointSize(record.font.GetFractionalPointSize() * factor);
            record.window->SetFont(font);
        }
        record.window->SetMinSize(ScaledSize(record.minSize, factor));
        // Drops the cached best size, which was measured with the old font.
        record.window->InvalidateBestSize();
        if (record.bitmap.IsOk())
        {
            // Scaling starts from the recorded bitmap, so repeated zooming does not add blur. Both
            // sides stay at least 1 pixel, as wxImage cannot be rescaled to nothing.
            wxImage image = record.bitmap.ConvertToImage();
            image.Rescale(std::max(1, ScaleLength(image.GetWidth(), factor)),
                          std::max(1, ScaleLength(image.GetHeight(), factor)), wxIMAGE_QUALITY_HIGH);
            wxBitmap scaled(image);
            // A bitmap made from an image has scale factor 1; without the recorded factor it would
            // show at another logical size on a high-density display.
            scaled.SetScaleFactor(record.bitmap.GetScaleFactor());
            // The cast holds because SnapshotWindow records a bitmap only for a wxAnyButton.
            auto* button = static_cast<wxAnyButton*>(record.window);
            button->SetBitmap(scaled, wxLEFT);
        }
    }
    for (const SizerItemRecord& record : m_itemSnapshot)
    {
        if (record.border >= 0)
            record.item->SetBorder(ScaleLength(record.border, factor));
        if (record.item->IsSpacer())
            record.item->SetMinSize(ScaledSize(record.spacer, factor));
    }
    for (const SizerRecord& record : m_sizerSnapshot)
        record.sizer->SetMinSize(ScaledSize(record.minSize, factor));
    // A second pass, once all fonts are set: these controls get their own new font and unchanged
    // colours through ApplyStyle.
    for (const WindowRecord& record : m_windowSnapshot)
    {
        if (auto* field = dynamic_cast<FluentTextCtrl*>(record.window))
            field->ApplyStyle(field->GetFont(), field->GetBackgroundColour(), field->GetForegroundColour());
        else if (auto* choice = dynamic_cast<FluentComboBox*>(record.window))
            choice->ApplyStyle(choice->GetFont(), choice->GetBackgroundColour(),
                               choice->GetForegroundColour());
    }
    // Replaces the font the loop gave the tree with the 1.3 enlargement that its constructor uses.
    wxFont treeFont = GetInterfaceFont();
    treeFont.SetFractionalPointSize(treeFont.GetFractionalPointSize() * 1.3);
    m_tree->SetFont(treeFont);
    m_tree->ApplyStyle();

    FitToDisplay(newSize, false);
    Layout();
    // The reverse of the recording order lays out children before their parents, and scrolled
    // windows then recompute their scroll range from the new content.
    for (auto it = m_windowSnapshot.rbegin(); it != m_windowSnapshot.rend(); ++it)
    {
        it->window->Layout();
        if (auto* scrolled = dynamic_cast<wxScrolledWindow*>(it->window))
            scrolled->FitInside();
    }
    Layout();
    m_viewport->Layout();
    if (wxWindow* page = GetCurrentPage())
        SettingsUi::PageLayout::For(page)->LayoutNow();
    Thaw();
    Refresh(true);
    // The main window follows last, after the dialog is thawed and can repaint.
    if (m_host.IsReady())
        m_host.ApplyFonts();
}
