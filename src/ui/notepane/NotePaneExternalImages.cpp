// The note pane's side of external images: the download pump, the status
// texts for the preview, and saving downloaded images into the note.
#include "markdown/ExternalImageSaving.h"
#include "markdown/ExternalImages.h"
#include "markdown/MarkdownImages.h"
#include "ui/notepane/MarkdownPreview.h"
#include "ui/notepane/NotePane.h"

#include <vector>

// Returns what is there now, which may be an empty buffer. A request that needs work starts the
// pump, whose ticks collect the download and render the preview again, and that render asks here
// once more. In mode 0 nothing is requested.
wxMemoryBuffer NotePane::GetExternalImage(const wxString& url)
{
    if (MarkdownImages::GetExternalImagesMode() == 0)
        return wxMemoryBuffer();
    if (m_downloads->Request(url))
        StartExternalImagesPump();
    return m_downloads->GetImage(url);
}

wxString NotePane::GetExternalImageStatus(const wxString& url) const
{
    return m_downloads->GetStatus(MarkdownImages::GetExternalImagesMode(), url);
}

MarkdownImageMap NotePane::GetDownloadedExternalImages() const
{
    return m_downloads->GetDownloaded();
}

void NotePane::SetExternalImageLimits(const MarkdownImages::ExternalImageLimits& limits)
{
    m_downloads->SetLimits(limits);
}

void NotePane::StartExternalImagesPump()
{
    // A running timer is left alone: starting it again would reset its 100 ms, and a stream of
    // requests could keep putting off the tick.
    if (!m_externalImagesTimer.IsRunning())
        m_externalImagesTimer.Start(100);
}

// Drops the downloads together with the memory of what was saved automatically and undone, so a
// later check starts with no suppressed addresses.
void NotePane::CancelExternalImages()
{
    m_externalImagesTimer.Stop();
    m_externalImagesCheckTimer.Stop();
    m_downloads->CancelAll();
    m_autoSavedUrls.clear();
    m_suppressedUrls.clear();
    m_undoSeen = false;
    m_saveDeferred = false;
}

void NotePane::ReloadExternalImages()
{
    CancelExternalImages();
    if (m_previewMode)
        RenderPreview(true);
    ScheduleExternalImagesCheck();
}

// One tick of the pump. It stops itself when nothing is pending, and goes on to save and render
// only when the tick collected something.
void NotePane::OnExternalImagesTimer(wxTimerEvent&)
{
    const MarkdownImages::ExternalImageDownloads::TickResult tick = m_downloads->Tick();
    if (!tick.pending)
        m_externalImagesTimer.Stop();
    if (!tick.collected)
        return;
    // After an undo the automatic save waits for the check timer, which first works out which
    // addresses the undo brought back. Saving here would redo what the user has just undone.
    if (MarkdownImages::GetExternalImagesMode() == 2 && !m_undoSeen)
        SaveExternalImagesIntoNote(true);
    if (m_previewMode)
        RenderPreview(false);
}

void NotePane::ScheduleExternalImagesCheck()
{
    if (m_loading || !m_markdown || !IsEditorEnabled())
        return;
    const int mode = MarkdownImages::GetExternalImagesMode();
    // Each call starts the 350 ms again, so the check runs once the calls pause. In mode 1 it only
    // has jobs to tidy up, so it is not scheduled when there are none.
    if (mode == 2 || (mode == 1 && !m_downloads->Jobs().empty()))
        m_externalImagesCheckTimer.StartOnce(350);
}

void NotePane::OnExternalImagesCheckTimer(wxTimerEvent&)
{
    if (!m_markdown || !IsEditorEnabled())
        return;
    const int mode = MarkdownImages::GetExternalImagesMode();
    if (mode == 0)
        return;
    const std::set<wxString> urls = MarkdownHtml::CollectExternalImageUrls(GetValue());
    if (m_undoSeen)
    {
        // An address that was saved automatically and is in the text again must have come back
        // through the undo. It is suppressed so that the automatic save leaves it alone.
        for (const wxString& url : urls)
            if (m_autoSavedUrls.count(url))
                m_suppressedUrls.insert(url);
        m_undoSeen = false;
    }
    // Suppression ends when the address leaves the text; if it is typed in again later, it is
    // saved like a new one.
    for (auto it = m_suppressedUrls.begin(); it != m_suppressedUrls.end();)
        it = urls.count(*it) ? std::next(it) : m_suppressedUrls.erase(it);
    // Dropping jobs can free room for downloads that were over budget, so those are queued again
    // only if something was dropped.
    if (m_downloads->DropJobsNotIn(urls) && m_downloads->RequeueOverBudget())
        StartExternalImagesPump();
    if (mode == 2 && m_editable)
    {
        for (const wxString& url : urls)
            if (!m_suppressedUrls.count(url))
                GetExternalImage(url);
        // Saves images that are already downloaded; those just requested are saved from the pump's
        // tick when they arrive.
        SaveExternalImagesIntoNote(true);
    }
}

bool NotePane::CanSaveExternalImages() const
{
    return IsEditorEnabled() && m_editable && m_downloads->HasDownloaded();
}

// Replaces the addresses of downloaded images with references to copies stored in the note, as one
// undo step, and keeps selections and scroll position. While editing, only the automatic save
// runs; the command from the preview works in preview mode.
void NotePane::SaveExternalImagesIntoNote(bool automatic)
{
    if (!m_markdown || !m_editable || !IsEditorEnabled())
        return;
    if (!m_previewMode)
    {
        if (!automatic)
            return;
        // The selections are restored one by one below, which would not bring back a rectangular
        // one, so the save is put off.
        if (HasRectangularSelection())
        {
            m_saveDeferred = true;
            return;
        }
    }
    // The suppressed addresses hold back only the automatic save; a save the user asks for passes
    // null and includes them.
    const MarkdownImages::ExternalImageSavePlan plan = MarkdownImages::PlanExternalImageSave(
        GetValue(), m_downloads->Jobs(), automatic ? &m_suppressedUrls : nullptr,
        &MarkdownImages::NewImageId);
    if (plan.edits.empty())
        return;

    struct Selection
    {
        size_t anchor, caret;
    };
    std::vector<Selection> selections;
    for (int i = 0; i < m_editor->GetSelections(); ++i)
        selections.push_back({static_cast<size_t>(m_editor->GetSelectionNAnchor(i)),
                              static_cast<size_t>(m_editor->GetSelectionNCaret(i))});
    const int mainSelection = m_editor->GetMainSelection();
    const int firstLine = m_editor->GetFirstVisibleLine();
    const int xOffset = m_editor->GetXOffset();

    for (const auto& [id, bytes] : plan.images)
        m_pendingImages[id] = bytes;
    if (automatic)
        for (const auto& edit : plan.edits)
            m_autoSavedUrls.insert(edit.source);

    m_savingExternalImages = true;
    // The editor is read-only in preview mode and would ignore the replacements. The state is set
    // again after the edit.
    m_editor->SetReadOnly(false);
    m_editor->BeginUndoAction();
    // Working from the last edit to the first keeps the offsets still to come valid. With edits at
    // 10 to 40 and 100 to 150, shortening the first by 12 beforehand would move the second to 88.
    for (auto edit = plan.edits.rbegin(); edit != plan.edits.rend(); ++edit)
    {
        const std::string replacement = edit->replacement.utf8_string();
        m_editor->SetTargetStart(static_cast<int>(edit->begin));
        m_editor->SetTargetEnd(static_cast<int>(edit->end));
        m_editor->ReplaceTargetRaw(replacement.data(), static_cast<int>(replacement.size()));
    }
    m_editor->EndUndoAction();

    const auto mapped = [&](size_t position)
    { return static_cast<int>(MarkdownImages::MapPositionThroughEdits(position, plan.edits)); };
    if (!selections.empty())
    {
        // SetSelection takes the anchor first and AddSelection the caret first, hence the swapped
        // arguments. Each added selection becomes the main one, so the main one is set last, and
        // only if its index still exists.
        m_editor->SetSelection(mapped(selections[0].anchor), mapped(selections[0].caret));
        for (size_t i = 1; i < selections.size(); ++i)
            m_editor->AddSelection(mapped(selections[i].caret), mapped(selections[i].anchor));
        if (mainSelection >= 0 && mainSelection < m_editor->GetSelections())
            m_editor->SetMainSelection(mainSelection);
    }
    m_editor->SetFirstVisibleLine(firstLine);
    m_editor->SetXOffset(xOffset);
    if (m_previewMode || !m_editable)
        m_editor->SetReadOnly(true);
    m_savingExternalImages = false;

    ScheduleExternalImagesCheck();
    if (m_previewMode)
    {
        // The cached plain text and the search match belong to the text before the edit, so both
        // are dropped before rendering.
        m_previewTextValid = false;
        m_previewText.clear();
        m_searchStart = m_searchEnd = 0;
        RenderPreview(true);
    }
}
