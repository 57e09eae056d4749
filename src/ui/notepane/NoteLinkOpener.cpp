/*
 * A path link passes three gates in order, its kind, the user's consent and the launch; the last
 * two and the failure message are virtual calls on the current opener, while the classification
 * stays fixed.
 */
#include "ui/notepane/NoteLinkOpener.h"

#include "platform/DesktopLauncher.h"
#include "text/LinkTargets.h"

#include <wx/msgdlg.h>
#include <wx/utils.h>

namespace
{
NoteLinkOpener g_desktopOpener;
// Not owned: whoever installs an opener keeps it alive until another replaces it.
NoteLinkOpener* g_opener = nullptr;
} // namespace

bool NoteLinkOpener::OpenWebAddress(const wxString& url)
{
    return DesktopLauncher::Open(url);
}

bool NoteLinkOpener::ConfirmOpenPath(wxWindow* parent, const wxString& path)
{
    return wxMessageBox(wxString::Format(_("Open this file or folder?\n%s"), path), _("Quillmark"),
                        wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, parent) == wxYES;
}

bool NoteLinkOpener::LaunchPath(const wxString& path)
{
    return DesktopLauncher::Open(path);
}

void NoteLinkOpener::ShowOpenFailure(wxWindow* parent, const wxString& path)
{
    wxMessageBox(wxString::Format(_("Could not open the file or folder:\n%s"), path), _("Quillmark"),
                 wxOK | wxICON_WARNING, parent);
}

NoteLinkOpener& NoteLinkOpener::Get()
{
    return g_opener ? *g_opener : g_desktopOpener;
}

NoteLinkOpener* NoteLinkOpener::Set(NoteLinkOpener* opener)
{
    // May be null, which passed back to Set brings the default opener back.
    NoteLinkOpener* previous = g_opener;
    g_opener = opener;
    return previous;
}

bool OpenLocalPathLink(wxWindow* parent, const wxString& path)
{
    NoteLinkOpener& opener = NoteLinkOpener::Get();
    const LinkTargets::PathKind kind = LinkTargets::ClassifyPath(path);
    // Listing the accepted kinds refuses any other result, before the user is asked.
    if (kind != LinkTargets::PathKind::Folder && kind != LinkTargets::PathKind::Document)
    {
        opener.ShowOpenFailure(parent, path);
        return false;
    }
    // Declining is a choice, not a failure, so no message follows.
    if (!opener.ConfirmOpenPath(parent, path))
        return false;
    if (opener.LaunchPath(path))
        return true;
    opener.ShowOpenFailure(parent, path);
    return false;
}
