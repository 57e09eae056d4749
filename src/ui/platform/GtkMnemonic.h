// An access key (Alt + the underlined letter of a label) for a self-drawn
// control, registered with its top-level window as GTK does for its own
// labelled widgets.
#pragma once

#include <functional>
#include <wx/string.h>

class wxKeyEvent;
class wxWindow;
typedef struct _GtkWindow GtkWindow;

class GtkMnemonic
{
public:
    // activate runs when the window's key is pressed in its top-level window.
    GtkMnemonic(wxWindow* window, std::function<void()> activate);
    ~GtkMnemonic();
    GtkMnemonic(const GtkMnemonic&) = delete;
    GtkMnemonic& operator=(const GtkMnemonic&) = delete;

    // Runs the access key the key press names in the window's top-level
    // window, as GTK does when the focused control leaves the key; false
    // when it names none.
    static bool Activate(wxWindow* window, const wxKeyEvent& event);

    // The key of a label with "&" before its letter; none without one.
    void SetFromLabel(const wxString& label);

private:
    void Remove();

    wxWindow* m_window;
    std::function<void()> m_activate;
    GtkWindow* m_toplevel = nullptr;
    unsigned int m_keyval = 0;
    unsigned long m_handler = 0;
};
