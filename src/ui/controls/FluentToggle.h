// The on/off switch of the settings pages: the label on the left, a pill-shaped
// track with a round knob at the right edge, lengths grown with the interface
// font scale. Used like a check box: GetValue / SetValue (no event), and a
// flip by the user (click, Space or the label's access key) sends
// wxEVT_CHECKBOX. A high-contrast
// theme gets a plain check box square instead of the switch.
#pragma once

#include "ui/controls/FluentClickable.h"

#include <memory>

class GtkMnemonic;

class FluentToggle : public FluentClickable
{
public:
    FluentToggle(wxWindow* parent, wxWindowID id, const wxString& label);
    ~FluentToggle() override;

    bool GetValue() const { return m_value; }
    bool IsChecked() const { return m_value; }
    void SetValue(bool value);

    void SetLabel(const wxString& label) override;

    // The rectangle of the track in client coordinates.
    wxRect GetTrackRect() const;

protected:
    wxSize DoGetBestClientSize() const override;
    // Flips the value and sends wxEVT_CHECKBOX.
    void OnClick() override;
    // Space.
    bool IsClickKey(const wxKeyEvent& event) const override;

private:
    int S(int length) const;
    void OnPaint(wxPaintEvent& event);

    bool m_value = false;
    // The label's access key, as a check box has it.
    std::unique_ptr<GtkMnemonic> m_mnemonic;
};
