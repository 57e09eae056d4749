// Preparing a long printout in steps: between steps a progress dialog with
// Cancel answers input.
#pragma once

#include <cstddef>
#include <memory>

class wxProgressDialog;

namespace PrintSteps
{
// Shows the progress dialog when the text is large or the steps take long,
// and tells of Cancel.
class Session
{
public:
    // length: of the text to prepare.
    explicit Session(size_t length);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool Cancelled() const { return m_cancelled; }

    // Whether a step has run long enough to let the dialog answer input.
    bool Due() const;
    // Progress in thousandths; false once cancelled.
    bool Update(int permille);
    // The text to prepare, once it is known.
    void SetLength(size_t length) { m_length = length; }
    // Stops the session as Cancel does.
    void Cancel() { m_cancelled = true; }
    // Closes the dialog before another one asks the user; later steps may show it again.
    void CloseDialog();

private:
    size_t m_length;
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
