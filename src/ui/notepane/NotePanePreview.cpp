// The note pane's side of the Markdown preview: switching modes, rendering,
// the preview text that search works on, and the highlighted search match.
#include "common/Utf16.h"
#include "ui/notepane/MarkdownPreview.h"
#include "ui/notepane/NotePane.h"

#include <algorithm>
#include <wx/settings.h>
#include <wx/sizer.h>

// Only a Markdown note can switch, and asking for the current mode does nothing. There is no
// return between Freeze and Thaw, which have to stay paired.
void NotePane::SetPreviewMode(bool preview)
{
    if (!m_markdown || preview == m_previewMode)
        return;
    Freeze();
    if (!preview)
    {
        if (m_preview)
            m_preview->StopBuilding();
        // The note may change while it is edited, so the cached text and the match offsets into it
        // must not outlive the preview.
        m_previewTextValid = false;
        m_previewText.clear();
        m_searchStart = m_searchEnd = 0;
    }
    m_previewMode = preview;
    m_editor->SetReadOnly(!(!preview && m_editable));
    // Runs after the mode and the read-only state have changed, because it asks CanEdit whether a
    // check should follow.
    RestartSpellCheck();
    // The preview is built on first use and then kept, so settings made earlier, such as the font
    // and the render options, are handed over here.
    if (preview && !m_preview)
    {
        m_preview = new MarkdownPreview(this);
        m_preview->SetExternalImageActions([this] { return CanSaveExternalImages(); },
                                           [this] { SaveExternalImagesIntoNote(false); });
        m_preview->SetRenderOptionsOverride(m_renderOptionsOverride);
        m_preview->SetNoteFont(m_noteFont);
        m_preview->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) { OnPreviewResized(event); });
        m_preview->Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) { OnPreviewResized(event); });
        GetSizer()->Add(m_preview, 1, wxEXPAND, 0);
    }
    m_editor->Show(!preview);
    if (m_preview)
        m_preview->Show(preview);
    // The layout comes before the first render so that the preview already has its size when the
    // page is built.
    Layout();
    if (preview)
        RenderPreview(true);
    Thaw();
}

// Renders the note as it is now and keeps the scroll position. Returns false without a preview or
// when rendering fails; in the second case a short message page takes the note's place.
bool NotePane::RenderPreview(bool newResources)
{
    if (!m_preview)
        return false;
    const wxColour background =
        m_background.IsOk() ? m_background : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    const wxColour text = m_text.IsOk() ? m_text : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    const MarkdownHtml::PageColours colours = BuildPageColours(background, text);
    int viewX = 0, viewY = 0;
    m_preview->GetViewStart(&viewX, &viewY);
    MarkdownHtml::SearchHighlight highlight;
    // Equal offsets mean no match, so an empty range draws no highlight.
    const bool highlighted = m_searchStart < m_searchEnd;
    if (highlighted)
    {
        highlight.start = static_cast<size_t>(m_searchStart);
        highlight.end = static_cast<size_t>(m_searchEnd);
        highlight.background = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
        highlight.text = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    }
    const bool rendered = m_preview->Render(
        GetValue(), colours, highlighted ? &highlight : nullptr,
        [this](const wxString& reference) { return FetchPreviewImage(reference); }, newResources,
        [this](const wxString& url) { return GetExternalImageStatus(url); });
    if (!rendered)
    {
        m_preview->ReleaseResources();
        m_preview->SetPage("<html><body>" +
                           _("Could not display Markdown. Switch to editing to see the source.") +
                           "</body></html>");
    }
    m_preview->RestoreViewStart(viewX, viewY);
    return rendered;
}

const wxString& NotePane::GetPreviewText() const
{
    // A flag marks the cache as filled, since the plain text of a note can itself be empty and
    // would otherwise be built on each call.
    if (!m_previewTextValid)
    {
        m_previewText = MarkdownHtml::ToPlainText(GetValue());
        m_previewTextValid = true;
    }
    return m_previewText;
}

// The offsets count UTF-16 units of the preview text and are clamped to it. With a length of 100,
// 90 to 250 becomes 90 to 100, and 40 to 10 becomes the empty range 40 to 40.
void NotePane::SetSearchMatch(long from, long to)
{
    const auto length = static_cast<long>(Utf16Length(GetPreviewText()));
    from = std::clamp(from, 0L, length);
    to = to > length ? length : std::max(to, from);
    if (from != m_searchStart || to != m_searchEnd)
    {
        const bool wasEmpty = m_searchStart >= m_searchEnd;
        m_searchStart = from;
        m_searchEnd = to;
        // Moving from one empty range to another changes nothing on screen, so that render is
        // saved.
        if (!(wasEmpty && from == to))
            RenderPreview(false);
    }
    // Stands outside the change test, so finding the same match again still scrolls back to it.
    if (from < to && m_preview)
        m_preview->ScrollToSearchMatch();
}

void NotePane::ClearSearchMatch()
{
    if (!m_previewMode)
        return;
    const bool hadMatch = m_searchStart < m_searchEnd;
    m_searchStart = m_searchEnd = 0;
    if (hadMatch)
        RenderPreview(false);
}

void NotePane::SetRenderOptionsOverride(const MarkdownHtml::RenderOptions* options)
{
    // The options are copied, so the caller's object need not outlive the call; null goes back to
    // the defaults. Without a preview yet, SetPreviewMode passes them on when it creates one.
    if (options)
        m_renderOptionsOverride = *options;
    else
        m_renderOptionsOverride.reset();
    if (m_preview)
        m_preview->SetRenderOptionsOverride(m_renderOptionsOverride);
    if (m_previewMode)
        RenderPreview(false);
}

wxMemoryBuffer NotePane::FetchPreviewImage(const wxString& reference)
{
    if (MarkdownHtml::IsWebUrl(reference))
        return GetExternalImage(reference);
    return GetImageData(reference);
}

void NotePane::OnPreviewResized(wxEvent& event)
{
    // The new render waits until the size event is over, and Skip lets the preview handle the
    // event itself. A page without image resources needs no new render.
    if (m_previewMode && m_preview && m_preview->HasImageResources())
        CallAfter(&NotePane::RerenderAfterResize);
    event.Skip();
}

void NotePane::RerenderAfterResize()
{
    // Everything is checked again because the mode may have changed while the call was queued. Of
    // several calls queued by one resize, those that find the layout unchanged do nothing.
    if (!m_previewMode || !m_preview || !m_preview->HasImageResources() || !m_preview->LayoutChanged())
        return;
    RenderPreview(false);
}
