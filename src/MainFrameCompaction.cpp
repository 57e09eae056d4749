// Compaction of the working database. The store works on a worker thread
// while the window stays responsive behind a progress indicator; the window
// is disabled and the busy flag keeps timers and commands off the store.
#include "MainFrame.h"
#include "Core/MyDataProvider.h"
#include <future>
#include <wx/app.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

bool MainFrame::CompactDatabase(bool contentChanged, wxString& errorText)
{
    // Content changes matter only to the synchronisation's record of the file.
    (void)contentChanged;
    errorText.clear();
    if (!m_store || !m_store->IsOpen())
        return false;
    m_busyDatabaseFile = true;
    ScopedFlag busy(&m_busyDatabaseFile);
    MyDataProvider* store = m_store.get();
    std::future<bool> work =
        std::async(std::launch::async, [store, &errorText] { return store->CompactDatabase(&errorText); });
    {
        wxBusyCursor cursor;
        wxProgressDialog progress(wxTheApp->GetAppDisplayName(), _("Compacting the database..."), 100, this,
                                  wxPD_APP_MODAL | wxPD_SMOOTH);
        while (work.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            progress.Pulse();
    }
    return work.get();
}
