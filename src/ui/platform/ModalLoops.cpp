#include "ui/platform/ModalLoops.h"

#include <algorithm>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>

namespace
{
// A loop still unwinding is asked again at the next tick.
constexpr int kStepMs = 20;

// A GTK dialog that runs its own loop (gtk_dialog_run): wx's message boxes
// and the print dialog.
bool AnswerCancel(GtkWidget* widget)
{
    if (!widget || !GTK_IS_DIALOG(widget))
        return false;
    gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
    return true;
}

// Loops the toolkit runs without passing the hook.
bool AnswerForeignDialogs()
{
    bool found = false;
    GList* windows = gtk_window_list_toplevels();
    for (GList* it = windows; it && !found; it = it->next)
    {
        GtkWidget* widget = GTK_WIDGET(it->data);
        if (GTK_IS_DIALOG(widget) && gtk_widget_get_visible(widget) &&
            gtk_window_get_modal(GTK_WINDOW(widget)))
            found = AnswerCancel(widget);
    }
    g_list_free(windows);
    return found;
}
} // namespace

ModalLoops::ModalLoops()
{
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Step(); });
    Register();
}

ModalLoops::~ModalLoops()
{
    Unregister();
}

void ModalLoops::EndAll(std::function<bool()> ready, std::function<bool()> finish)
{
    if (m_ending)
        return;
    m_ending = true;
    m_ready = std::move(ready);
    m_finish = std::move(finish);
    m_timer.Start(kStepMs);
    Step();
}

void ModalLoops::Cancel()
{
    m_ending = false;
    m_timer.Stop();
    m_ready = nullptr;
    m_finish = nullptr;
}

int ModalLoops::Enter(wxDialog* dialog)
{
    if (m_ending)
        return wxID_CANCEL;
    m_open.push_back(Loop{dialog});
    return wxID_NONE;
}

void ModalLoops::Exit(wxDialog* dialog)
{
    const auto it = std::find_if(m_open.rbegin(), m_open.rend(),
                                 [dialog](const Loop& loop) { return loop.dialog == dialog; });
    if (it != m_open.rend())
        m_open.erase(std::next(it).base());
}

bool ModalLoops::EndInnermost()
{
    if (!m_open.empty())
    {
        Loop& loop = m_open.back();
        if (loop.ended)
            return true;
        if (loop.dialog->IsModal())
        {
            // A dialog whose ShowModal passes the hook twice is listed twice.
            wxDialog* dialog = loop.dialog;
            for (Loop& entry : m_open)
                entry.ended = entry.ended || entry.dialog == dialog;
            dialog->EndModal(wxID_CANCEL);
            return true;
        }
        // Asked again at every step: a response before the loop runs is lost.
        if (AnswerCancel(static_cast<GtkWidget*>(loop.dialog->GetHandle())))
            return true;
    }
    return AnswerForeignDialogs() || !m_open.empty();
}

void ModalLoops::Step()
{
    if (!m_ending || !m_finish || EndInnermost())
        return;
    // Not from a nested loop of other code, nor from inside a yield.
    wxEventLoopBase* active = wxEventLoopBase::GetActive();
    if (!wxTheApp || active != wxTheApp->GetMainLoop() || (active && active->IsYielding()))
        return;
    if (m_ready && !m_ready())
        return;
    const std::function<bool()> finish = std::move(m_finish);
    Cancel();
    m_ending = finish();
}
