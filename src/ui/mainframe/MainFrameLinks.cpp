// Links: note links select their note, addresses go to the desktop's
// browser, a selected text becomes a web search; the product's web pages.
#include "ui/mainframe/MainFrame.h"
#include "ui/mainframe/MainFrameNoteSelection.h"
#include "ui/mainframe/MainFrameOptionState.h"
#include "ui/mainframe/MainFrameSearchState.h"

#include "app/AppContext.h"
#include "app/WebLinks.h"
#include "markdown/MarkdownHtml.h"
#include "settings/OptionsAdvanced.h"
#include "store/MyDataProvider.h"
#include "text/NoteLinks.h"
#include "ui/appearance/WindowHelpers.h"
#include "ui/notepane/NoteLinkOpener.h"

#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/uri.h>
#include <wx/utils.h>

// Decides what a link or a selected text opens: a note in the tree, a local path or a web address.
// OpenInBrowser returns true for anything in the form of a link, even when nothing opens, and
// false otherwise; OnOpenInBrowserClick turns just the false case into a web search. Links to a
// note hidden by the tree filter lift that filter. The product pages take their own path through
// OpenWebLink, which adds the usage query.
bool MainFrame::OpenInBrowser(const wxString& text)
{
    const size_t prefix = GetNoteLinkPrefixLength(text);
    if (prefix > 0)
    {
        FlushPendingNoteLoad();
        const wxString target = text.Mid(prefix);
        if (target.empty() || !m_notesTree || !m_notesTree->GetRootItem().IsOk())
            return true;
        wxString alt;
        // A link may hold an escaped name: "My%20note" also stands for "My note". The literal name
        // is tried first, so a note really named with a percent sign wins. Targets with "%00" are
        // not decoded, which would put a null character in the name.
        if (target.Contains("%") && !target.Contains("%00"))
            alt = wxURI::Unescape(target);
        const bool useAlt = !alt.empty() && alt != target;
        auto findByName = [&]
        {
            wxTreeItemId found = FindTreeItemByText(m_notesTree, target);
            if (!found.IsOk() && useAlt)
                found = FindTreeItemByText(m_notesTree, alt);
            return found;
        };
        wxTreeItemId item = findByName();
        if (m_search->treeFiltered)
        {
            CMyQMTreeCtrl::MyItemData* data = item.IsOk() ? m_notesTree->GetMyItemData(item) : nullptr;
            // A note that matches the search is selected with the filter left on.
            if (data && data->m_matchesSearch)
            {
                m_notesTree->SelectItem(item);
                return true;
            }
            // The note is hidden by the filter: leave it.
            const int noteId = data ? data->m_noteId : 0;
            // A name missing from the filtered tree is looked up in the store first, so a link to
            // no existing note does not cost the user the filter.
            if (!item.IsOk() &&
                !(m_store && (m_store->HasNoteWithName(target) || (useAlt && m_store->HasNoteWithName(alt)))))
                return true;
            m_search->filterStale = true;
            if (!ApplyTreeFilter(wxString(), true))
                return true;
            if (m_search->filterTreeBox)
            {
                // The check box and the stored option are brought in line with the filter just
                // lifted.
                m_search->filterTreeBox->SetValue(false);
                wxConfigBase::Get()->Write("/Options/SearchFilterTree", false);
            }
            // The item found earlier may not outlast the change of filter, so it is looked up
            // again, by note id if known and else by name.
            item = noteId > 0 ? m_notesTree->FindItemByID(noteId) : wxTreeItemId();
            if (!item.IsOk())
                item = findByName();
        }
        if (item.IsOk())
            m_notesTree->SelectItem(item);
        return true;
    }
    const wxURI uri(text);
    const wxString scheme = uri.GetScheme().Lower();
    // An empty scheme is plain text, and a single letter is a drive, as in "C:/notes"; neither
    // counts as a link.
    if (scheme.length() <= 1)
        return false;
    // A Markdown note opens web addresses only.
    if (scheme != "quillmark" && scheme != "qm" &&
        (!IsMarkdownNoteType(m_selection->currentNoteType) || MarkdownHtml::IsWebUrl(text)))
    {
        if (scheme == "file")
        {
            // Every form the renderer links ("file:///", "file:/", "file://localhost/",
            // any case) names the same path; anything else is shown as it is.
            const wxString path = MarkdownHtml::FileUrlToPath(text);
            OpenLocalPathLink(this, path.empty() ? text : path);
        }
        else
            NoteLinkOpener::Get().OpenWebAddress(text);
    }
    // Links that were not opened above still count as handled, so they do not end up as search
    // terms.
    return true;
}

void MainFrame::SetSearchString(const wxString& address)
{
    m_options->searchString = address;
}

void MainFrame::OnOpenInBrowserClick(wxCommandEvent&)
{
    FlushPendingNoteLoad();
    if (!m_notePane)
        return;
    // A note link at the caret takes precedence over the selection.
    const wxString link = m_notePane->GetNoteLinkAtCaret();
    if (!link.empty())
    {
        OpenInBrowser(link);
        return;
    }
    wxString selection = m_notePane->GetStringSelection();
    selection.Trim(true).Trim(false);
    if (selection.empty() || OpenInBrowser(selection))
        return;
    // The address is read from the configuration once and then kept; SetSearchString replaces the
    // kept value.
    if (m_options->searchString.empty())
        m_options->searchString = wxConfigBase::Get()->Read("/Options/SearchString", DefaultSearchString());
    // No result means that the configured address cannot be used, so the user is shown it instead
    // of a page.
    const std::optional<wxString> url = WebLinks::BuildWebSearchUrl(m_options->searchString, selection);
    if (!url)
    {
        wxLogWarning(_("The web search address must be an http or https address holding %s:\n%s"),
                     WebLinks::kSearchPlaceholder, m_options->searchString);
        return;
    }
    NoteLinkOpener::Get().OpenWebAddress(*url);
}

void MainFrame::OnUpdateOpenInBrowser(wxUpdateUIEvent& event)
{
    // Matches the two sources of the command: something that can be copied, or a link at the
    // caret.
    event.Enable(m_notePane && (m_notePane->CanCopy() || !m_notePane->GetNoteLinkAtCaret().empty()));
}

void MainFrame::OpenWebLink(const wxString& link)
{
    wxBusyCursor busy;
    NoteLinkOpener::Get().OpenWebAddress(WebLinks::WithUsageQuery(link, GetAppContext().usageQuery));
}

void MainFrame::OnHomepageClick(wxCommandEvent&)
{
    OpenWebLink(GetAppContext().webPages.home);
}

void MainFrame::OnFeedbackClick(wxCommandEvent&)
{
    OpenWebLink(GetAppContext().webPages.contact);
}

void MainFrame::OnSocialPageClick(wxCommandEvent&)
{
    OpenWebLink(GetAppContext().webPages.social);
}
