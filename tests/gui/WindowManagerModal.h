// A modal dialog on the desktop, driven from within its own modal loop.
#pragma once

#include "gui/WindowManagerDisplay.h"

#include <functional>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/timer.h>

// Shows the dialog modally and runs steps once the desktop made it the active
// window. A dialog still open a minute later ends with wxID_ABORT, one never
// activated with wxID_NONE.
inline int RunModalOnDesktop(wxDialog& dialog, const std::function<void()>& steps)
{
    dialog.Move(150, 120);
    wxTimer guard;
    guard.Bind(wxEVT_TIMER,
               [&dialog](wxTimerEvent&)
               {
                   if (dialog.IsModal())
                       dialog.EndModal(wxID_ABORT);
               });
    dialog.CallAfter(
        [&dialog, &guard, &steps]
        {
            const bool active = PumpUntil(
                [&dialog]
                {
                    wxTheApp->ProcessIdle();
                    return XTestInput::IsDesktopActive(&dialog);
                });
            if (!active)
            {
                dialog.EndModal(wxID_NONE);
                return;
            }
            guard.StartOnce(60000);
            steps();
        });
    return dialog.ShowModal();
}
