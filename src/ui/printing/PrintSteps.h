// Pagination of a long printout in steps: step marks in the printout's HTML
// let the parser report its progress; between steps a progress dialog with
// Cancel answers input.
#pragma once

#include <functional>
#include <memory>
#include <wx/string.h>

class wxProgressDialog;

namespace PrintSteps
{
// The HTML with a step mark before a body-level tag about every 16 KB;
// marks counts them. The marks create no cells.
wxString Mark(const wxString& html, int& marks);

// Reports the steps of the parse it spans; shows the progress dialog when the
// text is large or the steps take long, and stops the parse on Cancel.
class Session
{
public:
    explicit Session(int marks);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool Cancelled() const { return m_cancelled; }

    // Gives the parser leave to go on.
    bool Step();

private:
    int m_marks;
    int m_done = 0;
    long m_start;
    bool m_cancelled = false;
    std::unique_ptr<wxProgressDialog> m_dialog;
};

// Called with the progress dialog after each of its updates (tests).
void SetDialogHook(std::function<void(wxProgressDialog&)> hook);
} // namespace PrintSteps
