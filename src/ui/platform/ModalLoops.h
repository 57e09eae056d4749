// The modal loops the program runs and their orderly end. Every ShowModal
// (the program's dialogs, message boxes, file and folder choosers) passes
// through the toolkit's modal hook, so the open loops are known innermost
// last whichever code opened them. EndAll ends them one at a time from the
// innermost with "cancel", answers every new one with "cancel" at once, and
// runs its last step from the main loop once none is left: nothing is
// destroyed from inside a modal loop.
#pragma once

#include <functional>
#include <vector>
#include <wx/modalhook.h>
#include <wx/timer.h>

class wxDialog;

class ModalLoops : private wxModalDialogHook
{
public:
    ModalLoops();
    ~ModalLoops() override;
    ModalLoops(const ModalLoops&) = delete;
    ModalLoops& operator=(const ModalLoops&) = delete;

    // Ends every modal loop; once none is left, the main loop runs and ready()
    // holds, finish() runs once, with modal loops allowed again (a failure may
    // still be told). When it returns true, new loops stay refused. A second
    // call while ending changes nothing. finish must not delete this object
    // (a window's Destroy only schedules the deletion).
    void EndAll(std::function<bool()> ready, std::function<bool()> finish);
    bool IsEnding() const { return m_ending; }
    // Modal loops may run again (the end was given up).
    void Cancel();
    size_t GetOpenCount() const { return m_open.size(); }

private:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;
    void Step();
    // Asks the innermost loop to end; false when none is open.
    bool EndInnermost();

    struct Loop
    {
        wxDialog* dialog = nullptr;
        bool ended = false; // EndModal was called: it unwinds by itself
    };
    std::vector<Loop> m_open;
    bool m_ending = false;
    std::function<bool()> m_ready;
    std::function<bool()> m_finish;
    wxTimer m_timer;
};
