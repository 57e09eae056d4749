// The keyboard focus given back when it went nowhere. A modal or progress
// dialog disables the windows below it, and a control that is disabled,
// hidden or destroyed while it has the focus (a wizard's button or page)
// leaves GTK's window without a focused widget: keys then reach no control
// until Tab is pressed. At each idle turn the control focused in every
// top-level window is remembered; an active top-level window found without a
// focused widget gets that control back, or else the next sensible one.
#pragma once

#include <vector>
#include <wx/weakref.h>
#include <wx/window.h>

class wxIdleEvent;

class FocusRecovery
{
public:
    FocusRecovery();
    ~FocusRecovery();
    FocusRecovery(const FocusRecovery&) = delete;
    FocusRecovery& operator=(const FocusRecovery&) = delete;

    // The control that takes the focus in top after lost lost it (lost may
    // be gone): lost itself while it can, after a disabled one the next
    // control in tab order, after a hidden or destroyed one the window's
    // default button, else its first control that takes the focus.
    static wxWindow* NextFocus(wxWindow* top, wxWindow* lost);

private:
    void OnIdle(wxIdleEvent& event);

    struct Remembered
    {
        wxWeakRef<wxWindow> top;
        wxWeakRef<wxWindow> focus;
    };
    std::vector<Remembered> m_remembered;
};
