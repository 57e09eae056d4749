// The switches take the access keys of their labels as check boxes do, from
// the keyboard on a desktop with a window manager.
#include "gui/WindowManagerDisplay.h"
#include "ui/controls/FluentToggle.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/sizer.h>

namespace
{
TEST(FluentToggleKeys, AltAndTheUnderlinedLetterFlipTheSwitch)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "Switches", wxPoint(100, 100), wxSize(420, 260));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* tray = new FluentToggle(dialog, wxID_ANY, "&Display icon in the system tray");
    auto* minimize = new FluentToggle(dialog, wxID_ANY, "&Minimize at start");
    auto* run = new wxCheckBox(dialog, wxID_ANY, "&Run at start");
    // The list type is spelled out because the pointers have different classes and none could be
    // deduced.
    for (wxWindow* w : std::initializer_list<wxWindow*>{tray, minimize, run})
        sizer->Add(w, 0, wxEXPAND | wxALL, 4);
    dialog->SetSizer(sizer);
    int events = 0;
    // Command events travel up from a control to its parent, so one handler on the dialog counts
    // the flips of all three.
    dialog->Bind(wxEVT_CHECKBOX, [&](wxCommandEvent&) { ++events; });
    dialog->Show();
    // XTest keys go to whichever window holds the input focus, so no chord may be sent before the
    // dialog is active.
    ASSERT_TRUE(PumpUntil([dialog] { return XTestInput::IsDesktopActive(dialog); }))
        << "the window manager did not activate the dialog";
    // With the focus on the check box, the first Alt+D must reach a switch that is not focused.
    run->SetFocus();
    PumpFor(50);

    struct Case
    {
        KeySym key;
        // Expected states after the chord. They build on the rows before, so the order matters:
        // the second XK_d turns tray off again.
        bool tray, minimize, run;
    };
    const Case cases[] = {
        {XK_d, true, false, false},
        {XK_m, true, true, false},
        {XK_r, true, true, true}, // the native check box, for comparison
        {XK_d, false, true, true},
    };
    int expectedEvents = 0;
    for (const Case& c : cases)
    {
        XTestInput::Chord({XK_Alt_L}, c.key);
        ++expectedEvents;
        PumpUntil([&] { return events == expectedEvents; });
        // Keysyms of Latin letters equal their character codes, so XK_d prints as d.
        EXPECT_EQ(tray->GetValue(), c.tray) << static_cast<char>(c.key);
        EXPECT_EQ(minimize->GetValue(), c.minimize) << static_cast<char>(c.key);
        EXPECT_EQ(run->GetValue(), c.run) << static_cast<char>(c.key);
    }
    // Catches a chord that sends more than one event.
    EXPECT_EQ(events, expectedEvents);
    EXPECT_EQ(wxWindow::FindFocus(), tray) << "the access key does not focus the switch";

    // A new label brings its own key and drops the old one.
    tray->SetLabel("&Keep in the tray");
    XTestInput::Chord({XK_Alt_L}, XK_d);
    // Nothing should happen, so there is no condition to wait for. The last case left tray off,
    // and the old key must not turn it on.
    PumpFor(100);
    EXPECT_FALSE(tray->GetValue());
    XTestInput::Chord({XK_Alt_L}, XK_k);
    PumpUntil([&] { return tray->GetValue(); });
    EXPECT_TRUE(tray->GetValue());
    dialog->Destroy();
    // Destroy only queues a top-level window for deletion; pumping lets it go while events, which
    // its handler refers to, still exists.
    PumpFor(50);
}
} // namespace
