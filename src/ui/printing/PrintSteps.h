// Preparing a long printout in steps: step marks in the printout's HTML let
// the parser report its progress, and the layout and pagination report
// theirs; between steps a progress dialog with Cancel answers input.
#pragma once

#include <memory>
#include <wx/string.h>

class wxProgressDialog;

namespace PrintSteps
{
// The HTML with a step mark before a body-level tag about every 16 KB;
// marks counts them. The marks create no cells.
wxString Mark(const wxString& html, int& marks);

// Shows the progress dialog when the text is large or the steps take long,
// and tells of Cancel.
class Session
{
public:
    // marks: the step marks of the page to parse.
    explicit Session(int marks);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool Cancelled() const { return m_cancelled; }

    // Whether a step has run long enough to let the dialog answer input.
    bool Due() const;
    // Progress in thousandths; false once cancelled.
    bool Update(int permille);
    // The parser passed a step mark; false once cancelled.
    bool Step();
    // The step marks of the page to parse, once it is known.
    void SetMarks(int marks) { m_marks = marks; }
    // Stops the session as Cancel does.
    void Cancel() { m_cancelled = true; }

private:
    int m_marks;
    int m_done = 0;
    long m_start;
    long m_last;
    bool m_cancelled = false;
    std::unique_ptr<wxProgressDialog> m_dialog;
};

// The thousandths of the progress that parsing takes.
constexpr int ParsePermille = 700;

// Cancels the session running now, if any (the program is ending).
void CancelRunning();
} // namespace PrintSteps
