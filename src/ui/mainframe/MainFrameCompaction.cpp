// Compaction of the working database. The store works on a worker thread
// while the window stays responsive behind a progress indicator; the window
// is disabled and the busy flag keeps timers and commands off the store.
#include "app/AppContext.h"
#include "store/MyDataProvider.h"
#include "sync/SyncState.h"
#include "ui/mainframe/MainFrame.h"
#include "ui/mainframe/MainFrameSyncRuntime.h"
#include <future>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/log.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

bool MainFrame::CompactDatabase(bool contentChanged, wxString& errorText)
{
    errorText.clear();
    if (!m_store || !m_store->IsOpen())
        return false;
    // A caller that holds the flag keeps it after the compaction.
    const bool wasBusy = m_busyDatabaseFile;
    m_busyDatabaseFile = true;
    MyDataProvider* store = m_store.get();
    DatabaseReplacement identities;
    std::future<bool> work = std::async(std::launch::async, [store, &errorText, &identities]
                                        { return store->CompactDatabase(&errorText, &identities); });
    {
        wxBusyCursor cursor;
        wxProgressDialog progress(wxTheApp->GetAppDisplayName(), _("Compacting the database..."), 100, this,
                                  wxPD_APP_MODAL | wxPD_SMOOTH);
        while (work.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            progress.Pulse();
    }
    const bool ok = work.get();
    m_busyDatabaseFile = wasBusy;
    if (!ok)
        return false;
    // Without content changes the synchronisation's record follows the
    // compacted file, so the compaction is not published as an edit.
    const wxString folder = contentChanged ? wxString() : GetSyncFolder();
    if (!folder.empty())
    {
        wxConfigBase* config = wxConfigBase::Get();
        const wxString key =
            GetCurrentVersionsKey(GetAppContext().databasePath, GetSyncFolders(folder), GetSyncHost());
        const std::optional<SyncState> state = ReadSyncState(*config, key);
        if (state && identities.after.kind == FileKind::Regular && state->size == identities.before.size &&
            state->hash == identities.before.hash &&
            !WriteSyncState(*config, key, state->versions, identities.after.size, identities.after.hash))
            wxLogWarning(_("The database was compacted, but the synchronization state could not be saved."));
    }
    return true;
}
