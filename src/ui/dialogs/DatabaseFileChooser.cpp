/*
 * Asks for a database path through the hook when one is set, otherwise through a file dialog
 * opened in the current database's folder, and passes a non-empty answer through the extension
 * rule.
 */
#include "ui/dialogs/DatabaseFileChooser.h"
#include "app/AppContext.h"
#include "app/RecentDatabases.h"

#include <wx/filedlg.h>
#include <wx/filename.h>

namespace
{
std::function<wxString(wxWindow*)>& ChooserHook()
{
    static std::function<wxString(wxWindow*)> hook;
    return hook;
}
} // namespace

void SetDatabaseFileChooserHook(std::function<wxString(wxWindow* parent)> hook)
{
    ChooserHook() = std::move(hook);
}

wxString ChooseDatabaseFile(wxWindow* parent)
{
    wxString chosen;
    if (ChooserHook())
        chosen = ChooserHook()(parent);
    else
    {
        // A save dialog accepts a name that does not exist yet; without wxFD_OVERWRITE_PROMPT it
        // does not ask about replacing an existing file.
        wxFileDialog dialog(parent, _("Choose a new database"),
                            wxFileName(GetAppContext().databasePath).GetPath(), wxEmptyString,
                            "Quillmark Database (*.db)|*.db|All Files (*)|*", wxFD_SAVE, wxDefaultPosition,
                            wxDefaultSize, "filedlg");
        if (dialog.ShowModal() == wxID_OK)
            chosen = dialog.GetPath();
    }
    if (chosen.empty())
        return wxString();
    return RecentDatabases::WithDatabaseExtension(chosen);
}
