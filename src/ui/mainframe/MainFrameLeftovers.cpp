// What the start-up cleanup leaves for the user to decide: copies of a
// previous database that must stay until the user has answered, and a
// replacement record that could not be read.
#include "common/TemporaryFiles.h"
#include "platform/DesktopLauncher.h"
#include "ui/mainframe/MainFrame.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/intl.h>

void MainFrame::AskAboutLeftovers(const wxString& unreadableRecord)
{
    for (const TemporaryFiles::KeptCopy& copy : TemporaryFiles::ListKeptCopies())
    {
        const int answer =
            AskUser(wxString::Format(
                        _("An interrupted operation on %s left the previous database at %s.\n\nRemove the "
                          "previous database? Choose No to keep it as a file of your own."),
                        copy.databasePath, copy.path),
                    wxTheApp->GetAppName(), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
        // Without an answer the question comes again at the next start.
        if (answer == wxYES || answer == wxNO)
            TemporaryFiles::ForgetKeptCopy(copy, answer == wxYES);
    }
    if (!unreadableRecord.empty() &&
        AskUser(wxString::Format(_("Could not read %s, the record of an interrupted replacement of the "
                                   "database. Nothing beside it was removed; the copies of the previous "
                                   "database are kept.\n\nShow the folder?"),
                                 unreadableRecord),
                wxTheApp->GetAppName(), wxYES_NO | wxICON_WARNING) == wxYES)
        DesktopLauncher::Open(wxFileName(unreadableRecord).GetPath());
}
