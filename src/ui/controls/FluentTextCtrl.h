// The flat single-line text field: a panel painting a rounded field with a
// bottom line (an accent line while focused) around a borderless native entry
// that keeps its own editing, undo, selection, clipboard and input methods,
// with optional icon buttons at its left and right edges.
#pragma once

#include <functional>
#include <wx/bmpbndl.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

class FluentIconButton;
class FluentTextCtrl;

// The inner entry; it carries the id given to the field, its value, text
// events and accessible name (its window name).
class FluentTextEditor : public wxTextCtrl
{
public:
    explicit FluentTextEditor(FluentTextCtrl* owner) : m_owner(owner) {}
    void SetName(const wxString& name) override;
    void ChangeValue(const wxString& value) override;

private:
    FluentTextCtrl* m_owner;
};

class FluentTextCtrl : public wxPanel
{
public:
    FluentTextCtrl(wxWindow* parent, wxWindowID id, const wxString& hint, long textStyle = 0);

    wxTextCtrl* GetTextCtrl() const { return m_editor; }
    void ApplyStyle(const wxFont& font, const wxColour& background, const wxColour& foreground);
    void SetLeadingButton(const wxBitmapBundle& icon, const wxString& tooltip, std::function<void()> action);
    void SetTrailingButton(const wxBitmapBundle& icon, const wxString& tooltip, std::function<void()> action);
    void ShowLeadingButton(bool allowed);
    void ShowTrailingButton(bool allowed);
    FluentIconButton* GetLeadingButton() const { return m_leading.button; }
    FluentIconButton* GetTrailingButton() const { return m_trailing.button; }

    void SetFocus() override;

    // Called whenever the entry's text changes (also by ChangeValue).
    virtual void OnTextChanged();
    // Called by ApplyStyle once fonts and colours are set.
    virtual void UpdateButtons() {}

    // The editor, the buttons or nothing has the focus.
    bool IsFocusInside() const;

protected:
    wxSize DoGetBestClientSize() const override;
    // A disabled field shows its text in the secondary colour.
    void DoEnable(bool enable) override;

private:
    wxColour m_textColour; // the text's colour while enabled
    struct ButtonSlot
    {
        wxBitmapBundle icon;
        FluentIconButton* button = nullptr;
        std::function<void()> action;
        bool allowed = true;
    };

    void SetButton(ButtonSlot& slot, const wxBitmapBundle& icon, const wxString& tooltip,
                   std::function<void()> action);
    void UpdateButtonVisibility(ButtonSlot& slot);
    void LayoutChildren();
    int LeftInset() const;
    int RightInset() const;
    void OnPaint(wxPaintEvent& event);
    void OnButton(wxCommandEvent& event);
    void OnFocusChange(wxFocusEvent& event);

    FluentTextEditor* m_editor = nullptr;
    ButtonSlot m_leading;
    ButtonSlot m_trailing;
};
